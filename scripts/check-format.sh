#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format-14 makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || true)
[ -n "$files" ] || exit 0
# shellcheck disable=SC2086
if ! clang-format-14 --dry-run --Werror $files; then
    echo "Formatting differs: run clang-format-14 -i on the files above." >&2
    exit 1
fi
