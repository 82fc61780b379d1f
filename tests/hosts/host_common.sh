# SPDX-License-Identifier: MIT
# Shared by the real-host checks (sourced, after `set -euo pipefail`): the
# fixed rand's answers and the seeds they give, the settings each host is
# given, the renderer's reference, and the runner that tries a host again
# only when the host itself crashes, hangs or never starts.
#
# Needs: build (the release build folder, absolute), check (the check's name,
# for messages).

kresl5="$build/tools/kresl5" sound="$build/tools/kresl5-sound"
fixed_rand="$build/tests/hosts/libkresl5_fixed_rand.so"
for f in "$kresl5" "$sound" "$fixed_rand"; do
  [ -e "$f" ] || { echo "$check: $f is not built" >&2; exit 2; }
done

# rand's answers for the plug-in (fixed_rand.c), and the generator states
# they give.
rand_values=123456789,987654321
seeds=$((4294967296 - 123456789)),$((4294967296 - 987654321))

# The settings: the defaults; every stage at work; and values that are no
# round numbers (each written as the float it is, to nine digits).
settings=(defaults stages floats)
declare -A setting=(
  [defaults]="1 1 0 1 0 1"
  [stages]="0.35 0.8 0.4 0.6 0.3 0.9"
  [floats]="0.123456702 0.876543224 0.555555522 0.314159304 0.707106829 0.271828204"
)

# reference IN OUT V1..V6: `kresl5 render` of IN with these values and seeds.
reference() {
  local in="$1" out="$2"
  shift 2
  "$kresl5" render "$in" "$out" --format float --seeds "$seeds" --force --kresl "$1" \
    --trim "$2" --square "$3" --bright "$4" --bassis "$5" --output "$6" >/dev/null
}

# host_retry NAME COMMAND...: runs COMMAND (a program or a function) until it
# goes through, up to three times in all. COMMAND answers non-zero only when
# the host itself failed: it crashed, hung or never started, or did not do
# its part (wrote no file, made no ports). Differences in the audio are found
# later and never lead to a second run. Counts runs in host_runs and repeated
# runs in host_retried.
host_runs=0 host_retried=0
host_retry() {
  local name="$1" attempt
  shift
  for attempt in 1 2 3; do
    if "$@"; then
      host_runs=$((host_runs + 1))
      return 0
    fi
    echo "$check: $name: the host failed (attempt $attempt)" >&2
    host_retried=$((host_retried + 1))
  done
  echo "$check: $name: the host failed three times" >&2
  exit 1
}

# timed LOG SECONDS CHECK COMMAND...: runs COMMAND with its output in LOG and
# a time limit; fails when COMMAND fails, dies from a signal or times out, or
# when CHECK (a shell condition: did the host do its part?) is false. LOG is
# then kept as LOG's name with .failedN.
timed() {
  local log="$1" seconds="$2" ok="$3" status=0 n=1
  shift 3
  timeout --kill-after=10 "$seconds" "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && eval "$ok" && return 0
  echo "$check: $(basename "$log" .log) ended with status $status:" >&2
  tail -n 5 "$log" >&2 || true
  while [ -e "${log%.log}.failed$n.log" ]; do n=$((n + 1)); done
  mv "$log" "${log%.log}.failed$n.log"
  return 1
}

# stop_pid PID: ends one process of ours, by force after five seconds.
stop_pid() {
  local pid="$1" i
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# wait_for PID TENTHS COMMAND...: waits up to TENTHS tenths of a second for
# COMMAND to succeed, while process PID lives.
wait_for() {
  local pid="$1" tenths="$2" i
  shift 2
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
