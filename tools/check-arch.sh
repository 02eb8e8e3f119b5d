#!/usr/bin/env bash
# Usage: check-arch.sh ARCH
# Builds and tests plane for the Debian architecture ARCH (any in
# cmake/debian-architectures.txt but the machine's own: arm64, armhf, armel,
# i386, s390x, ppc64el, mips64el, mipsel) with Debian's cross compiler, its
# programs run under qemu-user: installs what is missing,
# configures a debug and a release build for that target (GoogleTest built
# for it), builds both with warnings as errors and runs every test that runs
# there. Ends with the line `check ARCH: N passed, 0 failed`; exits non-zero
# on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
host_arch=$(dpkg --print-architecture 2>/dev/null || echo unknown)
triplet=$(awk -v arch="$arch" '$1 == arch { print $2 }' cmake/debian-architectures.txt)
if [[ -z $arch || -z $triplet || $arch == "$host_arch" ]]; then
  others=$(awk -v host="$host_arch" '!/^#/ && $1 != host { print $1 }' cmake/debian-architectures.txt)
  echo "usage: $0 ARCH, one of:" $others >&2
  exit 2
fi

tools/install-deps.sh cross "$arch"

jobs=$(nproc)
passed=0
for config in debug release; do
  start=$SECONDS
  dir=build/$arch-$config
  settings=(-DCMAKE_BUILD_TYPE=Debug)
  if [[ $config == release ]]; then
    settings=(-DCMAKE_BUILD_TYPE=Release -DPLANE_STATIC_PROGRAM=ON -DPLANE_RELOCATABLE_PKGCONFIG=ON)
  fi
  echo "== $arch $config"
  mkdir -p "$dir"
  # Only the line that says how the program is linked, unless it fails.
  if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake \
      -DPLANE_TARGET_TRIPLET="$triplet" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${settings[@]}" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log" >&2
    echo "check $arch: $config: configure failed" >&2
    exit 1
  fi
  grep '^-- point is' "$dir/configure.log" || true
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 --no-tests=error |
    tee "$dir/ctest.log"
  count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$dir/ctest.log")
  [[ -n "$count" ]] || { echo "check $arch: $config: no passing ctest summary" >&2; exit 1; }
  passed=$((passed + count))
  echo "== $arch $config: $((SECONDS - start)) s"
done
echo "check $arch: $passed passed, 0 failed"
