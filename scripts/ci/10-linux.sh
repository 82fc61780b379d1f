#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Linux build with warnings as errors, and all its tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release
cmake --build --preset release
ctest --preset release
