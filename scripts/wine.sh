#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine in the project's own Wine prefix, so that
# the cross-built tests never touch a user's ~/.wine. CMake uses this script as
# the emulator of the MinGW-w64 builds (cmake/toolchains/). Every script that
# runs Wine goes through here.
#
# Usage: scripts/wine.sh PROGRAM.exe [ARG...]       run one program
#        scripts/wine.sh --prepare                  only create the prefix
#        scripts/wine.sh --session COMMAND [ARG...] run COMMAND with one Wine
#                                                   server kept up throughout
#
# Programs run without a display, unless KRESL5_WINE_DISPLAY names one (the
# installer's test shows its pages on a virtual display).
#
# The prefix is build/wine-prefix (KRESL5_WINEPREFIX overrides it). It is a
# 64-bit prefix, which on Debian 12 (wine64 plus wine32:i386) runs 64-bit and
# 32-bit programs alike. It is made once, non-interactively, under a lock, with
# the Mono and Gecko installers switched off.
#
# Session: without one, every Wine program starts a Wine server or joins the
# running one, and the server quits a few seconds after its last program. A
# program that starts just as the server is quitting loses its connection and
# dies before it has run. A step that runs many Wine programs (ctest -j) wraps
# itself in --session: the server starts persistent, and is stopped and waited
# for when COMMAND ends, whether it passed, failed or was interrupted. A
# session inside a session for the same prefix is the outer one.
#
# Retry: when Wine reports a client or server error, the program printed
# nothing and it failed, Wine failed before the program could run; the program
# is started once more, and a line on stderr says so. A program that printed
# anything, or failed without such a report, is never started again.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${KRESL5_WINEPREFIX:-$root/build/wine-prefix}"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ -n "${KRESL5_WINE_DISPLAY:-}" ]; then export DISPLAY="$KRESL5_WINE_DISPLAY"; fi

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

stop_server() {
  wineserver -k 2>/dev/null || true # also ends any program still running
  wineserver -w 2>/dev/null || true
}

session() {
  [ $# -gt 0 ] || { echo "usage: $0 --session COMMAND [ARG...]" >&2; exit 2; }
  prepare
  if [ "${KRESL5_WINE_SESSION:-}" = "$WINEPREFIX" ]; then
    exec "$@"
  fi
  # A server still up from before would quit on its own schedule: let it quit
  # first (one left persistent by a killed session is stopped).
  if ! timeout 30 wineserver -w 2>/dev/null; then
    stop_server
  fi
  if ! wineserver -p >>"$WINEPREFIX.server.log" 2>&1; then
    echo "wine.sh: could not start the Wine server (see $WINEPREFIX.server.log)" >&2
    exit 1
  fi
  trap stop_server EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # The first program of a server starts Wine's own background services,
  # which live as long as the server and keep that program's output open:
  # start them here, away from any program's output.
  wine cmd.exe /c exit 0 </dev/null >>"$WINEPREFIX.server.log" 2>&1 || true
  export KRESL5_WINE_SESSION="$WINEPREFIX"
  local status=0
  "$@" || status=$?
  exit "$status"
}

# Lines Wine itself writes when the connection to its server fails.
infrastructure='^(wine client error:|wineserver: |wine: .*server)'

# Runs the program once; its output goes through unchanged and is kept in
# $work/out and $work/err as well.
attempt() {
  rm -f "$work/o" "$work/e"
  mkfifo "$work/o" "$work/e"
  tee "$work/out" <"$work/o" &
  local out_pid=$!
  tee "$work/err" <"$work/e" >&2 &
  local err_pid=$!
  local status=0
  wine "$@" >"$work/o" 2>"$work/e" || status=$?
  wait "$out_pid" "$err_pid" || true
  return "$status"
}

# True when the last attempt failed before the program ran: nothing on
# stdout, and nothing on stderr but Wine's own connection errors.
failed_before_running() {
  [ ! -s "$work/out" ] && grep -Eq "$infrastructure" "$work/err" &&
    ! grep -Evq "$infrastructure|^[[:space:]]*\$" "$work/err"
}

run() {
  prepare
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  local status=0
  attempt "$@" || status=$?
  if [ "$status" -ne 0 ] && failed_before_running; then
    echo "wine.sh: Wine failed before $(basename "$1") ran ($(grep -Em1 "$infrastructure" "$work/err")); running it once more" >&2
    sleep 1
    status=0
    attempt "$@" || status=$?
  fi
  exit "$status"
}

case "${1:-}" in
  --prepare) prepare ;;
  --session) shift; session "$@" ;;
  "" | -*) echo "usage: $0 PROGRAM.exe [ARG...] | --prepare | --session COMMAND [ARG...]" >&2; exit 2 ;;
  *) run "$@" ;;
esac
