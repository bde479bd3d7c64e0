"""Sample documents for the ZIP-and-XML reader tests.

Every number in them is generated: a resident registration number whose check digit is right and a
card number that passes the Luhn check, so no real person's data is involved.
"""
import sys
import zipfile

import docx
import openpyxl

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


def main():
    out, work = sys.argv[1], sys.argv[2]
    write_docx(f"{out}/sample.docx")
    write_xlsx(f"{out}/sample.xlsx")
    write_fodp(f"{work}/sample.fodp")
    write_hwpx(f"{out}/sample.hwpx")
    print(RESIDENT, CARD)


if __name__ == "__main__":
    main()
