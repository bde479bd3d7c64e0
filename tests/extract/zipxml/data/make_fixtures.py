"""Sample documents for the ZIP-and-XML reader tests.

Every number in them is generated: a resident registration number whose check digit is right and a
card number that passes the Luhn check, so no real person's data is involved.
"""
import re
import sys
import zipfile

import docx
import openpyxl
from docx.oxml import parse_xml
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment

SENTENCE = "한글 문장이 그대로 나와야 합니다 똠방각하"


def resident_number(front, back6):
    digits = [int(c) for c in front + back6]
    weights = [2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5]
    check = (11 - sum(d * w for d, w in zip(digits, weights)) % 11) % 10
    return f"{front}-{back6}{check}"


def luhn_number(body):
    total = 0
    for i, c in enumerate(reversed(body)):
        d = int(c)
        if i % 2 == 0:
            d *= 2
            d -= 9 if d > 9 else 0
        total += d
    return body + str((10 - total % 10) % 10)


RESIDENT = resident_number("850315", "203417")
CARD = luhn_number("453201511283036")


def write_docx(path):
    document = docx.Document()
    document.add_paragraph(SENTENCE)
    document.add_paragraph(f"주민등록번호 {RESIDENT}")
    table = document.add_table(rows=1, cols=2)
    table.rows[0].cells[0].text = "카드"
    table.rows[0].cells[1].text = CARD
    document.sections[0].header.paragraphs[0].text = "머리글 문구"
    document.save(path)


def write_xlsx(path):
    book = openpyxl.Workbook()
    first = book.active
    first.title = "첫째"
    first["A1"] = SENTENCE
    first["B1"] = 9001011234567
    first["A2"] = RESIDENT
    second = book.create_sheet("둘째")
    second["A1"] = "둘째 시트"
    book.save(path)


def slide(index, body):
    notes = ""
    if index == 2:
        notes = ('<presentation:notes><draw:frame presentation:class="notes" svg:width="10cm" '
                 'svg:height="5cm" svg:x="1cm" svg:y="1cm"><draw:text-box><text:p>발표자 메모</text:p>'
                 '</draw:text-box></draw:frame></presentation:notes>')
    return (f'<draw:page draw:name="p{index}" draw:master-page-name="Default">'
            '<draw:frame svg:width="20cm" svg:height="3cm" svg:x="1cm" svg:y="1cm">'
            f'<draw:text-box><text:p>{body}</text:p></draw:text-box></draw:frame>{notes}</draw:page>')


def write_fodp(path):
    bodies = [f"슬라이드 {i}" for i in range(1, 13)]
    bodies[0] = SENTENCE
    bodies[11] = f"마지막 슬라이드 {RESIDENT}"
    pages = "".join(slide(i + 1, b) for i, b in enumerate(bodies))
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
                'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
                'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
                'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
                'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
                'office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">'
                '<office:master-styles><style:master-page style:name="Default"/></office:master-styles>'
                f'<office:body><office:presentation>{pages}</office:presentation></office:body>'
                '</office:document>\n')


HWPX_NS = ('xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" '
           'xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph"')


def hwpx_paragraph(inner):
    return f'<hp:p><hp:run>{inner}</hp:run></hp:p>'


def write_hwpx(path):
    sections = []
    for i in range(11):
        sections.append(hwpx_paragraph(f"<hp:t>구역 {i}</hp:t>"))
    sections[0] += hwpx_paragraph(f"<hp:t>{SENTENCE}</hp:t>")
    sections[0] += hwpx_paragraph("<hp:t>앞<hp:tab/>뒤<hp:lineBreak/>다음 줄</hp:t>")
    cells = "".join(f"<hp:tc><hp:subList>{hwpx_paragraph(f'<hp:t>{t}</hp:t>')}</hp:subList></hp:tc>"
                    for t in ("번호", RESIDENT))
    sections[10] += hwpx_paragraph(f"<hp:tbl><hp:tr>{cells}</hp:tr></hp:tbl>")
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/hwp+zip")
        z.writestr("META-INF/manifest.xml",
                   '<?xml version="1.0" encoding="UTF-8"?>'
                   '<odf:manifest xmlns:odf="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"/>')
        z.writestr("Contents/content.hpf", '<?xml version="1.0" encoding="UTF-8"?><opf:package '
                   'xmlns:opf="http://www.idpf.org/2007/opf/"/>')
        # Written out of order, so only a numeric sort puts section10 last.
        for i in [10] + list(range(10)):
            z.writestr(f"Contents/section{i}.xml",
                       f'<?xml version="1.0" encoding="UTF-8"?><hs:sec {HWPX_NS}>{sections[i]}</hs:sec>',
                       compress_type=zipfile.ZIP_DEFLATED)


# Numbers planted only in the places the body does not show: comments, charts, text boxes.
COMMENT_RESIDENT = resident_number("920107", "105823")
CHART_RESIDENT = resident_number("010203", "304561")
BOX_RESIDENT = resident_number("770922", "206114")
VML_CARD = luhn_number("540012345678901")


def write_comments_chart_xlsx(path):
    book = openpyxl.Workbook()
    first = book.active
    first.title = "메모"
    first["A1"] = "이름"
    first["A1"].comment = Comment(f"{SENTENCE} {COMMENT_RESIDENT}", "작성자")
    second = book.create_sheet("차트")
    second.append(["구분", "값"])
    second.append([CHART_RESIDENT, 9001011234567])
    second.append(["둘째 항목", 42])
    second["B3"].comment = Comment(f"둘째 시트 메모 {CARD}", "작성자")
    chart = BarChart()
    chart.title = "차트 제목 " + SENTENCE
    chart.add_data(Reference(second, min_col=2, min_row=1, max_row=3), titles_from_data=True)
    chart.set_categories(Reference(second, min_col=1, min_row=2, max_row=3))
    second.add_chart(chart, "D2")
    book.save(path)
    add_chart_caches(path, "xl/charts/chart1.xml", second)


def points(values, ns=""):
    pts = "".join(f'<{ns}pt idx="{i}"><{ns}v>{v}</{ns}v></{ns}pt>' for i, v in enumerate(values))
    return f'<{ns}ptCount val="{len(values)}"/>{pts}'


def add_chart_caches(path, member, sheet):
    """Adds the cached values Excel keeps beside each reference (openpyxl writes none)."""
    with zipfile.ZipFile(path) as z:
        parts = {i: z.read(i) for i in z.infolist()}
    for info in parts:
        if info.filename != member:
            continue
        xml = parts[info].decode("utf-8")
        series = sheet["B1"].value
        categories = [sheet["A2"].value, sheet["A3"].value]
        values = [sheet["B2"].value, sheet["B3"].value]
        xml = re.sub(r"<tx><strRef>(<f>[^<]*</f>)</strRef></tx>",
                     lambda m: f"<tx><strRef>{m.group(1)}<strCache>{points([series])}</strCache></strRef></tx>",
                     xml)
        xml = re.sub(r"<cat><numRef>(<f>[^<]*</f>)</numRef></cat>",
                     lambda m: f"<cat><strRef>{m.group(1)}<strCache>{points(categories)}</strCache></strRef></cat>",
                     xml)
        xml = re.sub(r"<val><numRef>(<f>[^<]*</f>)</numRef></val>",
                     lambda m: (f"<val><numRef>{m.group(1)}<numCache><formatCode>General</formatCode>"
                                f"{points(values)}</numCache></numRef></val>"),
                     xml)
        parts[info] = xml.encode("utf-8")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in parts.items():
            z.writestr(info, data)


W_NS = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
# A text box as Word writes it: a DrawingML shape for new readers, the same text again as a VML
# shape for old ones.
ALTERNATE_BOX = (
    f'<w:r {W_NS} xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
    'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
    'xmlns:v="urn:schemas-microsoft-com:vml">'
    '<mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wp:docPr id="1" name="상자"/>'
    '<a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">'
    '<wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>{text}</w:t></w:r></w:p></w:txbxContent></wps:txbx>'
    '</wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>'
    '<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>{text}</w:t></w:r></w:p>'
    '</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>')
# A text box of an older Word: VML only.
VML_BOX = (f'<w:r {W_NS} xmlns:v="urn:schemas-microsoft-com:vml"><w:pict><v:shape><v:textbox>'
           '<w:txbxContent><w:p><w:r><w:t>{text}</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape>'
           '</w:pict></w:r>')


def write_textbox_docx(path):
    document = docx.Document()
    document.add_paragraph("본문 첫 줄")
    anchor = document.add_paragraph("앞 1234")
    anchor._p.append(parse_xml(ALTERNATE_BOX.format(text=f"{SENTENCE} {BOX_RESIDENT}")))
    anchor.add_run("5678 뒤")
    old = document.add_paragraph("옛 상자:")
    old._p.append(parse_xml(VML_BOX.format(text=f"카드 {VML_CARD}")))
    document.save(path)


SLIDE_COMMENT_CARD = luhn_number("356600202036050")
SMARTART_RESIDENT = resident_number("031130", "404127")
A_NS = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'


def write_parts_pptx(path):
    """A bare presentation: one slide, its comments, a SmartArt diagram and a chart, nothing else."""
    slide = (f'<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" {A_NS}>'
             '<p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>슬라이드 본문</a:t></a:r></a:p></p:txBody>'
             '</p:sp></p:spTree></p:cSld></p:sld>')
    legacy = ('<p:cmLst xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">'
              '<p:cm authorId="0" dt="2024-01-02T03:04:05.000" idx="1"><p:pos x="10" y="10"/>'
              f'<p:text>카드 {SLIDE_COMMENT_CARD}</p:text></p:cm></p:cmLst>')
    modern = ('<p188:cmLst xmlns:p188="http://schemas.microsoft.com/office/powerpoint/2018/8/main" '
              f'{A_NS}><p188:cm id="{{4A1B}}" authorId="{{1}}"><p188:txBody><a:bodyPr/><a:p><a:r>'
              f'<a:t>{SENTENCE}</a:t></a:r></a:p></p188:txBody><p188:replyLst><p188:reply id="{{4A1C}}">'
              '<p188:txBody><a:bodyPr/><a:p><a:r><a:t>답글 확인</a:t></a:r></a:p></p188:txBody>'
              '</p188:reply></p188:replyLst></p188:cm></p188:cmLst>')
    data = ('<dgm:dataModel xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" '
            f'{A_NS}><dgm:ptLst><dgm:pt modelId="{{0}}" type="doc"><dgm:t><a:bodyPr/><a:p><a:r>'
            f'<a:t>조직도 {SMARTART_RESIDENT}</a:t></a:r></a:p></dgm:t></dgm:pt></dgm:ptLst></dgm:dataModel>')
    # The laid-out copy of the diagram; a reader that took both would count the number twice.
    drawing = ('<dsp:drawing xmlns:dsp="http://schemas.microsoft.com/office/drawing/2008/diagram" '
               f'{A_NS}><dsp:spTree><dsp:sp><dsp:txBody><a:p><a:r><a:t>조직도 {SMARTART_RESIDENT}</a:t>'
               '</a:r></a:p></dsp:txBody></dsp:sp></dsp:spTree></dsp:drawing>')
    chart = ('<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" '
             f'{A_NS}><c:chart><c:plotArea><c:barChart><c:ser><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f>'
             f'<c:strCache>{points(["계열"], "c:")}</c:strCache>'
             '</c:strRef></c:tx><c:val><c:numRef><c:f>Sheet1!$B$2</c:f><c:numCache>'
             '<c:formatCode>General</c:formatCode>'
             f'{points([9001011234567], "c:")}</c:numCache></c:numRef>'
             '</c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'content-types"/>')
        z.writestr("ppt/presentation.xml", '<p:presentation xmlns:p="http://schemas.openxmlformats.org/'
                   'presentationml/2006/main"/>')
        z.writestr("ppt/slides/slide1.xml", slide)
        z.writestr("ppt/comments/comment1.xml", legacy)
        z.writestr("ppt/comments/modernComment_100_4A1B.xml", modern)
        z.writestr("ppt/diagrams/data1.xml", data)
        z.writestr("ppt/diagrams/drawing1.xml", drawing)
        z.writestr("ppt/charts/chart1.xml", chart)


def main():
    out, work = sys.argv[1], sys.argv[2]
    write_docx(f"{out}/sample.docx")
    write_xlsx(f"{out}/sample.xlsx")
    write_fodp(f"{work}/sample.fodp")
    write_hwpx(f"{out}/sample.hwpx")
    write_comments_chart_xlsx(f"{out}/comments-chart.xlsx")
    write_textbox_docx(f"{out}/textbox.docx")
    write_parts_pptx(f"{out}/parts.pptx")
    print(RESIDENT, CARD, COMMENT_RESIDENT, CHART_RESIDENT, BOX_RESIDENT, VML_CARD, SLIDE_COMMENT_CARD,
          SMARTART_RESIDENT)


if __name__ == "__main__":
    main()
