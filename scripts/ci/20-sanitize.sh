#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, no recovery.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset sanitize
cmake --build --preset sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset sanitize
