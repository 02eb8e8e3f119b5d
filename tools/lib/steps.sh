# The steps that tools/check.sh, check-arch.sh and check-debian.sh share:
# a preset configured, built and tested, and the count of tests passed
# that each run adds up and ends with, in the line `check[ NAME]: N
# passed, 0 failed`. Sourced; `passed` holds the count so far.
# shellcheck shell=bash

passed=0
jobs=$(nproc)

# The N of a closing line `check[ NAME]: N passed, 0 failed`; nothing for
# any other line.
count_of() {
  sed -n 's/^check\( [a-z0-9 ]*\)\{0,1\}: \([0-9]*\) passed, 0 failed$/\2/p' <<<"$1"
}

# Configures, builds and tests the preset $1 (for PLANE_ARCH, where the
# preset is a cross one), running as many tests at once as $2 says, all
# the machine's cores by default; adds its count to `passed`. Shows only
# how the program is linked, unless configure fails. Logs go to
# build/logs/.
run_preset() {
  local preset=$1 tests_at_once=${2:-$jobs} start=$SECONDS
  local name=${PLANE_ARCH:+$PLANE_ARCH-}$preset
  local log=build/logs/$name
  mkdir -p build/logs
  echo "== $name"
  if ! cmake --preset "$preset" >"$log-configure.log" 2>&1; then
    cat "$log-configure.log" >&2
    echo "check: $name: configure failed" >&2
    exit 1
  fi
  grep '^-- point is' "$log-configure.log" || true
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$tests_at_once" | tee "$log-ctest.log"
  local count
  count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$log-ctest.log")
  [[ -n $count ]] || { echo "check: $name: no passing ctest summary" >&2; exit 1; }
  passed=$((passed + count))
  echo "== $name: $((SECONDS - start)) s"
}

# Waits for the run in the background as $1, whose output goes to the file
# $2, and adds the count of its closing line; shows the log and stops, in
# the name $3, if it failed.
collect() {
  local pid=$1 log=$2 name=$3 count
  if ! wait "$pid"; then
    cat "$log"
    echo "check: $name failed" >&2
    exit 1
  fi
  tail -n 1 "$log"
  count=$(count_of "$(tail -n 1 "$log")")
  [[ -n $count ]] || { echo "check: $name: no passing summary" >&2; exit 1; }
  passed=$((passed + count))
}
