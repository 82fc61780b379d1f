#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pictures script, from a clean build directory into a scratch directory:
# it must write every picture that it promises (drawing fails when a legend
# covers a trace or a level axis is not in dBFS), the README must show each
# picture with the render commands behind it, and those commands must run as
# written where `docs.sh --keep` left the test signals.
set -euo pipefail
cd "$(dirname "$0")/../.."
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
bash scripts/docs.sh --keep "$tmp/signals" "$tmp/docs" "$tmp/build"
fail=0
while IFS=$'\t' read -r picture command; do
  if [ ! -s "$tmp/docs/$picture" ]; then
    echo "40-docs: $picture was not written" >&2; fail=1
  fi
  if ! grep -qF "docs/$picture" README.md; then
    echo "40-docs: README.md does not show docs/$picture" >&2; fail=1
  fi
  if ! grep -qxF -- "$command" README.md; then
    echo "40-docs: README.md does not give the command: $command" >&2; fail=1
  fi
  if ! (cd "$tmp/signals" && PATH="$tmp/build/tools:$PATH" bash -c "$command" >/dev/null); then
    echo "40-docs: the command does not run where the signals are kept: $command" >&2; fail=1
  fi
done < <(/usr/bin/python3 scripts/docs_figures.py --list)
for control in kresl trim square bright bassis output; do
  [ -s "$tmp/docs/$control.png" ] || { echo "40-docs: no picture for $control" >&2; fail=1; }
done
# "Kresl" is the effect's main control: its picture shows it at several settings.
kresl_values="$(/usr/bin/python3 scripts/docs_figures.py --list |
  awk -F'\t' '$1 == "kresl.png"' | grep -oE -- '--kresl [0-9.]+' | sort -u | wc -l)"
if [ "$kresl_values" -lt 3 ]; then
  echo "40-docs: the Kresl picture shows $kresl_values setting(s), not several" >&2; fail=1
fi
[ "$fail" -eq 0 ] && echo "40-docs: every picture written, every command runs as written"
exit "$fail"
