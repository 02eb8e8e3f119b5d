# A fresh, minimal root of a Debian release to run in, for
# tools/check-debian.sh and tools/verify-release.sh: made with debootstrap,
# its updates, security updates and backports in apt's sources, the
# kernel's file systems mounted into it, the downloaded packages kept in
# ~/.cache/plane/RELEASE for the next one, PLANE_DEBIAN_MIRROR the mirror to
# fetch from (debootstrap's own otherwise). Sourced; needs root.
# shellcheck shell=bash

# Makes the root $2 of the release $1 (removing one left there), logging to
# $3; says what failed and returns non-zero if it cannot.
make_root() {
  local release=$1 root=$2 log=$3
  local cache=${XDG_CACHE_HOME:-$HOME/.cache}/plane/$release
  remove_root "$root" || return 1
  mkdir -p "$(dirname "$root")" "$cache/debootstrap" "$cache/apt"
  # debootstrap reads the mirror as its optional last argument.
  local mirror=()
  [[ -n ${PLANE_DEBIAN_MIRROR:-} ]] && mirror=("$PLANE_DEBIAN_MIRROR")
  if ! debootstrap --variant=minbase --include=git,ca-certificates \
      --cache-dir="$cache/debootstrap" "$release" "$root" "${mirror[@]}" \
      </dev/null >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "debootstrap could not make a $release root (its log: $log)" >&2
    return 1
  fi
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # A stable release as Debian gives it: with its updates and security
  # updates, and its backports for what asks for them by version.
  if [[ $release != sid ]]; then
    local main=${PLANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
    printf 'deb %s %s main\n' "$main" "$release-updates" "$main" "$release-backports" \
      http://deb.debian.org/debian-security "$release-security" >>"$root/etc/apt/sources.list"
  fi
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs tmpfs "$root/dev/shm"
  mount --bind "$cache/apt" "$root/var/cache/apt/archives"
}

# Copies the tree of the current folder to $1: a checkout as it is (its
# history, then the files changed, added or deleted since its last commit),
# another tree as its files are, without build/.
copy_tree() {
  local tree=$1
  if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$PWD" ]]; then
    git clone -q "$PWD" "$tree"
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do
        [[ -e $file || -L $file ]] && printf '%s\0' "$file"
      done |
      tar --null -T - -cf - | tar -C "$tree" -xf -
    git ls-files -z --deleted | (cd "$tree" && xargs -0 -r rm -f --)
  else
    mkdir -p "$tree"
    tar --exclude=./build -cf - . | tar -C "$tree" -xf -
  fi
}

# Runs the command $2... in the root $1 as root, in a clean environment,
# in the background so that a signal to the caller ends it at once; returns
# its status.
run_in_root() {
  local root=$1 status=0
  shift
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" </dev/null &
  wait $! || status=$?
  return "$status"
}

# The real path of $1, every character kept (a line end too).
real_path() {
  local real
  real=$(realpath -m -- "$1" && echo .)
  real=${real%.}
  printf '%s' "${real%$'\n'}"
}

# Ends the processes whose root is $1 (a wineserver, say), then unmounts
# what is mounted under it, deepest first, and deletes it; leaves it in
# place, and says so, if anything stays mounted. The root is found by its
# real path, as the kernel gives it, whatever path led to it.
remove_root() {
  local root
  root=$(real_path "$1")
  [[ -e $root ]] || return 0
  local proc pids
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    pids=()
    for proc in /proc/[0-9]*; do
      [[ $(real_path "$proc/root" 2>/dev/null) == "$root" ]] && pids+=("${proc#/proc/}")
    done
    [[ ${#pids[@]} -eq 0 ]] && break
    kill -KILL "${pids[@]}" 2>/dev/null || true
    sleep 1
  done
  local point points
  mapfile -d '' -t points < <(mounted_under "$root")
  for point in "${points[@]}"; do
    umount "$point" 2>/dev/null || umount -l "$point" || true
  done
  mapfile -d '' -t points < <(mounted_under "$root")
  if [[ ${#points[@]} -gt 0 ]]; then
    echo "still mounted, so $root is left in place:" >&2
    printf '  %q\n' "${points[@]}" >&2
    return 1
  fi
  rm -rf --one-file-system "$root"
}

# The mount points at or under the real path $1, deepest first, each ended
# by a NUL. mountinfo writes a space, a tab, a line end and a backslash in
# a path as an octal escape, and every backslash it writes begins one.
mounted_under() {
  local root=$1 line point
  local -a field points=()
  while IFS= read -r line; do
    read -r -a field <<<"$line"
    point=${field[4]//\\/\\0}
    point=$(printf '%b.' "$point")
    point=${point%.}
    [[ $point == "$root" || $point == "$root"/* ]] && points+=("$point")
  done </proc/self/mountinfo
  [[ ${#points[@]} -eq 0 ]] || printf '%s\0' "${points[@]}" | sort -z -r
}
