#!/usr/bin/env bash
# Usage: build-release.sh WORK_DIR
# Builds the release files of the checkout, unsigned, with the program and
# program-win32 presets: WORK_DIR/program and WORK_DIR/program-win32 are
# their build folders, each with its packages in packages/. Prints the
# paths of the Linux archive, the Windows ZIP and point.exe, one a line. A
# folder built before is brought up to date.
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:?usage: build-release.sh WORK_DIR}

for preset in program program-win32; do
  cmake --preset "$preset" -B "$work/$preset" >/dev/null
  cmake --build "$work/$preset" >/dev/null
  (cd "$work/$preset" && cpack --config CPackConfig.cmake >/dev/null)
done
shopt -s nullglob
archives=("$work"/program/packages/*.tar.gz)
zips=("$work"/program-win32/packages/*-win32.zip)
[[ ${#archives[@]} -eq 1 && ${#zips[@]} -eq 1 ]] || {
  echo "build-release: expected one archive and one ZIP in $work" >&2
  exit 1
}
printf '%s\n' "${archives[0]}" "${zips[0]}" "$work/program-win32/app/point.exe"
