#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks scripts/wine.sh against stand-ins for wine and wineserver (first on
# PATH), so that every outcome can be produced at will.
#
# Usage: wine_script_test.sh WINE_SH retry     which failures start a program again
#        wine_script_test.sh WINE_SH session   the server a session starts and stops
set -uo pipefail
wine_sh=$1 what=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/prefix"
touch "$work/prefix/.kresl5-ready"
export KRESL5_WINEPREFIX="$work/prefix"
unset KRESL5_WINE_SESSION
export PATH="$work/bin:$PATH"
export STUB_DIR="$work"

# wine: attempt N does what line N of $STUB_DIR/plan says:
#   EXIT_STATUS;STDOUT;STDERR   (\n allowed in the texts)
cat >"$work/bin/wine" <<'STUB'
#!/usr/bin/env bash
n=$(($(cat "$STUB_DIR/runs" 2>/dev/null || echo 0) + 1))
echo "$n" >"$STUB_DIR/runs"
echo "wine $1" >>"$STUB_DIR/calls"
IFS=';' read -r status out err < <(sed -n "${n}p" "$STUB_DIR/plan")
[ -n "$out" ] && printf '%b\n' "$out"
[ -n "$err" ] && printf '%b\n' "$err" >&2
exit "${status:-0}"
STUB
# Both write each call to $STUB_DIR/calls.
cat >"$work/bin/wineserver" <<'STUB'
#!/usr/bin/env bash
echo "wineserver $*" >>"$STUB_DIR/calls"
STUB
chmod +x "$work/bin/wine" "$work/bin/wineserver"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

lost='wine client error:0: recvmsg: Connection reset by peer'
never='wine: for some mysterious reason, the wine server never started.'

if [ "$what" = retry ]; then
  # name | plan (one attempt a line) | expected status | expected runs
  while IFS='|' read -r name plan want_status want_runs; do
    [ -n "$name" ] || continue
    rm -f "$work/runs"
    printf '%b\n' "$plan" >"$work/plan"
    "$wine_sh" prog.exe --arg >"$work/stdout" 2>"$work/stderr"
    status=$?
    runs=$(cat "$work/runs")
    retried=$(grep -c '^wine.sh: .*once more' "$work/stderr")
    [ "$status" = "$want_status" ] || fail "$name: exit status $status, expected $want_status"
    [ "$runs" = "$want_runs" ] || fail "$name: started $runs times, expected $want_runs"
    [ "$retried" = $((want_runs - 1)) ] || fail "$name: $retried retry lines for $runs starts"
    # The program's own output reaches the caller unchanged.
    last_out=$(sed -n "${runs}p" "$work/plan" | cut -d';' -f2)
    if [ -n "$last_out" ] && [ "$(cat "$work/stdout")" != "$(printf '%b' "$last_out")" ]; then
      fail "$name: stdout was '$(cat "$work/stdout")'"
    fi
  done <<CASES
passes|0;[  PASSED  ] 3 tests.;|0|1
fails its assertion|1;[  FAILED  ] Suite.Case;|1|1
fails silently|3;;|3|1
fails with its own message|2;;no such file: x.wav|2|1
crashes|1;;wine: Unhandled page fault on read access to 00000000|1|1
loses the server after printing|1;[ RUN      ] Suite.Case;${lost}|1|1
own message and lost server|1;;starting\\\\n${lost}|1|1
lost server, then passes|1;;${lost}\n0;[  PASSED  ] 1 test.;|0|2
server never started, then fails|1;;${never}\n1;[  FAILED  ] Suite.Case;|1|2
lost server twice|1;;${lost}\n1;;${lost}\n0;not reached;|1|2
lost server, but exit status 0|0;;${lost}|0|1
CASES
elif [ "$what" = session ]; then
  # name | command | expected status | expected calls of wine and wineserver
  up='wineserver -w,wineserver -p,wine cmd.exe'
  down='wineserver -k,wineserver -w'
  while IFS='|' read -r name command want_status want_calls; do
    [ -n "$name" ] || continue
    rm -f "$work/calls" "$work/runs"
    "$wine_sh" --session bash -c "$command" >"$work/stdout" 2>"$work/stderr"
    status=$?
    calls=$(paste -sd, "$work/calls")
    [ "$status" = "$want_status" ] || fail "$name: exit status $status, expected $want_status"
    [ "$calls" = "$want_calls" ] || fail "$name: calls '$calls', expected '$want_calls'"
  done <<CASES
passes|test "\$KRESL5_WINE_SESSION" = "$work/prefix" && "$wine_sh" prog.exe|0|$up,wine prog.exe,$down
fails|"$wine_sh" prog.exe; exit 4|4|$up,wine prog.exe,$down
interrupted|kill -TERM \$PPID; sleep 0.2|143|$up,$down
nested|"$wine_sh" --session "$wine_sh" prog.exe|0|$up,wine prog.exe,$down
CASES
else
  echo "unknown check $what" >&2
  exit 2
fi

[ "$failures" -eq 0 ] && echo "wine.sh $what: all cases as expected"
exit $((failures > 0))
