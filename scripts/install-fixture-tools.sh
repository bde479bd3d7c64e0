#!/usr/bin/env bash
# Installs the Debian 12 writers that the fixture and benchmark-corpus generators use. Neither
# the build nor the tests need them: generated fixtures are committed.
set -euo pipefail

packages=(
    python3-docx python3-openpyxl
    libreoffice-core-nogui libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
    imagemagick fonts-nanum
    gcab jlha-utils p7zip-full zip bzip2 libarchive-tools
    poppler-utils tesseract-ocr tesseract-ocr-kor tesseract-ocr-eng
    catdoc
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
