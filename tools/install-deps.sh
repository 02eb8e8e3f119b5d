#!/usr/bin/env bash
# Installs the Debian packages that building and testing plane needs, and only
# those that are missing. Runs apt-get as root, through sudo otherwise, and
# stops with the list of packages when it can do neither.
set -euo pipefail

native=(cmake ninja-build g++ clang libclang-rt-14-dev clang-format clang-tidy
        valgrind libgtest-dev googletest libbenchmark-dev python3 python3-pyte
        mandoc pkgconf dpkg-dev file lintian)
win32=(g++-mingw-w64-i686-posix wine wine32:i386)

installed() {
  [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == "install ok installed" ]]
}

missing=()
for pkg in "${native[@]}" "${win32[@]}"; do
  installed "$pkg" || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "install-deps: missing Debian packages: ${missing[*]}" >&2
  echo "install-deps: as root, run: dpkg --add-architecture i386 && apt-get update && apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
