#!/bin/sh
# Usage: tools/wine.sh PROGRAM.exe [ARGUMENT...]
# Runs a Windows program under wine in the Windows build's own wine prefix,
# build/win32/wineprefix (made on first use), so that ~/.wine is left alone,
# and with wine's diagnostics off, so that the terminal and the pipes carry
# the program's output only.
set -eu
if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM.exe [ARGUMENT...]" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
exec "$top/windows/wine-session.sh" run "$top/build/win32/wineprefix" "$@"
