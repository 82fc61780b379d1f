#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Qtractor, headless, plays a session with one stereo audio track through a
# built Kresl5 plug-in on a JACK server with the dummy back end; jack_capture
# records the Master bus. Every recording must hold `kresl5 render` of the
# same input, with the same setting and the same generator seeds, in every
# sample of the clip and of the silence before it, found by its content.
#
# Usage: qtractor_check.sh BUILD WORK [FORMAT...]
#   BUILD    the release build folder (plug-ins, kresl5, kresl5-sound and the
#            two test libraries below)
#   WORK     scratch folder, emptied first; it keeps each run's session,
#            recording and logs for a look after a failure
#   FORMAT   clap, lv2, vst (default: all three)
#
# Cases, for each format at 44100 and 48000 Hz:
#   defaults  nothing set
#   stages    a setting with every stage at work, in the session's parameter
#             list (CLAP: also in the plug-in's saved state, see below)
#   state     another setting, only in the plug-in's saved state (LV2: the
#             parameter list, which is all the state an LV2 plug-in has here)
#   reload    the session as Qtractor itself saved it at the end of the state
#             run, played again in a new Qtractor
# Qtractor hands a CLAP plug-in the state from the session but never the
# values of its parameter list: the plug-in sees no parameter event, in a
# process call or a flush, from loading to saving.
#
# Helpers, preloaded into Qtractor: seq_standin (these machines have no
# sound devices, and Qtractor starts its engine only with an ALSA sequencer)
# and fixed_rand (the plug-in's generators get known seeds, which the
# renderer is given too).
#
# A run whose host or server fails (no output, a crash, a time-out, a
# transport that rolls without the clip ever sounding) is run
# again, up to three times in all; a difference in the audio never is. The
# last line says how many runs were run again.
set -euo pipefail
build="$1" work="$2"
shift 2
formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(clap lv2 vst)
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$build" && pwd)"
kresl5="$build/tools/kresl5" sound="$build/tools/kresl5-sound"
preload="$build/tests/hosts/qtractor/libkresl5_seq_standin.so:$build/tests/hosts/libkresl5_fixed_rand.so"
for f in "$kresl5" "$sound" ${preload//:/ }; do
  [ -e "$f" ] || { echo "qtractor_check: $f is not built" >&2; exit 2; }
done
for p in qtractor jackd jack_capture jack_transport jack_lsp python3; do
  command -v "$p" >/dev/null || { echo "qtractor_check: $p is not installed (scripts/setup.sh qtractor)" >&2; exit 2; }
done
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

# rand's answers for the plug-in, and the generator states they give.
rand_values=123456789,987654321
seeds=$((4294967296 - 123456789)),$((4294967296 - 987654321))
# JACK's period: long enough that a loaded machine keeps up without xruns.
period=1024
stages=(0.35 0.8 0.4 0.6 0.3 0.9)
state=(0.1 0.5 1 0.2 0.7 0.5)
defaults=(1 1 0 1 0 1)

plugin_of() {
  case "$1" in
    clap) echo "$build/clap/Kresl5.clap" ;;
    lv2) echo "$build/lv2/Kresl5.lv2" ;;
    vst) echo "$build/vst/Kresl5.so" ;;
    *) echo "qtractor_check: unknown format '$1' (clap, lv2, vst)" >&2; exit 2 ;;
  esac
}

# Qtractor's settings for a run: its messages into a file (how the check
# knows when the session is open and saved), no automatic saving, the JACK
# transport followed, nothing asked.
settings() {
  mkdir -p "$1/home/.config/rncbc.org"
  cat >"$1/home/.config/rncbc.org/Qtractor.conf" <<EOF
[AutoSave]
Enabled=false

[Default]
SessionBackup=false

[Options]
Audio\\Metronome=false
Display\\StdoutCapture=false
Display\\ConfirmRemove=false
Display\\ConfirmArchive=false
Logging\\MessagesLog=true
Logging\\MessagesLogPath=$1/messages.log
Transport\\TransportMode=3
Transport\\Timebase=true
Transport\\Metronome=false
EOF
}

# Waits up to $2 tenths of a second for the command in "$@:3" to succeed,
# while process $1 lives.
wait_for() {
  local pid="$1" tenths="$2"
  shift 2
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

stop_pid() { # ends one process of ours, by force after a while
  local pid="$1"
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# One run: a fresh JACK server (a fixed name of its own) and a fresh Qtractor
# play the session in folder $1 once; the recording goes to $1/capture.wav.
# With $3 = save, Qtractor then saves the session in place. Answers 0 when
# the run went through, 1 when the host or the server failed.
play() {
  local dir="$1" rate="$2" save="${3:-}"
  local server="kresl5-qtractor-$$-$(basename "$dir")"
  local jack qt cap status=0
  rm -f "$dir/capture.wav" "$dir/messages.log"
  settings "$dir"
  jackd -n "$server" -d dummy -r "$rate" -p "$period" >"$dir/jackd.log" 2>&1 &
  jack=$!
  export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1
  if ! wait_for "$jack" 100 jack_lsp >/dev/null 2>&1; then
    echo "qtractor_check: the JACK server did not start" >&2
    stop_pid "$jack"
    return 1
  fi
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_RUNTIME_DIR="$dir/run" \
    QT_QPA_PLATFORM=offscreen KRESL5_RAND="$rand_values" LD_PRELOAD="$preload" \
    qtractor "$dir/session.qts" >"$dir/qtractor.log" 2>&1 &
  qt=$!
  if ! wait_for "$qt" 300 grep -q -E 'Open session:|could not be started' "$dir/messages.log" \
       2>/dev/null || grep -q 'could not be started' "$dir/messages.log" ||
     ! wait_for "$qt" 100 sh -c 'jack_lsp | grep -q "^Qtractor:Master/out_2$"'; then
    echo "qtractor_check: Qtractor did not open the session" >&2
    status=1
  fi
  if [ "$status" -eq 0 ]; then
    jack_capture -d 2.6 -dc -p Qtractor:Master/out_1 -p Qtractor:Master/out_2 \
      "$dir/capture.wav" >"$dir/capture.log" 2>&1 &
    cap=$!
    # At the start, and a moment for Qtractor's file reader to be there.
    printf 'locate 0\n' | jack_transport >/dev/null 2>&1 || status=1
    sleep 0.5
    printf 'play\n' | jack_transport >/dev/null 2>&1 || status=1
    sleep 1.4
    printf 'stop\n' | jack_transport >/dev/null 2>&1 || status=1
    wait "$cap" || status=1
    [ -s "$dir/capture.wav" ] || status=1
    [ "$status" -eq 0 ] || echo "qtractor_check: nothing was recorded" >&2
    # A loaded machine can keep Qtractor's file reader from the clip: the
    # transport rolls, but the track (and the recording) stays silent.
    if [ "$status" -eq 0 ] && ! "$sound" loud "$dir/capture.wav" >/dev/null 2>&1; then
      echo "qtractor_check: Qtractor played silence instead of the clip" >&2
      status=1
    fi
    kill -0 "$qt" 2>/dev/null || { echo "qtractor_check: Qtractor stopped while playing" >&2; status=1; }
  fi
  if [ "$status" -eq 0 ] && [ "$save" = save ]; then
    kill -USR1 "$qt"
    wait_for "$qt" 100 grep -q 'Save session:' "$dir/messages.log" 2>/dev/null ||
      { echo "qtractor_check: Qtractor did not save the session" >&2; status=1; }
  fi
  stop_pid "$qt"
  stop_pid "$jack"
  unset JACK_DEFAULT_SERVER JACK_NO_START_SERVER
  return "$status"
}

retried=0
# Runs play until the host and the server go through, up to three times.
play_retried() {
  local dir="$1" attempt
  for attempt in 1 2 3; do
    play "$@" && return 0
    echo "qtractor_check: $(basename "$dir"): the host or the server failed (attempt $attempt)" >&2
    tail -n 5 "$dir/qtractor.log" "$dir/jackd.log" >&2 2>/dev/null || true
    retried=$((retried + 1))
    for log in qtractor jackd messages capture; do
      [ -e "$dir/$log.log" ] && mv "$dir/$log.log" "$dir/$log.failed$attempt.log"
    done
  done
  echo "qtractor_check: $(basename "$dir"): the host or the server failed three times" >&2
  exit 1
}

# The recording must hold the render of the same input, lead and tail, from
# half-way through the lead (Qtractor ramps its output in over the first
# period after it starts) to the end of the clip (with its silence). In
# real time Qtractor may run the plug-in for a period or a few more (or less)
# before the transport position moves, on silence, so the lead is the clip's
# start give or take whole periods: each is tried, nearest first, and the
# render that the recording holds names the number.
compare() {
  local dir="$1" lead="$2" frames="$3" tail="$4"
  shift 4
  local v=("$@") k extra
  if grep -q 'plugin not found' "$dir/messages.log" 2>/dev/null; then
    echo "qtractor_check: $(basename "$dir"): Qtractor did not find the plug-in:" >&2
    grep 'plugin not found' "$dir/messages.log" >&2
    return 1
  fi
  for k in 0 1 -1 2 -2 3 -3 4 -4 5 6 7 8 9 10 11 12; do
    extra=$((k * period))
    "$sound" pad "$dir/padded.wav" "$dir/input.wav" $((lead + extra)) "$tail"
    "$kresl5" render "$dir/padded.wav" "$dir/render.wav" --format float --seeds "$seeds" \
      --kresl "${v[0]}" --trim "${v[1]}" --square "${v[2]}" --bright "${v[3]}" \
      --bassis "${v[4]}" --output "${v[5]}" >/dev/null
    if "$sound" find "$dir/capture.wav" "$dir/render.wav" $(((lead + extra) / 2)) \
         $((lead + extra + frames)) >/dev/null 2>>"$dir/compare.log"; then
      echo "$extra"
      return 0
    fi
  done
  return 1
}

fail=0 runs=0
for format in "${formats[@]}"; do
  plugin="$(plugin_of "$format")"
  [ -e "$plugin" ] || { echo "qtractor_check: no plug-in at $plugin" >&2; exit 2; }
  if [ "$format" = lv2 ]; then export LV2_PATH; LV2_PATH="$(dirname "$plugin")"; fi
  for rate in 44100 48000; do
    # The clip: half a second of test signal and then silence, as Qtractor
    # fades the clip's last partial period; lead and tail: silence.
    lead=$((rate / 4)) frames=$((rate / 2 + 4 * period)) tail=$((rate / 4))
    for case in defaults stages state reload; do
      dir="$work/$format-$rate-$case"
      mkdir -p "$dir/run"
      chmod 700 "$dir/run"
      if [ "$case" = reload ]; then
        # Qtractor's own file from the state run, with everything it refers to.
        cp "$work/$format-$rate-state/"{session.qts,input.wav} "$dir/"
        sed -i "s|$work/$format-$rate-state|$dir|g" "$dir/session.qts"
        v=("${state[@]}")
      else
        "$sound" signal "$dir/signal.wav" "$rate" $((rate / 2))
        "$sound" pad "$dir/input.wav" "$dir/signal.wav" 0 $((4 * period))
        set -- --rate "$rate" --input "$dir/input.wav" --frames "$frames" --start "$lead" \
          --format "$format" --plugin "$plugin"
        case "$case" in
          defaults) v=("${defaults[@]}") ;;
          stages)
            v=("${stages[@]}")
            set -- "$@" --params "${v[@]}"
            [ "$format" = clap ] && set -- "$@" --state "${v[@]}"
            ;;
          state)
            v=("${state[@]}")
            if [ "$format" = lv2 ]; then set -- "$@" --params "${v[@]}"; else set -- "$@" --state "${v[@]}"; fi
            ;;
        esac
        python3 "$here/session.py" "$dir/session.qts" "$@"
      fi
      save=""
      [ "$case" = state ] && save=save
      play_retried "$dir" "$rate" $save
      runs=$((runs + 1))
      rm -f "$dir/compare.log"
      if compare "$dir" "$lead" "$frames" "$tail" "${v[@]}" >"$dir/found.log" 2>>"$dir/compare.log"; then
        extra=$(cat "$dir/found.log")
        note=""
        [ "$extra" -eq 0 ] || note=" (the plug-in ran $extra frames more on silence before the clip)"
        echo "qtractor_check: $format at $rate Hz, $case: the recording is the renderer's output$note"
      else
        head -n 3 "$dir/compare.log" >&2
        echo "qtractor_check: $format at $rate Hz, $case: the recording differs from the renderer's output" >&2
        fail=1
      fi
    done
  done
done
echo "qtractor_check: $runs runs, $retried run again after a host or server failure"
exit "$fail"
