#!/bin/sh
# Usage: wine-session.sh prepare|start|stop PREFIX [VERSION]
#        wine-session.sh run|exec PREFIX PROGRAM.exe [ARGUMENT...]
# prepare makes the wine prefix PREFIX, unless it is there already; start
# prepares it and leaves a wineserver running for it, so that each program
# run under wine starts at once; stop ends that server. With a Windows
# VERSION (winxp), each works on the prefix PREFIX-VERSION instead, made
# from PREFIX and presenting itself as that Windows. run prepares PREFIX
# and runs one program in it, its streams the caller's, with wine's
# diagnostics off; exec runs it so in a prefix whose session is started.
set -eu
if [ $# -lt 2 ]; then
  set -- usage ""
fi
base="$2"
version=""
if [ "$1" != run ] && [ "$1" != exec ] && [ $# -ge 3 ]; then
  version="$3"
fi
export WINEPREFIX="$base${version:+-$version}" WINEDEBUG=-all
# Wine would otherwise write menu entries and file associations for the
# prefix into the user's home.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
# Some of Debian's wine packages keep wineserver in wine's own folder only.
wineserver=$(command -v wineserver || true)
for candidate in /usr/lib/wine/wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver32; do
  [ -n "$wineserver" ] && break
  [ -x "$candidate" ] && wineserver=$candidate
done
if [ -z "$wineserver" ]; then
  echo "$0: no wineserver, on PATH or in /usr/lib/wine: is wine installed?" >&2
  exit 1
fi

# The server and wine's own services outlive the command that starts them,
# so their streams go to /dev/null: they must hold no pipe of a caller's.
prepare() {
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  if [ -n "$version" ]; then
    # The Windows files are the base prefix's, linked; the registry, the
    # one thing wine writes to, is a copy of its own.
    make_prefix "$base"
    rm -rf "$WINEPREFIX"
    cp -al "$base" "$WINEPREFIX"
    for hive in "$WINEPREFIX"/*.reg; do
      cp --remove-destination "$base/${hive##*/}" "$hive"
    done
    return 0
  fi
  make_prefix "$WINEPREFIX"
}

# Makes the wine prefix $1, unless it is there already.
make_prefix() {
  [ -f "$1/system.reg" ] && return 0
  mkdir -p "$1"
  WINEPREFIX="$1" wineboot -i </dev/null >/dev/null 2>&1
  # Console programs need no display, and a display driver that finds none
  # (wine's Wayland one, say, without XDG_RUNTIME_DIR) writes to the console.
  set_registry "$1" 'HKCU\Software\Wine\Drivers' Graphics null
  # The server that makes the prefix is left to end with everything it
  # started: on that server, the console of the first program run at a
  # terminal never takes the keys typed at it.
  WINEPREFIX="$1" "$wineserver" -w
}

# Sets a value in the registry of the prefix $1, telling what failed if it
# fails; wine's services that it may start get no pipe of a caller's, and
# the console gets nothing on success.
set_registry() {
  log="$1/reg.log"
  if ! WINEPREFIX="$1" wine reg add "$2" /v "$3" /d "$4" /f </dev/null >"$log" 2>&1; then
    cat "$log" >&2
    echo "$0: could not set $2\\$3 to $4 in $1" >&2
    exit 1
  fi
  rm -f "$log"
}

# Starting wine's services before a program, not with it, keeps them off
# its pipes.
start_services() {
  wineboot </dev/null >/dev/null 2>&1
}

case "$1" in
  prepare)
    prepare
    ;;
  start)
    prepare
    # -p fails only when a server for the prefix runs already.
    "$wineserver" -p </dev/null >/dev/null 2>&1 || true
    start_services
    if [ -n "$version" ]; then
      set_registry "$WINEPREFIX" 'HKCU\Software\Wine' Version "$version"
      # The version the programs see, such as "Microsoft Windows 5.1.2600".
      wine cmd /c ver </dev/null 2>/dev/null | tr -d '\r'
    fi
    ;;
  run)
    shift 2
    prepare
    start_services
    exec wine "$@"
    ;;
  exec)
    shift 2
    exec wine "$@"
    ;;
  stop)
    # -k fails only when no server for the prefix runs.
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 prepare|start|stop PREFIX [VERSION], or $0 run|exec PREFIX PROGRAM.exe [ARGUMENT...]" >&2
    exit 2
    ;;
esac
