#!/usr/bin/env bash
# Usage: tools/check-debian.sh RELEASE
# Runs the whole test run, tools/check.sh, on a fresh Debian RELEASE
# (bookworm or trixie; sid as well, without promise): makes a minimal root of
# that release with debootstrap, copies this checkout into it (its commits
# and its changes not yet committed), runs tools/check.sh there as root, and
# ends with the line `check RELEASE: N passed, 0 failed`. The run's output
# is in build/debian-RELEASE/check.log. Whatever the outcome, it ends every
# process left in the root, unmounts all it mounted and deletes the root.
# Downloaded packages are kept in ~/.cache/plane/RELEASE for the next run;
# PLANE_DEBIAN_MIRROR names the mirror to fetch from, debootstrap's own
# otherwise.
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

if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [[ -t 0 ]]; }; then
    exec sudo "$top/tools/check-debian.sh" "$release"
  fi
  fail "making a root and mounting file systems into it takes root: run $0 $release as root"
fi
command -v debootstrap >/dev/null || fail "no debootstrap: tools/install-deps.sh installs it"

work=$top/build/debian-$release
root=$work/root
cache=${XDG_CACHE_HOME:-$HOME/.cache}/plane/$release

# Ends the processes whose root is the new root (a wineserver, say), then
# unmounts what is mounted under it, deepest first, and deletes it; leaves
# it in place, and says so, if anything stays mounted.
remove_root() {
  [[ -e $root ]] || return 0
  local proc pids
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    pids=()
    for proc in /proc/[0-9]*; do
      [[ $(readlink "$proc/root" 2>/dev/null) == "$root" ]] && pids+=("${proc#/proc/}")
    done
    [[ ${#pids[@]} -eq 0 ]] && break
    kill -KILL "${pids[@]}" 2>/dev/null || true
    sleep 1
  done
  mounted() {
    awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo |
      sort -r
  }
  local point
  for point in $(mounted); do
    umount "$point" 2>/dev/null || umount -l "$point"
  done
  if [[ -n $(mounted) ]]; then
    echo "check-debian: still mounted, so $root is left in place:" >&2
    mounted >&2
    return 1
  fi
  rm -rf --one-file-system "$root"
}

finish() {
  local status=$?
  trap - EXIT INT TERM
  remove_root || status=1
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

remove_root
mkdir -p "$work" "$cache/debootstrap" "$cache/apt"
echo "check-debian: making a $release root in $root"
# debootstrap reads the mirror as its optional last argument.
mirror=()
[[ -n ${PLANE_DEBIAN_MIRROR:-} ]] && mirror=("$PLANE_DEBIAN_MIRROR")
if ! debootstrap --variant=minbase --include=git,ca-certificates \
    --cache-dir="$cache/debootstrap" "$release" "$root" "${mirror[@]}" \
    </dev/null >"$work/debootstrap.log" 2>&1; then
  tail -n 20 "$work/debootstrap.log" >&2
  fail "debootstrap could not make a $release root (its log: $work/debootstrap.log)"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs tmpfs "$root/dev/shm"
mount --bind "$cache/apt" "$root/var/cache/apt/archives"

# The checkout as it is: its history, then the files changed, added or
# deleted since its last commit.
tree=$root/root/plane
git clone -q "$top" "$tree"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    [[ -e $file || -L $file ]] && printf '%s\0' "$file"
  done |
  tar --null -T - -cf - | tar -C "$tree" -xf -
git ls-files -z --deleted | (cd "$tree" && xargs -0 -r rm -f --)

echo "check-debian: running tools/check.sh in the $release root (its output: $work/check.log)"
start=$SECONDS
# In the background, so that a signal to this script ends the run at once.
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  PLANE_CHECK_DEBIAN=inside /bin/bash -c 'cd /root/plane && tools/check.sh' \
  </dev/null >"$work/check.log" 2>&1 &
status=0
wait $! || status=$?
# shellcheck source=lib/steps.sh
. tools/lib/steps.sh
count=$(count_of "$(tail -n 1 "$work/check.log")")
if [[ $status -ne 0 || -z $count ]]; then
  tail -n 40 "$work/check.log" >&2
  fail "tools/check.sh failed in the $release root after $((SECONDS - start)) s (exit $status; its output: $work/check.log)"
fi
echo "check-debian: $release: $((SECONDS - start)) s"
echo "check $release: $count passed, 0 failed"
