#!/usr/bin/python3
"""Writes the image and PDF fixtures of the media reader's tests into this folder.

Each image holds a Korean line and a made-up resident number with a valid check digit; the
second TIFF page holds a second number. Run from anywhere: python3 make_fixtures.py. Needs
ImageMagick, the NanumGothic font (fonts-nanum) and LibreOffice (headless).
"""

import os
import pathlib
import shutil
import subprocess
import tempfile
import zlib

HERE = pathlib.Path(__file__).resolve().parent
FONT = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"
WEIGHTS = [2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5]
KOREAN = "개인정보 점검 샘플"


def resident_number(first12):
    """A resident number whose last digit is the check digit of the first twelve."""
    digits = [int(c) for c in first12]
    check = (11 - sum(d * w for d, w in zip(digits, WEIGHTS)) % 11) % 10
    return f"{first12[:6]}-{first12[6:]}{check}"


IMAGE_NUMBER = resident_number("850315248217")
SECOND_PAGE_NUMBER = resident_number("920704163580")
PDF_NUMBER = resident_number("781122235049")
SCANNED_PDF_NUMBER = resident_number("010930412776")


def draw(path, number, *options):
    subprocess.run(["convert", "-size", "720x150", "xc:white", "-font", FONT, "-fill", "black",
                    "-pointsize", "34", "-annotate", "+24+56", KOREAN,
                    "-annotate", "+24+118", number, *options, str(path)], check=True)


def images():
    draw(HERE / "number.png", IMAGE_NUMBER, "-type", "Grayscale", "-depth", "8")
    draw(HERE / "number.gif", IMAGE_NUMBER, "-colors", "16")
    draw(HERE / "number.jpg", IMAGE_NUMBER, "-quality", "80")
    draw("BMP3:" + str(HERE / "number.bmp"), IMAGE_NUMBER, "-monochrome")
    draw("BMP3:" + str(HERE / "number-rle8.bmp"), IMAGE_NUMBER, "-colors", "16", "-type", "Palette",
         "-compress", "RLE")
    with tempfile.TemporaryDirectory() as tmp:
        first = pathlib.Path(tmp) / "p1.png"
        second = pathlib.Path(tmp) / "p2.png"
        draw(first, IMAGE_NUMBER)
        draw(second, SECOND_PAGE_NUMBER)
        subprocess.run(["convert", str(first), str(second), "-monochrome", "-compress", "Group4",
                        str(HERE / "two-pages.tif")], check=True)


def text_pdf():
    with tempfile.TemporaryDirectory() as tmp:
        source = pathlib.Path(tmp) / "text.txt"
        source.write_text(f"{KOREAN}: 한글 문장이 그대로 나와야 합니다.\n번호 {PDF_NUMBER}\n", encoding="utf-8")
        subprocess.run(["soffice", f"-env:UserInstallation=file://{tmp}/profile", "--headless",
                        "--convert-to", "pdf", "--outdir", tmp, str(source)],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.copy(pathlib.Path(tmp) / "text.pdf", HERE / "text.pdf")


def write_pdf(path, objects, trailer_extra=b""):
    """A PDF of the given object bodies (object 1 the catalogue), with its cross-reference table."""
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R " % (len(objects) + 1) + trailer_extra
    out += b">>\nstartxref\n%d\n%%%%EOF\n" % xref
    path.write_bytes(bytes(out))


def stream(dictionary, data):
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def scanned_pdf():
    """One A4 page holding only a picture of the text, as a scanner makes it."""
    with tempfile.TemporaryDirectory() as tmp:
        page = pathlib.Path(tmp) / "page.png"
        draw(page, SCANNED_PDF_NUMBER)
        grey = subprocess.run(["convert", str(page), "-depth", "8", "gray:-"], check=True,
                              stdout=subprocess.PIPE).stdout
    width, height = 720, 150
    picture = stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray"
                     b" /BitsPerComponent 8 /Filter /FlateDecode" % (width, height), zlib.compress(grey, 9))
    # Drawn at 150 dpi, near the top of the page.
    content = b"q 345.6 0 0 72 60 700 cm /Im0 Do Q"
    write_pdf(HERE / "scanned.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 4 0 R >> >>"
        b" /Contents 5 0 R >>",
        picture,
        stream(b"", content),
    ])


def locked_pdf():
    """A PDF under the standard security handler whose user password is not empty: its /U entry
    matches no password, so it cannot be opened without one."""
    write_pdf(HERE / "locked.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        stream(b"", b"BT /F1 24 Tf 72 720 Td (locked) Tj ET"),
        b"<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + b"5a" * 32 + b"> /U <" + b"a5" * 32 + b"> >>",
    ], b"/Encrypt 5 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>] ")


def numbers():
    (HERE / "numbers.txt").write_text(
        f"image {IMAGE_NUMBER}\nsecond-page {SECOND_PAGE_NUMBER}\npdf {PDF_NUMBER}\nscanned-pdf {SCANNED_PDF_NUMBER}\n")


if __name__ == "__main__":
    os.chdir(HERE)
    images()
    text_pdf()
    scanned_pdf()
    locked_pdf()
    numbers()
