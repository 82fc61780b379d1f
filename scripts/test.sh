#!/usr/bin/env bash
# Builds every deliverable and runs every test. Installs what is missing first.
# Each step is a script in scripts/ci/, run in the order of its name; run one
# alone with: bash scripts/ci/NAME.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh all
for step in scripts/ci/*.sh; do
  echo "=== ${step}"
  bash "$step"
done
echo "=== all test steps passed"
