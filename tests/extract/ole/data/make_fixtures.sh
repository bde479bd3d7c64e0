#!/bin/sh
# Regenerates the Word, Excel and PowerPoint fixtures of the OLE reader tests with python3-docx,
# python3-openpyxl and LibreOffice. The numbers are made up: 900101-1234568 passes the resident
# number check digit, nothing else about it is real. The HWP samples are copied, see LICENSE.hwp5.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import sys
from docx import Document
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from openpyxl import Workbook

work = sys.argv[1]

doc = Document()
doc.add_paragraph("주민등록번호 900101-1234568 확인 문서")
table = doc.add_table(rows=1, cols=2)
table.cell(0, 0).text = "성명"
table.cell(0, 1).text = "똠방각하"
para = doc.add_paragraph("연결: ")
rel = doc.part.relate_to("http://example.com/", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink", is_external=True)
link = OxmlElement("w:hyperlink")
link.set(qn("r:id"), rel)
run = OxmlElement("w:r")
text = OxmlElement("w:t")
text.text = "예시 누리집"
run.append(text)
link.append(run)
para._p.append(link)
doc.add_paragraph("English line, café.")
doc.save(f"{work}/sample.docx")

book = Workbook()
sheet = book.active
sheet.title = "명단"
sheet.append(["한글 셀", 9001011234568, 3.25])
sheet.append(["둘째 줄", -42, "=\"합친 \"&\"글자\""])
more = book.create_sheet("긴목록")
# Enough distinct strings that the shared-string table spills into CONTINUE records.
for i in range(600):
    more.append([f"가나다라마바사아자차카타파하 {i:04d} 번째 행의 긴 한글 문자열"])
book.save(f"{work}/sample.xlsx")
PY

cat > "$work/sample.fodp" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
  xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
  xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
  office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body>
  <office:presentation>
   <draw:page draw:name="첫장">
    <draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm">
     <draw:text-box><text:p>발표 제목 슬라이드</text:p></draw:text-box>
    </draw:frame>
    <draw:frame svg:x="2cm" svg:y="6cm" svg:width="20cm" svg:height="6cm">
     <draw:text-box><text:p>담당 번호 900101-1234568</text:p><text:p>Second paragraph</text:p></draw:text-box>
    </draw:frame>
    <presentation:notes>
     <draw:frame svg:x="2cm" svg:y="14cm" svg:width="17cm" svg:height="10cm" presentation:class="notes">
      <draw:text-box><text:p>발표자 메모</text:p></draw:text-box>
     </draw:frame>
    </presentation:notes>
   </draw:page>
  </office:presentation>
 </office:body>
</office:document>
XML

profile="file://$work/profile"
for pair in docx:doc xlsx:xls fodp:ppt; do
    soffice -env:UserInstallation="$profile" --headless --convert-to "${pair#*:}" \
        --outdir "$work" "$work/sample.${pair%%:*}" >/dev/null 2>&1
    cp "$work/sample.${pair#*:}" "$here/"
done

# The presentation's summary stream holds a 440 KB preview picture: copy the file without it.
/usr/bin/python3 - "$work/sample.ppt" "$here/sample.ppt" <<'PY'
import sys
import gi
gi.require_version("Gsf", "1")
from gi.repository import Gsf

def copy(infile, outfile):
    for i in range(infile.num_children()):
        name = infile.name_by_index(i)
        child = infile.child_by_index(i)
        if name == "\x05SummaryInformation":
            continue
        if isinstance(child, Gsf.Infile) and child.num_children() >= 0:
            sub = outfile.new_child(name, True)
            copy(child, sub)
            sub.close()
        else:
            out = outfile.new_child(name, False)
            size = child.props.size
            out.write(bytes(child.read(size)) if size else b"")
            out.close()

Gsf.init()
source = Gsf.InfileMSOle.new(Gsf.InputStdio.new(sys.argv[1]))
sink = Gsf.OutputStdio.new(sys.argv[2])
target = Gsf.OutfileMSOle.new(sink)
copy(source, target)
target.close()
PY

fixtures=/work/shared/fixtures/hwp5
for name in hello_world.hwp draw_text.hwp group_with_draw_text.hwp; do
    cp "$fixtures/$name" "$here/$name"
done
cp "$fixtures/LICENSE" "$here/LICENSE.hwp5"
chmod 644 "$here"/*.doc "$here"/*.xls "$here"/*.ppt "$here"/*.hwp "$here"/LICENSE.hwp5
