#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The thread tests (parameter traffic from host threads while the audio thread
# processes, through the VST library and the Audio Unit module) built under
# ThreadSanitizer, which must report nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset tsan
cmake --build --preset tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan --no-tests=error
