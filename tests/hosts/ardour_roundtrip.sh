#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Ardour 7, run headless through ardour7-lua on its dummy backend, loads a
# built plug-in, inserts it on a stereo track, sets its controls, exports,
# saves the session, loads it again and exports once more. Both exports must
# be the engine's output for the recorded take, bit for bit.
#
# With PRESETS (a file of lines "NAME|V1 ... V6"), the reloaded session then
# lists the plug-in's presets, and applying each of them must set its values.
#
# Usage: ardour_roundtrip.sh FORMAT PLUGIN BUILD WORK_DIR [PRESETS]
#   FORMAT  lv2    PLUGIN is the bundle folder Kresl5.lv2 (found by its URI)
#           vst    PLUGIN is the Linux VST 2.4 library Kresl5.so
#           vst3   PLUGIN is the bundle folder Kresl5.vst3
#   BUILD          the release build folder: kresl5-sound (joins and compares
#                  files) and the fixed rand preloaded into Ardour
#   WORK_DIR       scratch folder, emptied first; it keeps the session, the
#                  exports and Ardour's logs for a look after a failure
# KRESL5_VALUES overrides the six control values (default below).
# KRESL5_OTHERS (optional): URIs of other LV2 plug-ins, from the system's
# folder, that run on the scratch track in the same Ardour.
#
# The plug-in's generators are seeded from rand, which Ardour and the other
# plug-ins on the machine draw from too, at times no test controls; the fixed
# rand preloaded into Ardour answers the calls from inside the Kresl5 file
# with two known values, and the exports are compared with the engine's
# output for the seeds they give.
#
# Ardour running headless can crash on its own. A step whose host dies from a
# signal, times out or ends without a word is run again (up to three times);
# a step that reports a failure, and any difference in the audio, is never
# run again.
set -euo pipefail
format="$1" plugin="$2" build="$3" work="$4" presets="${5:-}"
[ -z "$presets" ] || presets="$(cd "$(dirname "$presets")" && pwd)/$(basename "$presets")"
here="$(cd "$(dirname "$0")" && pwd)"
values="${KRESL5_VALUES:-0.35 0.8 0.4 0.6 0.3 0.9}"
ardour="${ARDOUR_LUA:-ardour7-lua}"
build="$(cd "$build" && pwd)"
sound="$build/tools/kresl5-sound" fixed_rand="$build/tests/hosts/libkresl5_fixed_rand.so"
for f in "$sound" "$fixed_rand"; do
  [ -e "$f" ] || { echo "ardour_roundtrip: $f is not built" >&2; exit 2; }
done
# rand's answers for the plug-in, and the generator states they give.
rand_values=123456789,987654321
seeds=$((4294967296 - 123456789)),$((4294967296 - 987654321))

[ -e "$plugin" ] || { echo "ardour_roundtrip: no plug-in at $plugin" >&2; exit 2; }
plugin="$(cd "$(dirname "$plugin")" && pwd)/$(basename "$plugin")"
rm -rf "$work"
mkdir -p "$work/home" "$work/config/ardour7/export" "$work/cache" "$work/export"
work="$(cd "$work" && pwd)"

# Ardour keeps its settings, caches and scan results under HOME and the XDG
# folders: a fresh set for every run, so nothing of the user's is read or
# changed and the plug-in lists hold only what is set here.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export XDG_DATA_HOME="$work/home/.local/share"
unset LV2_PATH LXVST_PATH VST_PATH VST3_PATH
case "$format" in
  lv2)
    export KRESL5_TYPE=LV2 KRESL5_ID=urn:oakenpress:kresl5
    export LV2_PATH="$(dirname "$plugin")"
    [ -z "${KRESL5_OTHERS:-}" ] || LV2_PATH+=":/usr/lib/lv2"
    ;;
  vst)
    export KRESL5_TYPE=LXVST KRESL5_ID=Kresl5
    export LXVST_PATH="$(dirname "$plugin")"
    scanner=/usr/lib/ardour7/ardour-vst-scanner
    ;;
  vst3)
    export KRESL5_TYPE=VST3 KRESL5_ID=Kresl5
    export VST3_PATH="$(dirname "$plugin")"
    scanner=/usr/lib/ardour7/ardour-vst3-scanner
    ;;
  *) echo "ardour_roundtrip: unknown format '$format' (lv2, vst, vst3)" >&2; exit 2 ;;
esac
export KRESL5_SESSION="$work/session" KRESL5_VALUES="$values"

# The export format (export/): 32-bit float WAV at the session's rate,
# nothing added; Ardour reads user presets from its settings folder.
export KRESL5_PRESET=5e3d1c7a-9a51-4f0e-8a2b-6b1f0c3d2e41
cp "$here/export/kresl5-roundtrip.format" "$here/export/kresl5-roundtrip.preset" \
  "$work/config/ardour7/export/"

# Runs one host program; a crash (signal, time-out, no output at all) is
# tried again, any other failure ends the check.
host_run() {
  local name="$1"; shift
  local attempt status
  for attempt in 1 2 3; do
    status=0
    timeout --kill-after=10 240 "$@" >"$work/$name.log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then return 0; fi
    if [ "$status" -lt 124 ] && [ -s "$work/$name.log" ]; then
      echo "ardour_roundtrip: $name failed (exit $status):" >&2
      grep -E '^roundtrip: ' "$work/$name.log" >&2 || tail -n 20 "$work/$name.log" >&2
      exit 1
    fi
    echo "ardour_roundtrip: $name: the host crashed (exit $status, attempt $attempt)" >&2
    tail -n 5 "$work/$name.log" >&2 || true
    mv "$work/$name.log" "$work/$name.crash$attempt.log"
    [ "$name" = create ] && rm -rf "$KRESL5_SESSION"
  done
  echo "ardour_roundtrip: $name: the host crashed three times" >&2
  exit 1
}

# VST 2.4 and VST 3 plug-ins are listed only once Ardour's scanner has
# looked at them (in a process of its own, which writes the scan cache).
if [ -n "${scanner:-}" ]; then
  host_run scan env LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$plugin"
fi

exported() { # the one file that a step wrote
  local files=("$work/export/$1"/*.wav)
  [ ${#files[@]} -eq 1 ] && [ -s "${files[0]}" ] || { echo "ardour_roundtrip: $1 exported no file" >&2; exit 1; }
  echo "${files[0]}"
}

export KRESL5_RAND="$rand_values"
KRESL5_EXPORT="$work/export/first" host_run create env LD_PRELOAD="$fixed_rand" "$ardour" "$here/ardour_roundtrip.lua" create
grep -E '^roundtrip: (found|also running) ' "$work/create.log"
KRESL5_EXPORT="$work/export/second" host_run reload env LD_PRELOAD="$fixed_rand" "$ardour" "$here/ardour_roundtrip.lua" reload
first="$(exported first)"
second="$(exported second)"

# The take, as Ardour recorded it (one mono file per channel), is the input
# of the engine's render.
mapfile -t take < <(sed -n 's/^roundtrip: take //p' "$work/create.log")
[ ${#take[@]} -eq 2 ] || { echo "ardour_roundtrip: no take recorded" >&2; exit 1; }
"$sound" join "$work/take.wav" "${take[0]}" "${take[1]}"
# The exports start with the silence before the take on its track.
at=$(sed -n 's/^roundtrip: region at //p' "$work/create.log")
[ -n "$at" ] || { echo "ardour_roundtrip: the take's place is not in the log" >&2; exit 1; }
"$sound" pad "$work/track.wav" "$work/take.wav" "$at" 0
read -ra v <<<"$values"
for e in "$first" "$second"; do
  "$sound" match "$e" "$work/track.wav" "${v[@]}" 120 "$seeds" || {
    echo "ardour_roundtrip: $format: the export differs; the session, the take, the exports and Ardour's logs are in $work" >&2
    exit 1
  }
done
echo "ardour_roundtrip: $format: found, inserted, set, exported, saved, reloaded and exported again; both exports are the engine's output"
if [ -n "$presets" ]; then
  KRESL5_EXPORT="$work/export/none" KRESL5_PRESETS="$presets" \
    host_run presets env LD_PRELOAD="$fixed_rand" "$ardour" "$here/ardour_roundtrip.lua" presets
  echo "ardour_roundtrip: $format: $(grep -c '^roundtrip: applied ' "$work/presets.log") factory presets listed and applied, each setting its values"
fi
