#!/usr/bin/env bash
# Usage: check-arch.sh ARCH
# Builds and tests plane for the Debian architecture ARCH (any in
# cmake/debian-architectures.txt but the machine's own) with Debian's cross
# compiler, its programs run under qemu-user: installs what is missing, then
# runs the cross-debug and cross-release presets for it (GoogleTest built
# for the target) and every test that runs there. Ends with the line
# `check ARCH: N passed, 0 failed`; exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=lib/arches.sh
. tools/lib/arches.sh
arch=${1:-}
host_arch=$(dpkg --print-architecture 2>/dev/null || echo unknown)
if [[ -z $arch || $arch == "$host_arch" || -z $(triplet_of "$arch") ]]; then
  mapfile -t others < <(arches all | grep -vx "$host_arch")
  echo "usage: $0 ARCH, one of: ${others[*]}" >&2
  exit 2
fi

tools/install-deps.sh cross "$arch"

# shellcheck source=lib/steps.sh
. tools/lib/steps.sh
export PLANE_ARCH=$arch
run_preset cross-debug
run_preset cross-release
echo "check $arch: $passed passed, 0 failed"
