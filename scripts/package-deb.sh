#!/usr/bin/env bash
# Builds the release tree and the Debian package of the client into build/package/, then checks the
# package with lintian (errors fail the run; warnings are shown).
#
#   scripts/package-deb.sh [BUILD_DIR]    (default build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# shellcheck source=scripts/lib/programs.sh
. scripts/lib/programs.sh
build=${1:-build/release}
out="$top/build/package"

scripts/install-deps.sh
# The changelog's date is the last commit's, so a package built again from the same tree is the same.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
cmake --preset release -B "$build" >/dev/null
# The programs and modules, the rendered icons and the compressed documents the package carries.
cmake --build "$build" --target "${VLT_PROGRAM_TARGETS[@]}" vlt_icons vlt_package_docs

mkdir -p "$out"
rm -f "$out"/veltrana_*.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out"
rm -rf "$out/_CPack_Packages"
debs=("$out"/veltrana_*.deb)
deb=${debs[0]}

lintian --fail-on error --info "$deb"
echo "$deb"
