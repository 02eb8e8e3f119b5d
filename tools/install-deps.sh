#!/usr/bin/env bash
# Usage: install-deps.sh [--list] [program|windows|rebuild|release|debian|all|cross ARCH]
# Installs the Debian packages that plane needs, and only those that are
# missing: with `program`, what building and running the native program
# takes; with `windows`, what building the Windows program and running it
# and its tests under wine take (mingw-w64, wine); with `rebuild`, what
# rebuilding a release takes; with `release`, what building the release files and checking a
# release takes (tools/verify-release.sh); with `debian`, what
# debian/control asks for to build the Debian packages (as `apt-get
# build-dep ./` does); with `all` (the default), everything the whole test
# run uses, the Windows cross-build and wine among it; with `cross ARCH`, what building and testing for the Linux
# architecture ARCH (Debian's name) takes: its cross compiler and qemu-user.
# Runs apt-get as root, through sudo otherwise (asking for a password only
# at a terminal), and stops with the command to run when it can do neither.
# With --list, prints the mode's packages, one a line, and installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

program=(cmake ninja-build g++)
release=(python3 python3-pefile osslsigncode gpg gpg-agent gpgv unzip git)
# What verifying a release in a root of its Debian release takes besides
# (uidmap gives a user who is not root the ids that root is made with).
sandbox=(mmdebstrap bubblewrap uidmap)
tests=(python3-pytest diffoscope-minimal shellcheck python3-pyflakes clang clang-tools libclang-rt-dev libc++-dev libc++abi-dev meson clang-format clang-tidy valgrind libgtest-dev
       googletest libbenchmark-dev libhwy-dev libxsimd-dev python3 python3-pyte python3-pefile mandoc pkgconf dpkg-dev
       build-essential debhelper devscripts lintian disorderfs
       libwww-perl openssl debootstrap emscripten llvm-19 "${release[@]}" "${sandbox[@]}")
mingw=(g++-mingw-w64-i686-win32 g++-mingw-w64-i686-posix)
wine=(wine wine32:i386)
cross_tests=(googletest python3 python3-pytest python3-pyte disorderfs)
# The cross compilers of the architectures every test run builds or checks
# the codes for, less the machine's own.
host_arch=$(dpkg --print-architecture 2>/dev/null || echo unknown)
# shellcheck source=lib/arches.sh
. tools/lib/arches.sh
cross=()
for arch in $(arches every-run codes); do
  [[ $arch == "$host_arch" ]] || cross+=("g++-$(triplet_of "$arch")")
done
cross+=(qemu-user)
# wine runs 32-bit Windows programs on x86 alone.
[[ $host_arch == amd64 || $host_arch == i386 ]] || wine=()

list=false
if [[ ${1:-} == --list ]]; then
  list=true
  shift
fi
mode=${1:-all}
case "$mode" in
  program) wanted=("${program[@]}") ;;
  windows) wanted=("${program[@]}" "${mingw[@]}" "${wine[@]}" "${cross_tests[@]}" "${release[@]}") ;;
  rebuild) wanted=("${program[@]}" "${mingw[@]}" "${release[@]}") ;;
  release) wanted=("${program[@]}" "${mingw[@]}" "${release[@]}" "${sandbox[@]}") ;;
  debian) wanted=() ;;
  all) wanted=("${program[@]}" "${tests[@]}" "${mingw[@]}" "${wine[@]}" "${cross[@]}") ;;
  cross)
    triplet=$(triplet_of "${2:-}")
    [[ -n $triplet ]] || { echo "usage: $0 cross ARCH, as $arches_file names it" >&2; exit 2; }
    wanted=(cmake ninja-build "g++-$triplet" qemu-user "${cross_tests[@]}")
    ;;
  *)
    echo "usage: $0 [--list] [program|windows|rebuild|release|debian|all|cross ARCH]" >&2
    exit 2
    ;;
esac
if $list; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

installed() {
  [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == "install ok installed" ]]
}

missing=()
for pkg in "${wanted[@]}"; do
  installed "$pkg" || missing+=("$pkg")
done
install=(install -y --no-install-recommends "${missing[@]}")
if [[ $mode == debian ]]; then
  if command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps 2>/dev/null; then
    exit 0
  fi
  missing=("the build dependencies in debian/control")
  install=(build-dep -y --no-install-recommends ./)
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

# wine32:i386 needs the i386 architecture.
i386=false
[[ " ${missing[*]} " == *":i386 "* ]] && i386=true

# What to run as root, for when this script cannot.
steps="apt-get update && apt-get ${install[*]}"
$i386 && steps="dpkg --add-architecture i386 && $steps"
cannot() {
  echo "install-deps: missing Debian packages: ${missing[*]}" >&2
  echo "install-deps: as root, run: $steps" >&2
  exit 1
}

# shellcheck source=lib/sudo.sh
. tools/lib/sudo.sh
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif can_sudo; then
  as_root=(sudo)
  # A sudo that asks and is refused, or that this user may not use.
  sudo -v || cannot
else
  cannot
fi

echo "install-deps: installing ${missing[*]}"
if $i386 && ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
  "${as_root[@]}" dpkg --add-architecture i386 || cannot
fi
# apt-get and the packages' scripts read nothing from this script's input,
# which may be meant for the program started after it; sudo passes no
# environment on, so the front end is set on the command itself.
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q)
"${apt[@]}" update </dev/null || cannot
"${apt[@]}" "${install[@]}" </dev/null || cannot
