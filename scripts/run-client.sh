#!/usr/bin/env bash
# Sets up and starts the stand-alone client: installs what is missing, builds, lays out an
# installation under the drive-root folder ($VLT_DRIVE_ROOT, default ~/.local/share/veltrana-drive)
# and starts it from there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target veltrana vlt-provision veltrana-scan kqFilterLink

bin="$top/build/release/bin"
program_folder=$("$bin/vlt-provision" --edition 9 --data "$top/deploy" \
    --program "$bin/veltrana" --program "$bin/veltrana-scan" --program "$bin/kqFilterLink" \
    --program "$bin/libvlt_filter.so" --program "$bin/libvlt_pdf.so" --program "$bin/libvlt_ocr.so")
echo "Installed in $program_folder"
exec "$program_folder/veltrana" "$@"
