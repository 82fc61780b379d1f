#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own Wine prefix, so that
# the cross-built tests never touch a user's ~/.wine. CMake uses this script as
# the emulator of the MinGW-w64 builds (cmake/toolchains/).
#
# Usage: scripts/wine.sh PROGRAM.exe [ARG...]   run one program
#        scripts/wine.sh --prepare             only create the prefix
#
# The prefix is build/wine-prefix (KRESL5_WINEPREFIX overrides it). It is a
# 64-bit prefix, which on Debian 12 (wine64 plus wine32:i386) runs 64-bit and
# 32-bit programs alike. It is made once, non-interactively, under a lock, with
# the Mono and Gecko installers switched off.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${KRESL5_WINEPREFIX:-$root/build/wine-prefix}"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

prepare() {
  [ -f "$WINEPREFIX/.kresl5-ready" ] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.kresl5-ready" ]; then
    rm -rf "$WINEPREFIX" # left half-made by an interrupted run
    if ! wine wineboot.exe -i >"$WINEPREFIX.log" 2>&1; then
      echo "wine.sh: could not create the Wine prefix $WINEPREFIX (see $WINEPREFIX.log)" >&2
      exit 1
    fi
    wineserver -w
    touch "$WINEPREFIX/.kresl5-ready"
  fi
  exec 9>&-
}

if [ "${1:-}" = --prepare ]; then
  prepare
  exit 0
fi
[ $# -gt 0 ] || { echo "usage: $0 PROGRAM.exe [ARG...] | --prepare" >&2; exit 2; }
prepare
exec wine "$@"
