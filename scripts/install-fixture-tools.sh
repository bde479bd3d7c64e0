#!/usr/bin/env bash
# Installs the Debian 12 writers that the fixture and benchmark-corpus generators use, and the
# check-digit library that made the tests' numbers. Neither the build nor the tests need them:
# generated fixtures and numbers are committed.
set -euo pipefail

packages=(
    python3-docx python3-openpyxl
    libreoffice-core-nogui libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
    imagemagick fonts-nanum
    gcab jlha-utils p7zip-full zip bzip2 libarchive-tools
    poppler-utils tesseract-ocr tesseract-ocr-kor tesseract-ocr-eng
    catdoc
    python3-stdnum
)

. "$(dirname "${BASH_SOURCE[0]}")/lib/install-packages.sh"
install_missing "${packages[@]}"
