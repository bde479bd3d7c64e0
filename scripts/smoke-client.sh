#!/usr/bin/env bash
# Provisions a stand-alone installation from the programs in $1, starts it under Xvfb, checks the
# start-up marks of its trace, starts a second instance (which must hand over and end) and stops
# the first one.
set -euo pipefail
bin=${1:?folder of the built programs}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'kill "$client" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

export VLT_DRIVE_ROOT="$work/drive/" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1

# shellcheck source=lib/programs.sh
. "$top/scripts/lib/programs.sh"
mapfile -t programs < <(vlt_program_args "$bin")
folder=$("$bin/vlt-provision" --edition 9 --data "$top/deploy" "${programs[@]}")
"$folder/veltrana" &
client=$!

trace="$VLT_DRIVE_ROOT/ProgramData/veltrana/Single/Log/Debug_Thread0.log"
for _ in $(seq 1 100); do
    grep -q '17-END' "$trace" 2>/dev/null && break
    sleep 0.2
done
marks=$(grep -o 'Init:  - .*' "$trace" | sed 's/^Init:  - //' | tr -d '\r' \
    | grep -x -E '1-START \(After SetAppDefaultValue\)|[0-9]+(-[0-9]+)?|SW List Call|17-END' | tr '\n' ' ')
# The main window's creation adds the pattern-selection marks 15-2 to 15-5 and its own 15-6 to 15-16.
expected='1-START (After SetAppDefaultValue) 2 5 6 7 8 9 10 11 11-1 12 13 14 15 15-2 15-3 15-4 15-5 15-6 15-7 15-8 15-9 15-10 15-11 15-12 15-13 15-14 15-15 15-16 16 SW List Call 17-END '
if [ "$marks" != "$expected" ]; then
    echo "smoke: unexpected start-up marks: $marks" >&2
    exit 1
fi

if ! xwininfo -root -tree | grep -q '"Veltrana - U"'; then
    echo "smoke: no main window captioned \"Veltrana - U\"" >&2
    exit 1
fi

if ! timeout 20 "$folder/veltrana"; then
    echo "smoke: the second start did not hand over and end" >&2
    exit 1
fi
if ! kill -0 "$client" 2>/dev/null; then
    echo "smoke: the first instance ended" >&2
    exit 1
fi
echo "smoke: stand-alone client started, traced its marks and kept a single instance"
