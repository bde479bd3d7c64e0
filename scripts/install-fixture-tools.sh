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

. "$(dirname "${BASH_SOURCE[0]}")/lib/install-packages.sh"
install_missing "${packages[@]}"
