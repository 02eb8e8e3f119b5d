#!/usr/bin/env bash
# Usage: tools/check-debian.sh RELEASE
# Runs the whole test run, tools/check.sh, on a fresh Debian RELEASE
# (bookworm or trixie; sid as well, without promise): makes a minimal root of
# that release with debootstrap, copies this checkout into it (its commits
# and its changes not yet committed), runs tools/check.sh there as root, and
# ends with the line `check RELEASE: N passed, 0 failed`. The run's output
# is in build/debian-RELEASE/check.log. Whatever the outcome, it ends every
# process left in the root, unmounts all it mounted and deletes the root
# (tools/lib/debian-root.sh, which also says where downloads are kept).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

release=${1:-}
case "$release" in
  bookworm | trixie | sid) ;;
  *)
    echo "usage: $0 bookworm|trixie|sid" >&2
    exit 2
    ;;
esac

fail() {
  echo "check-debian: $*" >&2
  exit 1
}

# shellcheck source=lib/sudo.sh
. tools/lib/sudo.sh
if [[ $(id -u) -ne 0 ]]; then
  if can_sudo; then
    exec sudo "$top/tools/check-debian.sh" "$release"
  fi
  fail "making a root and mounting file systems into it takes root: run $0 $release as root"
fi
command -v debootstrap >/dev/null || fail "no debootstrap: tools/install-deps.sh installs it"

work=$top/build/debian-$release
root=$work/root
# shellcheck source=lib/debian-root.sh
. tools/lib/debian-root.sh
# shellcheck source=lib/cleanup.sh
. tools/lib/cleanup.sh
on_exit remove_root "$root"

echo "check-debian: making a $release root in $root"
make_root "$release" "$root" "$work/debootstrap.log" || fail "no $release root"
copy_tree "$root/root/plane"

echo "check-debian: running tools/check.sh in the $release root (its output: $work/check.log)"
start=$SECONDS
status=0
run_in_root "$root" PLANE_CHECK_DEBIAN=inside /bin/bash -c 'cd /root/plane && tools/check.sh' \
  >"$work/check.log" 2>&1 || status=$?
# shellcheck source=lib/steps.sh
. tools/lib/steps.sh
count=$(count_of "$(tail -n 1 "$work/check.log")")
if [[ $status -ne 0 || -z $count ]]; then
  tail -n 40 "$work/check.log" >&2
  fail "tools/check.sh failed in the $release root after $((SECONDS - start)) s (exit $status; its output: $work/check.log)"
fi
echo "check-debian: $release: $((SECONDS - start)) s"
echo "check $release: $count passed, 0 failed"
