#!/usr/bin/env bash
# Takes the screenshots of the result page, the wide view and the report's first page into
# docs/screenshots/. Plants made-up files in a scratch folder, with resident numbers whose check
# digit python-stdnum computes (checksum-valid, nobody's), scans them through the main window
# under Xvfb and renders the report PDF with pdftoppm.
#
#   scripts/screenshots.sh [BUILD_DIR]    (default build/ci; the tree must have built
#                                          ui_results_screenshots)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/ci}" && pwd)
program="$build/bin/ui_results_screenshots"
out="$top/docs/screenshots"
[ -x "$program" ] || { echo "missing $program: build the target ui_results_screenshots" >&2; exit 2; }
for tool in xvfb-run pdftoppm /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done

# python-stdnum and the rest come with the fixture tools.
"$top/scripts/install-fixture-tools.sh" >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
data="$scratch/data"
mkdir -p "$data/문서/2026" "$data/바탕화면"
mkdir -m 700 "$scratch/run"

/usr/bin/python3 - "$data" <<'PY'
import os, sys
from stdnum.kr import rrn

data = sys.argv[1]

def number(front, serial):
    # front = yymmdd, serial = six digits; the seventh digit is the check digit.
    body = front + serial
    return f"{front}-{serial}{rrn.calc_check_digit(body)}"

files = {
    "문서/2026/고객명단.csv": "이름,번호\n김가상," + number("900101", "123456") + "\n이가상," + number("851212", "234567") + "\n",
    "문서/계약서_스캔.txt": "계약자 주민등록번호 " + number("770505", "145678") + "\n",
    "바탕화면/임시_메모.txt": "메모: " + number("020304", "345678") + " 확인\n",
    "바탕화면/연락처.txt": "연락처 목록\n" + number("680909", "256789") + "\n" + number("680909", "256789") + "\n",
    "문서/회의록.txt": "개인정보 없음\n",
}
for name, text in files.items():
    with open(os.path.join(data, name), "wb") as f:
        f.write(text.encode("cp949"))
PY

mkdir -p "$out"
env HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run" VLT_DRIVE_ROOT="$scratch" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$program" "$data" "$scratch/shots"
cp "$scratch/shots/result-page.png" "$scratch/shots/result-page-kept.png" "$scratch/shots/wide-view.png" "$out/"
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$scratch/shots/report.pdf" "$out/report-page1"
ls -l "$out"
