#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The house style: every C and C++ file as the project's .clang-format lays it
# out, and every source file carrying its licence line.
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
if ! clang-format --dry-run --Werror "${sources[@]}" 2>/dev/null; then
  clang-format --dry-run "${sources[@]}" 2>&1 | grep -E '^[^ ].*: (warning|error):' | cut -d: -f1 | sort -u |
    sed 's/^/04-format: not formatted: /' >&2
  echo "04-format: run clang-format -i on the files above" >&2
  exit 1
fi
missing=$(git ls-files '*.cpp' '*.h' '*.c' '*.js' '*.css' '*.sh' '*.py' '*.cmake' '*.lua' 'CMakeLists.txt' '*/CMakeLists.txt' |
  grep -v -E '^(fuzz/corpus|fuzz/regressions|presets)/' | xargs grep -L 'SPDX-License-Identifier: MIT' || true)
if [ -n "$missing" ]; then
  echo "04-format: without the licence line (SPDX-License-Identifier: MIT):" >&2
  echo "$missing" | sed 's/^/  /' >&2
  exit 1
fi
echo "04-format: ${#sources[@]} C and C++ files formatted; every source file carries its licence line"
