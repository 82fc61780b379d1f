#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# jalv runs the built LV2 bundle as a client of a JACK server with the dummy
# back end; ecasound plays half a second of test signal into it and
# jack_capture records its outputs. Every recording (the silence before and
# after the clip included) must be `kresl5 render` of the clip with the same
# setting and seeds, after as many periods of silence as jalv ran before it.
#
# Usage: jalv_check.sh BUILD WORK
#   BUILD  the release build folder
#   WORK   scratch folder, emptied first; it keeps each run's clip,
#          recording, reference and logs for a look after a failure
#
# Cases, at 44.1 and 48 kHz: each setting of host_common.sh, given to jalv
# as -c SYMBOL=VALUE (the defaults: nothing given).
set -euo pipefail
check=jalv_check
build="$(cd "$1" && pwd)" work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/host_common.sh"
for p in jalv jackd jack_lsp jack_capture ecasound; do
  command -v "$p" >/dev/null || { echo "$check: $p is not installed (scripts/setup.sh hosts)" >&2; exit 2; }
done
[ -d "$build/lv2/Kresl5.lv2" ] || { echo "$check: no LV2 bundle in $build/lv2" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
export LV2_PATH="$build/lv2"
symbols=(kresl trim square bright bassis output)
# JACK's period: long enough that a loaded machine keeps up without xruns.
period=1024

ports_up() { jack_lsp 2>/dev/null | grep -q "^$1\$"; }

# jalv_run DIR RATE [V1..V6]: a fresh JACK server and jalv (the values set on
# its command line); jack_capture records jalv's outputs while ecasound plays
# DIR/clip.wav into its inputs. Fails only when the server or a client fails.
jalv_run() {
  local dir="$1" rate="$2" name="kresl5-jalv"
  shift 2
  local server="kresl5-jalv-$$" controls=() i jack jalv cap status=0
  for ((i = 0; i < $#; i++)); do controls+=(-c "${symbols[i]}=${*:i+1:1}"); done
  rm -f "$dir/capture.wav"
  jackd -n "$server" -d dummy -r "$rate" -p "$period" >"$dir/jackd.log" 2>&1 &
  jack=$!
  export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1
  if ! wait_for "$jack" 100 jack_lsp >/dev/null 2>&1; then
    echo "$check: the JACK server did not start" >&2
    stop_pid "$jack"
    return 1
  fi
  # jalv reads commands from its standard input and ends at its end: a pipe
  # that stays open until the run is over.
  rm -f "$dir/stdin"
  mkfifo "$dir/stdin"
  exec {keep}<>"$dir/stdin"
  LD_PRELOAD="$fixed_rand" KRESL5_RAND="$rand_values" \
    jalv -x -n "$name" "${controls[@]}" urn:oakenpress:kresl5 <"$dir/stdin" >"$dir/jalv.log" 2>&1 &
  jalv=$!
  if ! wait_for "$jalv" 100 ports_up "$name:out_r"; then
    echo "$check: jalv made no ports" >&2
    status=1
  fi
  if [ "$status" -eq 0 ]; then
    jack_capture -d 2 -dc -p "$name:out_l" -p "$name:out_r" "$dir/capture.wav" >"$dir/capture.log" 2>&1 &
    cap=$!
    # Recording before the clip starts: the check sees silence before it.
    wait_for "$cap" 50 sh -c "jack_lsp -c | grep -q '^ *jack_capture.*:'" || true
    sleep 0.3
    timeout 30 ecasound -q -i "$dir/clip.wav" -o "jack,$name" >"$dir/play.log" 2>&1 || status=1
    wait "$cap" || status=1
    [ -s "$dir/capture.wav" ] || status=1
    [ "$status" -eq 0 ] || echo "$check: nothing was played or recorded" >&2
    kill -0 "$jalv" 2>/dev/null || { echo "$check: jalv stopped while playing" >&2; status=1; }
  fi
  stop_pid "$jalv"
  exec {keep}>&-
  stop_pid "$jack"
  unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER
  if [ "$status" -ne 0 ]; then
    for log in jalv jackd capture play; do
      [ -e "$dir/$log.log" ] && mv "$dir/$log.log" "$dir/$log.failed$host_retried.log"
    done
  fi
  return "$status"
}

fail=0
for rate in 44100 48000; do
  clip=$((rate / 2)) tail=$((rate / 2))
  for s in "${settings[@]}"; do
    dir="$work/$s-$rate"
    mkdir -p "$dir"
    read -ra v <<<"${setting[$s]}"
    "$sound" signal "$dir/clip.wav" "$rate" "$clip"
    given=("${v[@]}")
    [ "$s" = defaults ] && given=()
    host_retry "$s at $rate Hz" jalv_run "$dir" "$rate" "${given[@]}"
    # jalv runs the plug-in on silence from its start until the clip comes,
    # whole periods: each count is tried, and the recording must hold the
    # render from a period before the clip to a quarter second after it.
    found=""
    for ((k = 0; k <= 400; k++)); do
      lead=$((k * period))
      "$sound" pad "$dir/padded.wav" "$dir/clip.wav" "$lead" "$tail"
      reference "$dir/padded.wav" "$dir/render.wav" "${v[@]}"
      if [ "$lead" -ge "$period" ] &&
         "$sound" find "$dir/capture.wav" "$dir/render.wav" $((lead - period)) $((lead + clip + tail / 2)) \
           >/dev/null 2>"$dir/compare.log"; then
        found=$k
        break
      fi
    done
    if [ -n "$found" ]; then
      echo "$check: $rate Hz, $s: the recording is the renderer's output, after $found periods of silence"
    else
      cat "$dir/compare.log" >&2
      echo "$check: $rate Hz, $s: the recording is the render after no count of periods of silence up to 400 (files in $dir)" >&2
      fail=1
    fi
  done
done
echo "$check: $host_runs runs, $host_retried run again after a host failure"
exit "$fail"
