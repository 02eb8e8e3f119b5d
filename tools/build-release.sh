#!/usr/bin/env bash
# Usage: build-release.sh WORK_DIR [TREE]
# Builds the release files of TREE (the tree this script is in by default)
# with its program and program-win32 presets, in WORK_DIR/program and
# WORK_DIR/program-win32, and packages both into WORK_DIR/packages, made
# anew, with their SHA256SUMS. point.exe in the ZIP is signed or given a
# signature when the environment says so (package/sign.cmake), and
# point.exe.sig is then there too. Prints the paths of the Linux archive,
# the Windows ZIP and point.exe as built, unsigned, one a line. A build
# folder built before is brought up to date. WORK_DIR is only ever one
# that the release tools made, or an empty one (tools/lib/work-folder.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[[ $# -ge 1 && $# -le 2 && -n $1 ]] || { echo "usage: $0 WORK_DIR [TREE]" >&2; exit 2; }
work=$1 tree=${2:-$here}
[[ $work == /* ]] || work=$PWD/$work
[[ $tree == /* ]] || tree=$PWD/$tree
# shellcheck source=lib/work-folder.sh
. "$here/tools/lib/work-folder.sh"
claim_work_folder "$work"

# The build sees nothing of the caller's shell that would change what it
# makes (CC, CXX, CXXFLAGS, LDFLAGS, CMAKE_*, MAKEFLAGS, a relative
# TMPDIR, a PATH to another Python or CMake, ...), so that a release builds
# alike from any shell, with Debian's own tools, which the build record
# names: only HOME, an absolute TMPDIR and the signing settings that
# package/sign.cmake reads.
build_env=(env -i "PATH=/usr/sbin:/usr/bin:/sbin:/bin" "HOME=${HOME:-/}")
[[ ${TMPDIR:-} == /* ]] && build_env+=("TMPDIR=$TMPDIR")
for name in PLANE_SIGN_CERT PLANE_SIGN_KEY PLANE_SIGN_PASS_FILE PLANE_SIGN_TIMESTAMP_URL \
            PLANE_ATTACH_SIGNATURE PLANE_ATTACH_CAFILE; do
  [[ -n ${!name:-} ]] && build_env+=("$name=${!name}")
done
rm -rf "$work/packages"
for preset in program program-win32; do
  "${build_env[@]}" cmake -S "$tree" --preset "$preset" -B "$work/$preset" >/dev/null
  "${build_env[@]}" cmake --build "$work/$preset" >/dev/null
  "${build_env[@]}" cpack --config "$work/$preset/CPackConfig.cmake" -B "$work/packages" >/dev/null
done
# The packages by their kind, as the release's one list of names tells it.
shopt -s nullglob
archives=() zips=()
for file in "$work"/packages/*; do
  kind=$(python3 "$here/tools/release_files.py" kind "$(basename "$file")")
  case ${kind%% *} in
    archive) archives+=("$file") ;;
    zip) zips+=("$file") ;;
  esac
done
[[ ${#archives[@]} -eq 1 && ${#zips[@]} -eq 1 ]] || {
  echo "build-release: expected one archive and one ZIP in $work/packages" >&2
  exit 1
}
printf '%s\n' "${archives[0]}" "${zips[0]}" "$work/program-win32/app/point.exe"
