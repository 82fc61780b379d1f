#!/usr/bin/env bash
# The pictures script, from a clean build directory into a scratch directory:
# it must write every picture that it promises, and the README must show each
# picture with the render commands behind it.
set -euo pipefail
cd "$(dirname "$0")/../.."
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
bash scripts/docs.sh "$tmp/docs" "$tmp/build"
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
done < <(/usr/bin/python3 scripts/docs_figures.py --list)
for control in kresl trim square bright bassis output; do
  [ -s "$tmp/docs/$control.png" ] || { echo "40-docs: no picture for $control" >&2; fail=1; }
done
[ "$fail" -eq 0 ] && echo "40-docs: every picture written"
exit "$fail"
