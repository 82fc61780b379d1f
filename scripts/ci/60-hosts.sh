#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Real hosts: Ardour 7, headless, loads each Linux plug-in (the LV2 bundle,
# the VST 2.4 library and, once built, the VST 3 bundle), inserts it on a
# stereo track, sets its controls, exports, saves and reloads the session and
# exports again; both exports must be the engine's output to the bit. For the
# LV2 bundle Ardour must also list the factory presets, and applying each must
# set its values. The harness runs a host step again only when the host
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
# Debian's other plug-in packages, where installed (scripts/setup.sh hosts):
# Ardour lists their LV2 plug-ins beside the VST 2.4 and VST 3 builds. (Run
# in the same session, on a track of their own that plays the generator, they
# now and then reach the first block of the Kresl5 track's first export,
# with DPF's 3BandEQ among them: KRESL5_OTHERS="URI..." shows it.)
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' dpf-plugins-vst dpf-plugins-lv2 mda-lv2 calf-plugins \
  2>/dev/null | awk '$1 == "ii" { printf "%s%s", sep, $2; sep = " " }')
echo "60-hosts: other plug-in packages installed: ${installed:-none}"
for c in "${cases[@]}"; do
  read -r format plugin <<<"$c"
  presets=""
  [ "$format" = lv2 ] && presets="$b/hosts/factory-presets.txt"
  bash tests/hosts/ardour_roundtrip.sh "$format" "$plugin" "$b" "$b/hosts/$format" $presets
done
echo "60-hosts: Ardour round trips passed for ${#cases[@]} formats"
