#!/usr/bin/env bash
# Sets up and runs every check: packages, format, a build with warnings as errors and its tests,
# clang-tidy over that build's sources, the core libraries without Qt Widgets, and the tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# Each phase says when it starts, so that a slow one shows in the log.
phase() { echo "== $* (${SECONDS} s)"; }

scripts/install-deps.sh
scripts/check-format.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Tests never touch the real home: every folder the programs use points into a scratch area.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" VLT_DRIVE_ROOT="$scratch/drive/"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

phase "build (warnings as errors) and test"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

phase "clang-tidy on every source file of the ci build"
VLT_TIDY_ERRORS_ONLY=1 scripts/run-clang-tidy.sh build/ci

phase "libraries without Qt Widgets"
cmake --preset nogui >/dev/null
cmake --build --preset nogui -j "$jobs"

phase "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs"

phase "smoke: provision and start the stand-alone client under Xvfb"
scripts/smoke-client.sh "$top/build/ci/bin"
phase "end to end: a server-linked client against vlt-server under Xvfb"
scripts/e2e-server.sh "$top/build/ci/bin"
echo "All checks passed (${SECONDS} s)."
