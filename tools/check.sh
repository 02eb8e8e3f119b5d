#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, with warnings as
# errors. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

jobs=$(nproc)
passed=0

# Configures, builds and tests one preset, running as many tests at once as
# the second argument says (all the machine's cores by default).
run_preset() {
  local preset=$1 tests_at_once=${2:-$jobs} start=$SECONDS
  echo "== $preset"
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$tests_at_once" | tee "build/$preset/ctest.log"
  local count
  count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "build/$preset/ctest.log")
  [[ -n "$count" ]] || { echo "check: $preset: no passing ctest summary" >&2; exit 1; }
  passed=$((passed + count))
  echo "== $preset: $((SECONDS - start)) s"
}

run_preset debug
run_preset release
run_preset asan
# The Windows tests run as a newcomer first runs them: one at a time, on a
# wine prefix made for the run.
rm -rf build/win32/wineprefix
run_preset win32 1
run_preset fuzz
executions=$(sed -n 's/.*stat::number_of_executed_units: *\([0-9]*\).*/\1/p' build/fuzz/Testing/Temporary/LastTest.log)
echo "fuzzer: ${executions:-?} executions, no finding"
echo "check: $passed passed, 0 failed"
