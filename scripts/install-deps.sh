#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs to build, run and test. Safe to run again:
# only missing packages are installed.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libssl-dev libsqlite3-dev libexpected-dev libre2-dev
    libarchive-dev libgsf-1-dev zlib1g-dev libpugixml-dev libpoppler-cpp-dev
    libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-kor tesseract-ocr-eng
    libgtest-dev libgmock-dev
    clang-format-14 clang-tidy-14 python3 poppler-utils
    fonts-nanum
    xvfb xauth x11-utils
    librsvg2-bin lintian debootstrap
    ripgrep time mold
    libcurl4-openssl-dev libcpp-httplib-dev libsodium-dev libpq-dev postgresql
)

. "$(dirname "${BASH_SOURCE[0]}")/lib/install-packages.sh"
install_missing "${packages[@]}"
