#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every deliverable and runs every test. Installs what is missing first.
# Each step is a script in scripts/ci/, run in the order of its name; run one
# alone with: bash scripts/ci/NAME.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh all
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for step in scripts/ci/*.sh; do
  echo "=== ${step}"
  bash "$step" 2>&1 | tee -a "$log"
done
# Every step stops at its first failing test, so reaching here means all passed.
total=$(grep -oE 'tests failed out of [0-9]+' "$log" | awk '{ n += $5 } END { print n + 0 }')
# and the tests of Node's runner (the web page's)
total=$((total + $(grep -oE '^# pass [0-9]+' "$log" | awk '{ n += $3 } END { print n + 0 }')))
echo "=== all test steps passed"
echo "tests: ${total} passed, 0 failed"
