#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Qtractor (Debian package qtractor) meets a CLAP file first through its
# plug-in scanner, which loads the file through clap_entry, creates each
# plug-in of its factory, reads its ports and parameters and prints one line
# per plug-in. That line must name Kresl5 with two audio inputs and outputs,
# no note ports, six parameters and real-time processing.
# A scanner that crashes is run once more; a line that differs fails at once.
# Exit 77 (skipped) when Qtractor is not installed, except under CI, where
# scripts/setup.sh installs it.
# Usage: qtractor_scan.sh FILE.clap
set -euo pipefail
file=$(realpath "$1")
scanner=""
for candidate in /usr/lib/*/qtractor/qtractor_plugin_scan /usr/lib/qtractor/qtractor_plugin_scan; do
  [ -x "$candidate" ] && { scanner=$candidate; break; }
done
if [ -z "$scanner" ]; then
  echo "qtractor_scan: Qtractor's plug-in scanner is not installed (package qtractor)" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi

scan() { printf 'CLAP:%s\n' "$file" | QT_QPA_PLATFORM=offscreen timeout 60 "$scanner" 2>&1; }
status=0
out=$(scan) || status=$?
if [ "$status" -ge 128 ] || [ "$status" -eq 124 ]; then
  echo "qtractor_scan: the scanner stopped with status $status; running it once more" >&2
  status=0
  out=$(scan) || status=$?
fi
echo "$out"
[ "$status" -eq 0 ] || { echo "qtractor_scan: the scanner exited with status $status" >&2; exit 1; }
# TYPE|NAME|AUDIO IN:OUT|MIDI IN:OUT|CONTROLS IN:OUT|FLAGS|FILE|INDEX|ID
line=$(grep -E '^CLAP\|' <<<"$out" || true)
[ "$(grep -c . <<<"$line")" -eq 1 ] || { echo "qtractor_scan: expected one plug-in line" >&2; exit 1; }
IFS='|' read -r type name audio midi controls flags path index id <<<"$line"
fail=0
check() { [ "$2" = "$3" ] || { echo "qtractor_scan: $1 is '$2', not '$3'" >&2; fail=1; }; }
check name "$name" Kresl5
check "audio ports" "$audio" 2:2
check "note ports" "$midi" 0:0
check parameters "$controls" 6:0
check file "$path" "$file"
check index "$index" 0
case ",$flags," in *,RT,*) ;; *) echo "qtractor_scan: flags '$flags' lack RT" >&2; fail=1 ;; esac
[ -n "$id" ] || { echo "qtractor_scan: no id" >&2; fail=1; }
[ "$fail" -eq 0 ] && echo "qtractor_scan: Qtractor's scanner reads $name ($type, $audio audio, $controls parameters)"
exit "$fail"
