#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A shipped LV2 bundle as hosts meet it, against the bundle of the build it
# was made from:
#  - it holds the same files, its data files with the same bytes (the
#    libraries may be stripped);
#  - lv2_validate finds no error in its data;
#  - lilv, with nothing but this bundle on LV2_PATH, loads it without an
#    error and lists the same presets, by name, as the build's bundle;
#  - lilv instantiates the plug-in and runs audio through it (lv2bench).
# Usage: lv2_bundles.sh NAME BUNDLE [BUILD_BUNDLE]
#   NAME          the download or install, for the messages
#   BUNDLE        the shipped Kresl5.lv2 folder
#   BUILD_BUNDLE  the build's (default build/release/lv2/Kresl5.lv2)
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
name="$1" bundle="$(realpath "$2")" built="$(realpath "${3:-$repo/build/release/lv2/Kresl5.lv2}")"
fail() { echo "lv2_bundles: $name: $*" >&2; exit 1; }
[ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle"

diff -u <(cd "$built" && find . -type f | sort) <(cd "$bundle" && find . -type f | sort) ||
  fail "holds other files than the build's bundle"
while IFS= read -r f; do
  # The libraries (the plug-in's and its window's) may be stripped.
  case "$f" in *.so) continue ;; esac
  cmp -s "$built/$f" "$bundle/$f" || fail "$f differs from the build's"
done < <(cd "$built" && find . -type f)

report="$(lv2_validate "$bundle"/*.ttl 2>&1)" || fail "lv2_validate failed: $report"
grep -q '^Found 0 errors' <<<"$report" || { echo "$report" >&2; fail "lv2_validate reports errors"; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
presets() { # LV2_PATH: the preset names that lilv lists, sorted, and its complaints in $scratch/errors
  LV2_PATH="$1" lv2info urn:oakenpress:kresl5 2>"$scratch/errors" |
    awk '/^\tPresets:/ { on = 1; next } on && /^[ \t]*$/ { exit } on { sub(/^[ \t]+/, ""); print }' | sort
}
mkdir "$scratch/built" "$scratch/shipped"
ln -s "$built" "$scratch/built/Kresl5.lv2"
ln -s "$bundle" "$scratch/shipped/Kresl5.lv2"
presets "$scratch/built" >"$scratch/built.presets"
presets "$scratch/shipped" >"$scratch/shipped.presets"
if grep -i 'error\|fail' "$scratch/errors"; then fail "lilv reports errors loading it"; fi
[ -s "$scratch/built.presets" ] || fail "lilv lists no preset of the build's bundle"
diff -u "$scratch/built.presets" "$scratch/shipped.presets" || fail "lilv lists other presets than the build's"
LV2_PATH="$scratch/shipped" lv2bench -b 256 -n 8192 urn:oakenpress:kresl5 >"$scratch/bench" 2>"$scratch/errors" ||
  fail "lilv cannot run it: $(cat "$scratch/errors")"
grep -q 'urn:oakenpress:kresl5' "$scratch/bench" && [ ! -s "$scratch/errors" ] ||
  fail "lilv did not run it: $(cat "$scratch/bench" "$scratch/errors")"
echo "lv2_bundles: $name: the build's files, valid, $(wc -l <"$scratch/shipped.presets") presets, loaded and run by lilv"
