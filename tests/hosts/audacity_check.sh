#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Audacity, on a virtual display and driven through its scripting module
# (mod-script-pipe), imports the test signal, applies the built LV2 bundle or
# Linux VST 2.4 library to all of it and exports it as 32-bit float WAV.
# Every export must be `kresl5 render` of the same file with the same setting
# and seeds, sample for sample.
#
# Usage: audacity_check.sh BUILD WORK
#   BUILD  the release build folder
#   WORK   scratch folder, emptied first; it keeps each run's settings,
#          input, export, reference and Audacity's output for a look after a
#          failure
#
# Cases, for LV2 and VST 2.4 at 44.1 and 48 kHz: each setting of
# host_common.sh; then, at 48 kHz, a factory preset applied to the LV2 build
# and an .fxp file imported into the VST 2.4 build.
#
# What Audacity needs for this:
# - The module is on only when audacity.cfg says so (1) and names the
#   module file's time; Audacity writes its own value there after a start
#   that finds the module new, so every run gets a fresh audacity.cfg.
# - At a start that finds new plug-ins, Audacity checks them in a second
#   process of its own, which loads the module too and makes the pipes
#   again, so the first process never answers. A first run only finds the
#   plug-ins (pluginregistry.cfg); every later run starts with that list.
# - Both builds have the scripting id "Kresl5", and with both on, the command
#   applies neither: each run turns the other off in the list.
# - Values given with the effect's command are not applied; the effect's
#   CurrentSettings in pluginsettings.cfg, written before the start, are
#   (with FactoryDefaults marked as set, else Audacity writes the defaults
#   over them).
# - The pipes have fixed names (/tmp, one pair per user), so only one run
#   at a time drives an Audacity: a lock file in /tmp keeps it so.
set -euo pipefail
check=audacity_check
build="$(cd "$1" && pwd)" work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/host_common.sh"
for p in audacity Xvfb xwininfo python3 flock; do
  command -v "$p" >/dev/null || { echo "$check: $p is not installed (scripts/setup.sh hosts)" >&2; exit 2; }
done
module=/usr/lib/audacity/modules/mod-script-pipe.so
[ -e "$module" ] || { echo "$check: Audacity's scripting module $module is missing" >&2; exit 2; }
[ -d "$build/lv2/Kresl5.lv2" ] && [ -e "$build/vst/Kresl5.so" ] ||
  { echo "$check: the LV2 and VST 2.4 builds are needed in $build" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
uid=$(id -u)
pipes=("/tmp/audacity_script_pipe.to.$uid" "/tmp/audacity_script_pipe.from.$uid")

exec {lock}>"/tmp/kresl5-audacity-$uid.lock"
flock -w 600 "$lock" || { echo "$check: another run holds the Audacity pipes" >&2; exit 1; }

# One virtual display for all runs, on a free number that the server picks.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'stop_pid "$xvfb"' EXIT
trap 'exit 1' INT TERM
read -r -t 20 -u "$displayfd" display || { echo "$check: the virtual display did not start" >&2; exit 1; }
exec {displayfd}<&-

# config DIR: a fresh settings folder in DIR/home.
config() {
  local dir="$1"
  rm -rf "$dir/home" "$dir/tmp"
  mkdir -p "$dir/home/.config/audacity" "$dir/tmp"
  cat >"$dir/home/.config/audacity/audacity.cfg" <<EOC
PrefsVersion=1.1.1r1
[GUI]
ShowSplashScreen=0
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
[Directories]
TempDir=$dir/tmp
[Version]
Major=3
Minor=2
Micro=4
EOC
}

# start DIR [ENV...]: Audacity with the settings in DIR/home; its pid in
# audacity_pid.
start() {
  local dir="$1"
  shift
  rm -f "${pipes[@]}"
  # In the run's own folder: Audacity looks for plug-ins in the current one
  # too (and a source tree holds folders named lv2 and vst).
  cd "$dir"
  env HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_DATA_HOME="$dir/home/.local/share" \
    XDG_CACHE_HOME="$dir/home/.cache" DISPLAY=":$display" LV2_PATH="$build/lv2" VST_PATH="$build/vst" \
    "$@" audacity >"$dir/audacity.log" 2>&1 &
  audacity_pid=$!
  cd - >/dev/null
}

project_window() {
  DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | grep -q '"Audacity": ("audacity" "Audacity")'
}

registry_lists_both() {
  [ "$(grep -c '^Symbol=Kresl5$' "$1" 2>/dev/null)" = 2 ]
}

# The first run: Audacity finds the plug-ins and lists them.
find_plugins() {
  local dir="$work/find"
  mkdir -p "$dir"
  config "$dir"
  start "$dir"
  local ok=0
  wait_for "$audacity_pid" 600 registry_lists_both "$dir/home/.config/audacity/pluginregistry.cfg" || ok=1
  stop_pid "$audacity_pid"
  [ "$ok" -eq 0 ] || { echo "$check: Audacity did not list both builds" >&2; tail -n 5 "$dir/audacity.log" >&2; }
  return "$ok"
}
host_retry "finding the plug-ins" find_plugins
registry="$work/find/home/.config/audacity/pluginregistry.cfg"

# registry FAMILY OUT: the list with Kresl5 on only in FAMILY (LV2, VST).
only() {
  python3 - "$registry" "$1" >"$2" <<'EOP'
import sys
section = ""
family = {}
lines = open(sys.argv[1]).read().split("\n")
# Each section's family, then Enabled set by it.
for line in lines:
    if line.startswith("["):
        section = line
    elif line.startswith("EffectFamily="):
        family[section] = line.split("=", 1)[1]
kresl = set()
for line in lines:
    if line.startswith("["):
        section = line
    elif line == "Symbol=Kresl5":
        kresl.add(section)
for line in lines:
    if line.startswith("["):
        section = line
    elif line.startswith("Enabled=") and section in kresl:
        line = "Enabled=%d" % (family.get(section) == sys.argv[2])
    print(line)
EOP
}

# run DIR FAMILY IN OUT SETTINGS [EFFECT_ARGS]: one Audacity run applies
# Kresl5 (FAMILY) to IN and exports OUT; SETTINGS is the effect's
# CurrentSettings line. Fails only when Audacity fails.
run() {
  local dir="$1" family="$2" in="$3" out="$4" parameters="$5" args="${6:-}" key
  config "$dir"
  only "$family" "$dir/home/.config/audacity/pluginregistry.cfg"
  key=$(printf 'Effect_%s_oakenpress_Kresl5' "$family" | base64 -w0 | sed 's/=/\\=/g')
  cat >"$dir/home/.config/audacity/pluginsettings.cfg" <<EOC
pluginsettingsversion=1.0
[pluginsettings]
[pluginsettings/base64\\:$key/private/FactoryDefaults]
Parameters=$(parameters "${defaults[@]}")
Initialized=1
[pluginsettings/base64\\:$key/private/CurrentSettings]
Parameters=$parameters
EOC
  # A VST 2.4 effect's settings are read only with the library's id and
  # version beside them, and from its chunk (the six values as
  # little-endian 32-bit floats), which Audacity saves for it.
  [ "$family" = LV2 ] ||
    printf 'UniqueID=%d\nVersion=1\nElements=6\nChunk=%s\n' "$vst_id" "$(chunk $parameters)" \
      >>"$dir/home/.config/audacity/pluginsettings.cfg"
  rm -f "$out"
  start "$dir" LD_PRELOAD="$fixed_rand" KRESL5_RAND="$rand_values"
  local status=0
  # A command sent before the project window is up is lost.
  wait_for "$audacity_pid" 300 test -p "${pipes[0]}" || status=1
  [ "$status" -ne 0 ] || wait_for "$audacity_pid" 300 project_window || status=1
  sleep 1
  if [ "$status" -eq 0 ]; then
    timeout 120 python3 "$here/audacity_script.py" "Import2: Filename=\"$in\"" "SelectAll:" \
      "Kresl5:$args" 'SetPreference: Name="/FileFormats/ExportFormat_SF1_Type/WAV_10000" Value=6' \
      "Export2: Filename=\"$out\" NumChannels=2" >"$dir/script.log" 2>&1 || status=1
    [ -s "$out" ] || status=1
  fi
  stop_pid "$audacity_pid"
  if [ "$status" -ne 0 ]; then
    echo "$check: $(basename "$dir"): Audacity did not apply the effect and export:" >&2
    tail -n 5 "$dir/script.log" "$dir/audacity.log" >&2 2>/dev/null || true
    for log in script audacity; do
      [ -e "$dir/$log.log" ] && mv "$dir/$log.log" "$dir/$log.failed$host_retried.log"
    done
  fi
  return "$status"
}

# The VST 2.4 library's id, as the test host reads it.
vst_id=$(("0x$("$build/tools/testhost/kresl5-host" "$build/vst/Kresl5.so" | sed -n 's/^ *uniqueID .*(0x\([0-9A-Fa-f]*\))$/\1/p')"))
# chunk NAME="V"...: the VST 2.4 build's chunk for these values, in base64.
chunk() {
  python3 -c 'import base64, struct, sys
print(base64.b64encode(struct.pack("<6f", *(float(a.split("=")[1].strip("\"")) for a in sys.argv[1:]))).decode())' "$@"
}
# Audacity's names for the six controls, in order, and a settings line.
names=(Kresl Trim Square Bright Bassis Output)
read -ra defaults <<<"${setting[defaults]}"
parameters() {
  local i line=""
  for ((i = 0; i < 6; i++)); do line+="${line:+ }${names[i]}=\"${*:i+1:1}\""; done
  echo "$line"
}

fail=0
compare() { # NAME OUT IN V1..V6
  local name="$1" out="$2" in="$3"
  shift 3
  reference "$in" "${out%.wav}.ref.wav" "$@"
  if "$sound" same "$out" "${out%.wav}.ref.wav" >/dev/null 2>"${out%.wav}.compare.log"; then
    echo "$check: $name: the export is the renderer's output"
  else
    cat "${out%.wav}.compare.log" >&2
    echo "$check: $name: the export differs from the renderer's output (files in $(dirname "$out"))" >&2
    fail=1
  fi
}

for family in LV2 VST; do
  for rate in 44100 48000; do
    for s in "${settings[@]}"; do
      dir="$work/$family-$rate-$s"
      mkdir -p "$dir"
      read -ra v <<<"${setting[$s]}"
      "$sound" signal "$dir/in.wav" "$rate" $((rate + 333))
      host_retry "$family at $rate Hz, $s" run "$dir" "$family" "$dir/in.wav" "$dir/out.wav" "$(parameters "${v[@]}")"
      compare "$family at $rate Hz, $s" "$dir/out.wav" "$dir/in.wav" "${v[@]}"
    done
  done
done
# A factory preset of the LV2 build, chosen from Audacity's list for the
# effect (the settings start at the defaults).
preset="Broken Radio"
read -ra v < <("$kresl5" preset list |
  sed -n "s/^ *name=\"$preset\" kresl=\([^ ]*\) trim=\([^ ]*\) square=\([^ ]*\) bright=\([^ ]*\) bassis=\([^ ]*\) output=\([^ ]*\)\$/\1 \2 \3 \4 \5 \6/p")
[ ${#v[@]} -eq 6 ] || { echo "$check: the renderer lists no preset $preset" >&2; exit 2; }
dir="$work/LV2-48000-preset"
mkdir -p "$dir"
"$sound" signal "$dir/in.wav" 48000 48333
host_retry "LV2 at 48000 Hz, factory preset" run "$dir" LV2 "$dir/in.wav" "$dir/out.wav" \
  "$(parameters "${defaults[@]}")" " Use_Preset=\"Factory Preset:$preset\""
compare "LV2 at 48000 Hz, the factory preset $preset" "$dir/out.wav" "$dir/in.wav" "${v[@]}"

echo "$check: $host_runs runs, $host_retried run again after a host failure"
exit "$fail"
