#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, with warnings as
# errors: natively, for 32-bit Windows under wine where wine runs, for the
# architectures tagged every-run in cmake/debian-architectures.txt under
# qemu-user, and all of that again on a fresh root of the other supported
# Debian release (tools/check-debian.sh). Exits non-zero on the first
# failure, ending the runs still going.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
trap 'kill $(jobs -p) 2>/dev/null || true; wait' EXIT

# Debian 12 and 13 are both supported: each run also tests the one that
# this machine is not, beside its own tests. Inside that release's root,
# the run outside does it.
# shellcheck source=/dev/null
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
other=trixie
[[ $codename == trixie ]] && other=bookworm
if [[ ${PLANE_CHECK_DEBIAN:-} != inside ]]; then
  mkdir -p "build/debian-$other" build/logs
  tools/check-debian.sh "$other" >"build/debian-$other/summary.log" 2>&1 &
  other_pid=$!
fi

# shellcheck source=lib/steps.sh
. tools/lib/steps.sh
host_arch=$(dpkg --print-architecture)

run_preset debug
run_preset release
run_preset asan
if [[ $host_arch == amd64 || $host_arch == i386 ]]; then
  # The Windows tests run as a newcomer first runs them: one at a time, on
  # a wine prefix made for the run.
  rm -rf build/win32/wineprefix build/win32/wineprefix-winxp
  run_preset win32 1
else
  echo "check: the Windows tests were left out: wine runs 32-bit Windows programs on amd64 and i386 only, and this machine is $host_arch"
fi
run_preset fuzz
executions=$(sed -n 's/.*stat::number_of_executed_units: *\([0-9]*\).*/\1/p' build/fuzz/Testing/Temporary/LastTest.log)
echo "fuzzer: ${executions:-?} executions, no finding"

# The other architectures, side by side, each with a log of its own.
start=$SECONDS
arches=()
pids=()
# shellcheck source=lib/arches.sh
. tools/lib/arches.sh
mapfile -t every_run < <(arches every-run)
for arch in "${every_run[@]}"; do
  [[ $arch == "$host_arch" ]] && continue
  arches+=("$arch")
  tools/check-arch.sh "$arch" >"build/logs/$arch.log" 2>&1 &
  pids+=($!)
done
for i in "${!arches[@]}"; do
  collect "${pids[$i]}" "build/logs/${arches[$i]}.log" "${arches[$i]}"
done
echo "== ${arches[*]}: $((SECONDS - start)) s"

if [[ -n ${other_pid:-} ]]; then
  collect "$other_pid" "build/debian-$other/summary.log" "Debian $other"
else
  echo "check: Debian $other is tested by the run outside this root"
fi
echo "check: $passed passed, 0 failed"
