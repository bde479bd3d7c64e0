#!/bin/sh
# Writes workbooks whose text sits outside the cells too: a cell comment and a text box
# (notes.xls, BIFF8; LibreOffice headless converts a flat ODS written here), and an Excel 95
# workbook (notes95.xls, BIFF5: 8-bit CP949 labels and a comment in NOTE records), written here
# record by record because LibreOffice no longer saves that format. The resident numbers are
# made up with a valid check digit, the card number passes Luhn; nothing else about them is real.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/notes.fods" <<'PY'
import sys

WEIGHTS = [2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5]


def resident(first12):
    digits = [int(c) for c in first12]
    check = (11 - sum(d * w for d, w in zip(digits, WEIGHTS)) % 11) % 10
    return f"{first12[:6]}-{first12[6:]}{check}"


def luhn(first15):
    total = 0
    for i, c in enumerate(reversed(first15)):
        d = int(c) * (2 if i % 2 == 0 else 1)
        total += d - 9 if d > 9 else d
    return first15 + str((10 - total % 10) % 10)


comment = resident("880512112345")   # 880512-1123459
box = resident("930221254321")       # 930221-2543217
cell = resident("750830198765")      # 750830-1987652
card = luhn("940312345678901")       # 9403123456789019
doc = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
  xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
  xmlns:dc="http://purl.org/dc/elements/1.1/"
  office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body>
  <office:spreadsheet>
   <table:table table:name="명단">
    <table:shapes>
     <draw:frame draw:z-index="0" svg:width="8cm" svg:height="2cm" svg:x="4cm" svg:y="3cm">
      <draw:text-box><text:p>글상자 번호 {box}</text:p></draw:text-box>
     </draw:frame>
    </table:shapes>
    <table:table-row>
     <table:table-cell office:value-type="string"><text:p>셀 글자 {cell}</text:p>
      <office:annotation><dc:creator>검사</dc:creator><text:p>메모 번호 {comment}</text:p><text:p>카드 {card}</text:p></office:annotation>
     </table:table-cell>
    </table:table-row>
   </table:table>
  </office:spreadsheet>
 </office:body>
</office:document>
"""
open(sys.argv[1], "w", encoding="utf-8").write(doc)
PY

profile="file://$work/profile"
soffice -env:UserInstallation="$profile" --headless --convert-to xls --outdir "$work" "$work/notes.fods" >/dev/null 2>&1
cp "$work/notes.xls" "$here/notes.xls"
chmod 644 "$here/notes.xls"

/usr/bin/python3 - "$here/notes95.xls" <<'PY'
import struct
import sys

import gi

gi.require_version("Gsf", "1")
from gi.repository import Gsf  # noqa: E402


def record(kind, body):
    return struct.pack("<HH", kind, len(body)) + body


def label(row, col, text):
    data = text.encode("cp949")
    return record(0x0204, struct.pack("<HHHH", row, col, 15, len(data)) + data)


note = "메모 번호 880512-1123459".encode("cp949")   # made up, valid check digit
book = (record(0x0809, struct.pack("<HHHH", 0x0500, 0x0005, 0x096C, 0x07C9))
        + record(0x0042, struct.pack("<H", 949))
        + record(0x000A, b"")
        + record(0x0809, struct.pack("<HHHH", 0x0500, 0x0010, 0x096C, 0x07C9))
        + label(0, 0, "똠방각하 주민번호")
        + label(0, 1, "930221-2543217")
        + record(0x0203, struct.pack("<HHHd", 1, 0, 15, 7508301987652.0))
        + record(0x001C, struct.pack("<HHH", 0, 0, len(note)) + note[:8])
        + record(0x001C, struct.pack("<HHH", 0xFFFF, 0, len(note) - 8) + note[8:])
        + record(0x000A, b""))

Gsf.init()
out = Gsf.OutfileMSOle.new(Gsf.OutputStdio.new(sys.argv[1]))
stream = out.new_child("Book", False)
stream.write(book)
stream.close()
out.close()
PY
chmod 644 "$here/notes95.xls"
