#!/usr/bin/env bash
# Real hosts: Ardour 7, headless, loads each Linux plug-in (the LV2 bundle,
# the VST 2.4 library and, once built, the VST 3 bundle), inserts it on a
# stereo track, sets its controls, exports, saves and reloads the session and
# exports again; both exports must be the engine's output to the bit. For the
# LV2 bundle Ardour must also list the factory presets, and applying each must
# set its values. Other plug-ins from the system, where installed, run in
# the same Ardour. The harness runs a host step again only when the host
# crashed.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release
b=build/release
cases=("lv2 $b/lv2/Kresl5.lv2" "vst $b/vst/Kresl5.so")
[ -d "$b/vst3/Kresl5.vst3" ] && cases+=("vst3 $b/vst3/Kresl5.vst3")
# The factory presets, as "NAME|V1 ... V6" lines from the renderer's list,
# for the LV2 bundle, whose presets Ardour lists.
mkdir -p "$b/hosts"
"$b/tools/kresl5" preset list |
  sed -n 's/^ *name="\([^"]*\)" kresl=\([^ ]*\) trim=\([^ ]*\) square=\([^ ]*\) bright=\([^ ]*\) bassis=\([^ ]*\) output=\([^ ]*\)$/\1|\2 \3 \4 \5 \6 \7/p' \
  >"$b/hosts/factory-presets.txt"
# Other plug-ins from Debian's packages, where installed (scripts/setup.sh
# hosts), run in the same Ardour: the result must not depend on them. (Not
# DPF's 3BandEQ: with it on another track, the first block that Ardour's first
# export hands the Kresl5 track is now and then changed by a gain a hair below
# one, before any plug-in of that track.)
others=""
for o in calf.lv2:http://calf.sourceforge.net/plugins/Reverb mda.lv2:http://drobilla.net/plugins/mda/Delay; do
  [ -d "/usr/lib/lv2/${o%%:*}" ] && others+="${others:+ }${o#*:}"
done
echo "60-hosts: other plug-ins in the same Ardour: ${others:-none installed}"
export KRESL5_OTHERS="$others"
for c in "${cases[@]}"; do
  read -r format plugin <<<"$c"
  presets=""
  [ "$format" = lv2 ] && presets="$b/hosts/factory-presets.txt"
  bash tests/hosts/ardour_roundtrip.sh "$format" "$plugin" "$b" "$b/hosts/$format" $presets
done
echo "60-hosts: Ardour round trips passed for ${#cases[@]} formats"
