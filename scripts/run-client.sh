#!/usr/bin/env bash
# Sets up and starts the stand-alone client: installs what is missing, builds, lays out an
# installation under the drive-root folder ($VLT_DRIVE_ROOT, default ~/.local/share/veltrana-drive)
# and starts it from there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# shellcheck source=lib/programs.sh
. scripts/lib/programs.sh

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target "${VLT_PROGRAM_TARGETS[@]}"

bin="$top/build/release/bin"
mapfile -t programs < <(vlt_program_args "$bin")
program_folder=$("$bin/vlt-provision" --edition 9 --data "$top/deploy" "${programs[@]}")
echo "Installed in $program_folder"
exec "$program_folder/veltrana" "$@"
