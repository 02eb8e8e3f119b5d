#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, with warnings as
# errors. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

jobs=$(nproc)

# Configures, builds and tests one preset.
run_preset() {
  local preset=$1 start=$SECONDS
  echo "== $preset"
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  echo "== $preset: $((SECONDS - start)) s"
}

run_preset debug
run_preset release
run_preset asan
run_preset win32
run_preset fuzz
echo "fuzzer: $(grep -ho 'stat::number_of_executed_units: *[0-9]*' build/fuzz/Testing/Temporary/LastTest.log)"
