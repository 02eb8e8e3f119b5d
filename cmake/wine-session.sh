#!/bin/sh
# Usage: wine-session.sh start|stop PREFIX
# start prepares the wine prefix PREFIX once and leaves a wineserver running
# for it, so that each program run under wine starts at once; stop ends it.
set -eu
export WINEPREFIX="$2" WINEDEBUG=-all
case "$1" in
  start)
    # The server and wine's own services outlive this script, so their
    # streams go to /dev/null: they must hold no pipe of a test's. Starting
    # the services here, not on the first test's run, keeps them off the
    # tests' pipes as well.
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1 || true
    if [ -f "$WINEPREFIX/system.reg" ]; then
      wineboot </dev/null >/dev/null 2>&1
    else
      wineboot -i </dev/null >/dev/null 2>&1
    fi
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
