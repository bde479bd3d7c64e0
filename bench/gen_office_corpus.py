#!/usr/bin/python3
"""Generates the mixed "office PC" benchmark corpus and its manifest.

    gen_office_corpus.py --out DIR [--small] [--seed S] [--text-mb M] [--progress]

Writes DIR/corpus/ and DIR/manifest.jsonl. The corpus mixes what an office PC holds: plain text
and CSV (UTF-8, CP949, UTF-16), DOCX, XLSX, PPTX, ODT, ODS, ODP, DOC, XLS, PPT, text PDFs and a few
image-only PDFs, HWPX, HWP 5 (public samples without numbers), PNG/JPG/GIF/BMP/TIFF images of
clean text lines, and ZIP, 7z, TAR, TAR.GZ, BZ2, CAB and LZH archives of one to four such
documents, some nested two, three and four deep, a few truncated or damaged files and
password-protected archives. The planted numbers and their expected outcomes come from gen_text_corpus.py (the same
cases) and vltrules.py (the same rules); every number is synthesised.

Writers: python3-docx, python3-openpyxl, LibreOffice (headless, in batches, with a private
profile) for PPTX/ODT/ODS/ODP/DOC/XLS/PPT/PDF, ImageMagick with NanumGothic for images, zipfile for
ZIP and HWPX, tarfile and bz2, 7z, gcab and jlha. Run it under `nice -n 19`: LibreOffice and
ImageMagick are CPU-heavy.

Manifest lines (JSON):
    {"type": "corpus", ...}                                                  once, first
    {"type": "file", "file", "format", "class", "size", "state", "planted", "members"}
    {"type": "value", "file", "member", "format", "container", "key", "value", "expected",
     "reason", "readable", "why", "ocr", ["line", "offset"]}
"file" is the top-level file relative to DIR/corpus; "member" the path inside it through every
nesting level ("outer.7z/inner/명단.docx"), null for a value in the file itself; "format" is the
format of the innermost file holding the value; "container" the archive formats around it.
"class": document (text-bearing), image (needs OCR), scanned (image-only PDF) or archive.
"readable": false marks values no reader can reach (password, truncation, damage, nesting deeper
than three archives): they are left out of recall, and finding them is not a false detection.
"line"/"offset" only for top-level text and CSV files, as in the plain-text corpus.
"""

import argparse
import bz2
import collections
import datetime
import io
import itertools
import json
import os
import random
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_text_corpus as gtc  # noqa: E402
import vltrules  # noqa: E402

FONT = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"
HWP5_SAMPLES = "/work/shared/fixtures/hwp5"

# format -> (class, extension)
FORMATS = {
    "txt": ("document", ".txt"), "csv": ("document", ".csv"),
    "docx": ("document", ".docx"), "xlsx": ("document", ".xlsx"), "pptx": ("document", ".pptx"),
    "odt": ("document", ".odt"), "ods": ("document", ".ods"), "odp": ("document", ".odp"),
    "doc": ("document", ".doc"), "xls": ("document", ".xls"), "ppt": ("document", ".ppt"),
    "pdf": ("document", ".pdf"), "hwpx": ("document", ".hwpx"), "hwp": ("document", ".hwp"),
    "pdf-image": ("scanned", ".pdf"),
    "png": ("image", ".png"), "jpg": ("image", ".jpg"), "gif": ("image", ".gif"),
    "bmp": ("image", ".bmp"), "tiff": ("image", ".tif"),
    "zip": ("archive", ".zip"), "7z": ("archive", ".7z"), "tar": ("archive", ".tar"),
    "tar.gz": ("archive", ".tar.gz"), "tar.bz2": ("archive", ".tar.bz2"), "bz2": ("archive", ".bz2"),
    "cab": ("archive", ".cab"), "lzh": ("archive", ".lzh"),
}

# Documents per format: (top-level files, archive members), full corpus.
DOC_PLAN = {
    "txt": (400, 150), "csv": (90, 50), "docx": (110, 80), "xlsx": (80, 50), "pptx": (30, 5),
    "odt": (30, 5), "ods": (25, 0), "odp": (20, 0), "doc": (30, 5), "xls": (25, 5), "ppt": (20, 0),
    "pdf": (60, 25), "pdf-image": (8, 0), "hwpx": (45, 40), "hwp": (24, 4),
    "png": (45, 0), "jpg": (40, 0), "gif": (20, 0), "bmp": (20, 0), "tiff": (25, 0),
}
# Archives per kind, full corpus. "nested2"/"nested3": archives inside archives; "nested4" holds
# a fourth level that is beyond the nesting limit.
ARCHIVE_PLAN = {"zip": 50, "zip-cp949": 12, "7z": 20, "tar": 12, "tar.gz": 12, "tar.bz2": 7, "bz2": 7,
                "cab": 12, "lzh": 10, "nested2": 14, "nested3": 6, "nested4": 1}
# Damaged and locked files (same counts in --small): each holds planted values it cannot give.
DAMAGED = ["truncated-zip", "truncated-docx", "truncated-pdf", "truncated-xlsx", "truncated-png",
           "corrupt-7z", "zip-bad-member", "garbage-docx", "locked-zip", "locked-7z"]

SOFFICE_FROM = {"pptx": "fodp", "odp": "fodp", "ppt": "fodp", "odt": "docx", "doc": "docx", "pdf": "docx",
                "ods": "xlsx", "xls": "xlsx"}

MEMBER_WORDS = ["고객명단", "급여", "인사기록", "견적서", "회의록", "report", "list", "계약서", "data", "명세서"]


class Leaf:
    """One generated file with the values planted in it (possibly inside its members)."""

    def __init__(self, fmt, path, values, state="ok"):
        self.fmt = fmt
        self.path = path
        self.values = values        # dicts: key, value, expected, reason, [line, offset], member, ...
        self.state = state
        self.members = []           # member paths (archives)


def plant_entry(case, value, form, **extra):
    _, key, expected, reason, _ = case
    return {"key": key, "form": form, "value": value, "expected": expected, "reason": reason, **extra}


class Cycles:
    """One round-robin case cycle per format, so each format gets every case in turn."""

    def __init__(self, rng):
        self.rng = rng
        self.by_fmt = {}

    def next(self, fmt):
        if fmt not in self.by_fmt:
            self.by_fmt[fmt] = gtc.CaseCycle(random.Random(self.rng.random()))
        return self.by_fmt[fmt].next()


# ---------------------------------------------------------------------------------------------
# Document bodies


def short_filler(rng, pool, words):
    return " ".join(pool.lines[rng.randrange(len(pool.lines))].split()[:words]).rstrip(".") + "."


def planted_paragraph(rng, cycle_next):
    """(before, value, after, entry): a label, the value and a short ending, short enough that no
    layout ever wraps the line inside the value."""
    case = cycle_next()
    # Every written form of the key, drawn per value (a document holds few values of one key).
    form = rng.choice(gtc.KEY_FORMS[case[1]])
    value = gtc.make_value(rng, case, form)
    before, value, after = gtc.plant_text(rng, case[1], value)
    before = before.replace("\t", " ")   # a tab may render as nothing in an image
    if rng.random() < 0.3:
        before = gtc.korean_word(rng) + " " + before
    return before, value, after.rstrip(), plant_entry(case, value, form)


def body(rng, pool, cycle_next, paragraphs, plants, filler_words=None):
    """A list of ("text", str) and ("plant", before, value, after, entry) items."""
    items = []
    for _ in range(paragraphs):
        if filler_words:
            items.append(("text", short_filler(rng, pool, filler_words)))
        else:
            items.append(("text", pool.lines[rng.randrange(len(pool.lines))]))
    for _ in range(plants):
        items.insert(rng.randrange(len(items) + 1), ("plant",) + planted_paragraph(rng, cycle_next))
    return items


def doc_shape(rng, big=1.0):
    paragraphs = int(min(600, max(8, rng.lognormvariate(3.6, 0.9) * big)))
    plants = 0 if rng.random() < 0.1 else rng.randint(1, 10)
    return paragraphs, plants


# ---------------------------------------------------------------------------------------------
# Writers


def write_text(rng, pool, cycles, fmt, path, target):
    if fmt == "csv":
        encoding = rng.choice(["utf-8", "utf-8", "cp949"])
    else:
        encoding = rng.choices([e[0] for e in gtc.ENCODINGS], [e[3] for e in gtc.ENCODINGS])[0]

    class OneFormat:
        def next(self):
            return cycles.next(fmt)

    text, _, entries = gtc.generate_text_file(rng, pool, OneFormat(), target, encoding, fmt == "csv")
    codec, bom = gtc.CODEC[encoding]
    with open(path, "wb") as f:
        f.write(bom + text.encode(codec))
    return [dict(e, encoding=encoding) for e in entries]


def write_docx(rng, items, path):
    import docx
    document = docx.Document()
    document.core_properties.author = gtc.ascii_word(rng)
    document.add_heading(gtc.korean_word(rng) + " " + gtc.korean_word(rng), level=1)
    table_rows = []
    entries = []
    for item in items:
        if item[0] == "text":
            document.add_paragraph(item[1])
            continue
        _, before, value, after, entry = item
        if rng.random() < 0.2:
            table_rows.append((before.strip(" :=\t()"), value))
            entries.append(dict(entry, where="table"))
            continue
        p = document.add_paragraph()
        # Label and value in separate runs, as word processors often store them.
        p.add_run(before)
        p.add_run(value + after)
        entries.append(entry)
    if table_rows:
        table = document.add_table(rows=len(table_rows), cols=2)
        for row, (label, value) in zip(table.rows, table_rows):
            row.cells[0].text = label
            row.cells[1].text = value
    document.save(path)
    return entries


def write_xlsx(rng, pool, cycle_next, path):
    import openpyxl
    book = openpyxl.Workbook()
    entries = []
    for s in range(rng.choice([1, 1, 2, 3])):
        sheet = book.active if s == 0 else book.create_sheet()
        sheet.title = f"{gtc.korean_word(rng)[:8]}{s + 1}"
        sheet.append(["이름", "번호", "비고", "금액"])
        rows = int(min(800, max(5, rng.lognormvariate(3.5, 1.0))))
        plant_rows = set(rng.sample(range(rows), min(rows, rng.randint(0, 6))))
        for r in range(rows):
            name = "".join(gtc.hangul_syllable(rng) for _ in range(3))
            if r in plant_rows:
                case = cycle_next()
                form = rng.choice(gtc.KEY_FORMS[case[1]])
                value = gtc.make_value(rng, case, form)
                sheet.append([name, value, gtc.korean_word(rng), rng.randint(0, 9999)])
                entries.append(plant_entry(case, value, form, where=f"sheet {s + 1}"))
            else:
                sheet.append([name, gtc.ascii_word(rng), short_filler(rng, pool, 4), rng.randint(0, 9999)])
    book.save(path)
    return entries


FODP_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
             'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
             'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
             'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
             'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
             'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
             'office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">'
             '<office:body><office:presentation>\n')


def write_fodp(rng, items, path):
    """A flat ODF presentation, six short paragraphs per slide, for LibreOffice to convert."""
    out = [FODP_HEAD]
    entries = []
    for n in range(0, len(items), 6):
        out.append(f'<draw:page draw:name="p{n // 6 + 1}"><draw:frame svg:x="1cm" svg:y="1cm" '
                   'svg:width="25cm" svg:height="17cm"><draw:text-box>')
        for item in items[n:n + 6]:
            if item[0] == "text":
                out.append(f"<text:p>{escape(item[1])}</text:p>")
            else:
                _, before, value, after, entry = item
                out.append(f"<text:p>{escape(before + value + after)}</text:p>")
                entries.append(dict(entry, where=f"slide {n // 6 + 1}"))
        out.append("</draw:text-box></draw:frame></draw:page>\n")
    out.append("</office:presentation></office:body></office:document>\n")
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(out))
    return entries


HWPX_NS = ('xmlns:ha="http://www.hancom.co.kr/hwpml/2011/app" '
           'xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph" '
           'xmlns:hs="http://www.hancom.co.kr/hwpml/2011/section" '
           'xmlns:hc="http://www.hancom.co.kr/hwpml/2011/core" '
           'xmlns:hh="http://www.hancom.co.kr/hwpml/2011/head" '
           'xmlns:hpf="http://www.hancom.co.kr/schema/2011/hpf" '
           'xmlns:opf="http://www.idpf.org/2007/opf/"')
XML_DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>'


def write_hwpx(rng, items, path):
    """The zip + XML word-processor package: mimetype first and stored, then the section text in
    hp:p / hp:run / hp:t; no preview text part, so every value is in the document once."""
    paras = []
    entries = []
    for i, item in enumerate(items):
        if item[0] == "text":
            runs = f'<hp:run charPrIDRef="0"><hp:t>{escape(item[1])}</hp:t></hp:run>'
        else:
            _, before, value, after, entry = item
            runs = (f'<hp:run charPrIDRef="0"><hp:t>{escape(before)}</hp:t></hp:run>'
                    f'<hp:run charPrIDRef="1"><hp:t>{escape(value + after)}</hp:t></hp:run>')
            entries.append(entry)
        paras.append(f'<hp:p id="{i + 1}" paraPrIDRef="0" styleIDRef="0" pageBreak="0" columnBreak="0" '
                     f'merged="0">{runs}</hp:p>')
    section = f'{XML_DECL}<hs:sec {HWPX_NS}>{"".join(paras)}</hs:sec>'
    header = f'{XML_DECL}<hh:head {HWPX_NS} version="1.4" secCnt="1"><hh:refList/></hh:head>'
    content = (f'{XML_DECL}<opf:package {HWPX_NS} version="" unique-identifier="" id=""><opf:metadata>'
               '<opf:language>ko</opf:language></opf:metadata><opf:manifest>'
               '<opf:item id="header" href="Contents/header.xml" media-type="application/xml"/>'
               '<opf:item id="section0" href="Contents/section0.xml" media-type="application/xml"/>'
               '</opf:manifest><opf:spine><opf:itemref idref="header" linear="yes"/>'
               '<opf:itemref idref="section0" linear="yes"/></opf:spine></opf:package>')
    container = (f'{XML_DECL}<ocf:container xmlns:ocf="urn:oasis:names:tc:opendocument:xmlns:container" '
                 'xmlns:hpf="http://www.hancom.co.kr/schema/2011/hpf"><ocf:rootfiles><ocf:rootfile '
                 'full-path="Contents/content.hpf" media-type="application/hwpml-package+xml"/>'
                 '</ocf:rootfiles></ocf:container>')
    version = (f'{XML_DECL}<hv:HCFVersion xmlns:hv="http://www.hancom.co.kr/hwpml/2011/version" '
               'tagetApplication="WORDPROCESSOR" major="5" minor="0" micro="5" buildNumber="0" os="1" '
               'xmlVersion="1.4"/>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype", (2024, 1, 1, 0, 0, 0)), "application/hwp+zip",
                   compress_type=zipfile.ZIP_STORED)
        for name, data in (("version.xml", version), ("Contents/header.xml", header),
                           ("Contents/section0.xml", section), ("Contents/content.hpf", content),
                           ("META-INF/container.xml", container),
                           ("META-INF/manifest.xml",
                            f'{XML_DECL}<odf:manifest xmlns:odf="urn:oasis:names:tc:opendocument:xmlns:'
                            'manifest:1.0"/>')):
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data, compress_type=zipfile.ZIP_DEFLATED)
    return entries


def image_lines(rng, pool, cycle_next, lines, plants):
    """Text lines for an image: short filler without digits, and label + value lines."""
    items = []
    for _ in range(lines):
        words = [w for w in short_filler(rng, pool, 5).split() if not any(c.isdigit() for c in w)]
        items.append(("text", " ".join(words) or gtc.korean_word(rng)))
    for _ in range(plants):
        items.insert(rng.randrange(len(items) + 1), ("plant",) + planted_paragraph(rng, cycle_next))
    return items


def draw_text_image(items, path, page=None):
    """Black NanumGothic text, 32 px, on white: what clean OCR input looks like."""
    texts = [it[1] if it[0] == "text" else it[1] + it[2] + it[3] for it in items]
    width = max(600, 60 + max(sum(34 if ord(c) > 0x2000 else 19 for c in t) for t in texts))
    height = 40 + 56 * len(texts)
    if page:
        width, height = max(width, page[0]), max(height, page[1])
    cmd = ["convert", "-size", f"{width}x{height}", "xc:white", "-font", FONT, "-pointsize", "32",
           "-fill", "black"]
    for i, t in enumerate(texts):
        cmd += ["-annotate", f"+30+{56 + 56 * i}", t]
    # 8 bits per sample, and a plain 24-bit BMP: what office programs and scanners write (a
    # 16-bit TIFF or a 32-bit bit-field BMP is not what a user's PC holds).
    cmd += ["-depth", "8"]
    if path.endswith(".jpg"):
        cmd += ["-quality", "92", "-type", "TrueColor"]
    elif path.endswith(".bmp"):
        cmd += ["-type", "TrueColor"]
    cmd.append("BMP3:" + path if path.endswith(".bmp") else path)
    subprocess.run(cmd, check=True)
    return width, height


def write_image_pdf(jpeg_path, size, path):
    """A one-page PDF whose only content is a JPEG (DCTDecode) at 150 dpi: no text layer."""
    with open(jpeg_path, "rb") as f:
        jpeg = f.read()
    w, h = size
    pw, ph = w * 72 / 150, h * 72 / 150
    content = f"q {pw:.2f} 0 0 {ph:.2f} 0 0 cm /Im0 Do Q".encode()
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {pw:.2f} {ph:.2f}] "
        "/Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>".encode(),
        f"<< /Type /XObject /Subtype /Image /Width {w} /Height {h} /ColorSpace /DeviceRGB "
        f"/BitsPerComponent 8 /Filter /DCTDecode /Length {len(jpeg)} >>\nstream\n".encode() + jpeg + b"\nendstream",
        f"<< /Length {len(content)} >>\nstream\n".encode() + content + b"\nendstream",
    ]
    out = io.BytesIO()
    out.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body_bytes in enumerate(objects):
        offsets.append(out.tell())
        out.write(f"{i + 1} 0 obj\n".encode() + body_bytes + b"\nendobj\n")
    xref = out.tell()
    out.write(f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode())
    for off in offsets:
        out.write(f"{off:010d} 00000 n \n".encode())
    out.write(f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode())
    with open(path, "wb") as f:
        f.write(out.getvalue())


def soffice_convert(batches, profile_root):
    """Runs [(sources, target format, output folder)] in batches of up to 40 files, two LibreOffice
    processes at a time, each with its own profile: it takes seconds to start, then converts
    quickly."""
    jobs = []
    for sources, target, outdir in batches:
        os.makedirs(outdir, exist_ok=True)
        for i in range(0, len(sources), 40):
            jobs.append((sources[i:i + 40], target, outdir))
    running = []
    for n, (sources, target, outdir) in enumerate(jobs):
        if len(running) == 2:
            running.pop(0).wait()
        profile = os.path.join(profile_root, f"profile{n % 2}")
        # The two slots alternate, so a profile is never used by two processes at once.
        running.append(subprocess.Popen(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                                         "--norestore", "--convert-to", target, "--outdir", outdir, *sources],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    for p in running:
        p.wait()


# ---------------------------------------------------------------------------------------------
# Archives


class RawNameZipInfo(zipfile.ZipInfo):
    """A member whose name is stored as given bytes without the UTF-8 flag, the way older
    Korean Windows tools write CP949 names."""

    raw_name = None

    def _encodeFilenameFlags(self):  # noqa: N802 (zipfile's own name)
        if self.raw_name is not None:
            return self.raw_name, self.flag_bits & ~0x800
        return super()._encodeFilenameFlags()


def member_name(rng, leaf, n, ascii_only=False):
    word = rng.choice(MEMBER_WORDS)
    if ascii_only and not word.isascii():
        word = gtc.ascii_word(rng)
    ext = os.path.basename(leaf.path).split(".", 1)[1] if "." in os.path.basename(leaf.path) else "bin"
    folder = "" if rng.random() < 0.6 else rng.choice(["docs/", "자료/", "backup/2023/"])
    if ascii_only and not folder.isascii():
        folder = "docs/"
    return f"{folder}{word}_{n:03d}.{ext}"


def build_archive(rng, kind, members, path, workdir):
    """Writes archive `path` of `kind` holding `members` [(name in archive, leaf)]."""
    if kind in ("zip", "zip-cp949"):
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for name, leaf in members:
                info = RawNameZipInfo(name, (2023, rng.randint(1, 12), rng.randint(1, 28), 9, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                if kind == "zip-cp949":
                    info.raw_name = name.encode("cp949")
                with open(leaf.path, "rb") as f:
                    z.writestr(info, f.read())
        return
    if kind in ("tar", "tar.gz", "tar.bz2"):
        mode = {"tar": "w", "tar.gz": "w:gz", "tar.bz2": "w:bz2"}[kind]
        with tarfile.open(path, mode, format=tarfile.PAX_FORMAT) as t:
            for name, leaf in members:
                t.add(leaf.path, arcname=name)
        return
    if kind == "bz2":
        (name, leaf), = members
        with open(leaf.path, "rb") as f, open(path, "wb") as out:
            out.write(bz2.compress(f.read()))
        return
    # The command-line writers take files from a folder laid out as the archive.
    stage = tempfile.mkdtemp(dir=workdir)
    for name, leaf in members:
        os.makedirs(os.path.join(stage, os.path.dirname(name)), exist_ok=True)
        shutil.copyfile(leaf.path, os.path.join(stage, name))
    names = [name for name, _ in members]
    if kind == "7z":
        subprocess.run(["7z", "a", "-bd", "-bso0", "-bsp0", os.path.abspath(path), *names], cwd=stage, check=True)
    elif kind == "cab":
        subprocess.run(["gcab", "-c", "-z", os.path.abspath(path), *names], cwd=stage, check=True)
    elif kind == "lzh":
        subprocess.run(["jlha", "aq", os.path.abspath(path), *names], cwd=stage, check=True,
                       stdout=subprocess.DEVNULL)
    else:
        raise ValueError(kind)
    shutil.rmtree(stage)


ARCHIVE_FORMAT = {"zip-cp949": "zip"}


MEMBER_NUMBERS = itertools.count(1)


def wrap(rng, kind, leaves, path, workdir, unreadable=None):
    """Builds an archive of `leaves` and returns its Leaf, carrying the members' values with
    their member paths and container chain."""
    ascii_only = kind in ("cab", "lzh")
    members = []
    used = set()
    for leaf in leaves:
        name = member_name(rng, leaf, next(MEMBER_NUMBERS), ascii_only)
        if kind == "bz2":
            name = os.path.basename(path)[:-4]
        while name in used:
            name = "x" + name
        used.add(name)
        members.append((name, leaf))
    build_archive(rng, kind, members, path, workdir)
    fmt = ARCHIVE_FORMAT.get(kind, kind)
    archive = Leaf(fmt, path, [])
    for name, leaf in members:
        archive.members.append(name)
        archive.members.extend(f"{name}/{m}" for m in leaf.members)
        for v in leaf.values:
            v = dict(v)
            v.setdefault("leaf_format", leaf.fmt)
            v["member"] = name if v.get("member") is None else f"{name}/{v['member']}"
            v["container"] = [fmt] + v.get("container", [])
            v.pop("line", None)
            v.pop("offset", None)
            if unreadable and v.get("readable", True):
                v["readable"], v["why"] = False, unreadable
            archive.values.append(v)
    return archive


def mark_unreadable(leaf, why):
    for v in leaf.values:
        if v.get("readable", True):
            v["readable"], v["why"] = False, why
    leaf.state = why


# ---------------------------------------------------------------------------------------------
# Generation


def scaled(n, scale, minimum=1):
    return 0 if n == 0 else max(minimum, round(n * scale))


def generate(args):
    rng = random.Random(args.seed)
    out = os.path.abspath(args.out)
    corpus = os.path.join(out, "corpus")
    if os.path.exists(corpus) and os.listdir(corpus):
        sys.exit(f"{corpus} is not empty; remove it first")
    os.makedirs(corpus, exist_ok=True)
    work = tempfile.mkdtemp(prefix="vlt-office-", dir=args.tmp)
    scale = 0.08 if args.small else 1.0
    text_mb = args.text_mb if args.text_mb is not None else (4 if args.small else 150)

    def log(msg):
        if args.progress:
            sys.stderr.write(f"[{datetime.datetime.now():%H:%M:%S}] {msg}\n")

    pool = gtc.FillerPool(rng, 3000)
    cycles = Cycles(rng)
    leaves = collections.defaultdict(list)   # fmt -> [Leaf]
    counter = collections.Counter()

    def new_path(fmt, ext=None):
        counter[fmt] += 1
        d = os.path.join(work, "leaf", fmt.replace(".", "_"))
        os.makedirs(d, exist_ok=True)
        return os.path.join(d, f"{fmt.replace('.', '_')}{counter[fmt]:05d}{ext or FORMATS[fmt][1]}")

    plan = {fmt: (scaled(top, scale), scaled(mem, scale)) for fmt, (top, mem) in DOC_PLAN.items()}

    # Plain text and CSV: the bulk of the bytes, sized log-normally like the plain-text corpus.
    n_text = sum(sum(plan[f]) for f in ("txt", "csv"))
    sizes = gtc.file_sizes(rng, n_text, int(text_mb * 1048576))
    log(f"text: {n_text} files, {text_mb} MB")
    for fmt in ("txt", "csv"):
        for _ in range(sum(plan[fmt])):
            path = new_path(fmt)
            leaves[fmt].append(Leaf(fmt, path, write_text(rng, pool, cycles, fmt, path, sizes.pop())))

    # Word-processor, spreadsheet and presentation sources; LibreOffice converts some of them.
    sources = collections.defaultdict(list)   # target fmt -> [(source path, entries)]
    for fmt in ("docx", "odt", "doc", "pdf", "hwpx", "xlsx", "ods", "xls", "pptx", "odp", "ppt"):
        count = sum(plan[fmt])
        log(f"{fmt}: {count} documents")
        for _ in range(count):
            source_fmt = SOFFICE_FROM.get(fmt, fmt)
            path = new_path(fmt, "." + source_fmt) if fmt in SOFFICE_FROM else new_path(fmt)
            next_case = (lambda f=fmt: cycles.next(f))
            if source_fmt == "xlsx":
                entries = write_xlsx(rng, pool, next_case, path)
            elif source_fmt == "fodp":
                paragraphs, plants = doc_shape(rng, 0.3)
                entries = write_fodp(rng, body(rng, pool, next_case, paragraphs, plants, filler_words=8), path)
            else:
                paragraphs, plants = doc_shape(rng)
                items = body(rng, pool, next_case, paragraphs, plants)
                entries = write_hwpx(rng, items, path) if fmt == "hwpx" else write_docx(rng, items, path)
            if fmt in SOFFICE_FROM:
                sources[fmt].append((path, entries))
            else:
                leaves[fmt].append(Leaf(fmt, path, entries))
    log("LibreOffice: " + ", ".join(f"{len(items)} to {fmt}" for fmt, items in sources.items()))
    soffice_convert([([p for p, _ in items], fmt, os.path.join(work, "converted", fmt))
                     for fmt, items in sources.items()], work)
    for fmt, items in sources.items():
        outdir = os.path.join(work, "converted", fmt)
        for src, entries in items:
            converted = os.path.join(outdir, os.path.splitext(os.path.basename(src))[0] + "." + fmt)
            if not os.path.exists(converted):
                sys.stderr.write(f"warning: LibreOffice did not convert {src} to {fmt}; left out\n")
                continue
            leaves[fmt].append(Leaf(fmt, converted, entries))

    # HWP 5: public samples without numbers (no writer exists); they count for speed and must
    # give no detection.
    samples = sorted(os.path.join(HWP5_SAMPLES, n) for n in os.listdir(HWP5_SAMPLES)
                     if n.endswith(".hwp")) if os.path.isdir(HWP5_SAMPLES) else []
    if samples:
        for i in range(sum(plan["hwp"])):
            path = new_path("hwp")
            shutil.copyfile(samples[i % len(samples)], path)
            leaves["hwp"].append(Leaf("hwp", path, []))
    else:
        sys.stderr.write(f"warning: no HWP 5 samples in {HWP5_SAMPLES}; HWP left out\n")

    # Images: clean text lines; the same formats from one drawing each.
    for fmt in ("png", "jpg", "gif", "bmp", "tiff"):
        log(f"{fmt}: {plan[fmt][0]} images")
        for _ in range(plan[fmt][0]):
            items = image_lines(rng, pool, lambda f=fmt: cycles.next(f), rng.randint(1, 4), rng.randint(1, 5))
            path = new_path(fmt)
            draw_text_image(items, path)
            leaves[fmt].append(Leaf(fmt, path, [dict(it[4], ocr=True) for it in items if it[0] == "plant"]))
    log(f"pdf-image: {plan['pdf-image'][0]}")
    for _ in range(plan["pdf-image"][0]):
        items = image_lines(rng, pool, lambda: cycles.next("pdf-image"), rng.randint(4, 10), rng.randint(2, 6))
        jpeg = new_path("pdf-image", ".jpg")
        size = draw_text_image(items, jpeg, page=(1240, 1754))
        path = new_path("pdf-image")
        write_image_pdf(jpeg, size, path)
        os.remove(jpeg)
        leaves["pdf-image"].append(Leaf("pdf-image", path, [dict(it[4], ocr=True) for it in items
                                                            if it[0] == "plant"]))

    # Split each format into top-level files and archive members.
    top, member_pool = [], []
    for fmt, (n_top, _) in plan.items():
        rng.shuffle(leaves[fmt])
        top.extend(leaves[fmt][:n_top])
        member_pool.extend(leaves[fmt][n_top:])
    rng.shuffle(member_pool)

    def take(n):
        """Members for an archive; when the planned members run out (small corpus), documents
        are moved off the desktop into archives."""
        picked = []
        for _ in range(n):
            if member_pool:
                picked.append(member_pool.pop())
                continue
            on_top = collections.Counter(t.fmt for t in top)
            spare = [t for t in top if t.fmt in ("txt", "csv", "docx", "xlsx", "hwpx", "pdf") and t.values
                     and on_top[t.fmt] > 2]
            if not spare:
                break
            leaf = rng.choice(spare)
            picked.append(leaf)
            top.remove(leaf)
        return picked

    def archive_path(kind):
        return new_path(ARCHIVE_FORMAT.get(kind, kind), FORMATS[ARCHIVE_FORMAT.get(kind, kind)][1])

    log("archives")
    archives = []
    inner_kinds = ["zip", "7z", "tar.gz", "zip-cp949", "tar"]
    most_members = 2 if args.small else 4
    for kind, count in ARCHIVE_PLAN.items():
        for _ in range(scaled(count, scale)):
            if kind == "bz2":
                picked = take(1)
                if not picked:
                    continue
                leaf = picked[0]
                path = new_path("bz2", "." + os.path.basename(leaf.path).split(".", 1)[1] + ".bz2")
                archives.append(wrap(rng, "bz2", picked, path, work))
            elif kind.startswith("nested"):
                depth = int(kind[-1])
                # Innermost first; each level also holds a document of its own.
                inner = take(rng.randint(1, min(3, most_members)))
                current = None
                for level in range(depth, 0, -1):
                    k = rng.choice(inner_kinds) if level > 1 else rng.choice(["zip", "7z", "zip-cp949"])
                    content = ([current] if current else []) + (inner if current is None else take(1))
                    too_deep = "nested deeper than three archives" if level == 4 else None
                    current = wrap(rng, k, content, archive_path(k), work, unreadable=too_deep)
                current.state = "ok" if depth < 4 else "deep"
                archives.append(current)
            else:
                picked = take(rng.randint(1, most_members))
                if picked:
                    archives.append(wrap(rng, kind, picked, archive_path(kind), work))

    # Damaged and locked files.
    log("damaged and locked files")
    damaged = []
    for kind in DAMAGED:
        if kind == "truncated-zip":
            leaf = wrap(rng, "zip", take(3), archive_path("zip"), work)
        elif kind in ("truncated-docx", "truncated-pdf", "truncated-xlsx", "truncated-png"):
            fmt = kind.split("-")[1]
            candidates = [t for t in top if t.fmt == fmt and t.values]
            if not candidates:
                continue
            leaf = candidates[0]
            top.remove(leaf)
        elif kind == "corrupt-7z":
            leaf = wrap(rng, "7z", take(3), archive_path("7z"), work)
        elif kind == "zip-bad-member":
            picked = take(3)
            leaf = wrap(rng, "zip", picked, archive_path("zip"), work)
        elif kind == "garbage-docx":
            path = new_path("docx")
            with open(path, "wb") as f:
                f.write(b"PK\x03\x04" + bytes(rng.randrange(256) for _ in range(20000)))
            leaf = Leaf("docx", path, [], state="corrupt")
        elif kind == "locked-zip":
            leaf = locked_zip(rng, take(2), archive_path("zip"), work)
        elif kind == "locked-7z":
            leaf = locked_7z(rng, take(2), archive_path("7z"), work)
        if kind.startswith("truncated"):
            with open(leaf.path, "rb") as f:
                data = f.read()
            with open(leaf.path, "wb") as f:
                f.write(data[: len(data) * 55 // 100])
            mark_unreadable(leaf, "truncated")
        elif kind == "corrupt-7z":
            with open(leaf.path, "r+b") as f:
                size = os.path.getsize(leaf.path)
                f.seek(size // 3)
                f.write(bytes(rng.randrange(256) for _ in range(max(64, size // 4))))
            mark_unreadable(leaf, "damaged")
        elif kind == "zip-bad-member":
            corrupt_first_member(leaf)
        damaged.append(leaf)

    for leaf in member_pool:
        top.append(leaf)   # what the archives did not take stays on the desktop
    top.extend(archives)
    top.extend(damaged)
    rng.shuffle(top)

    # Place every top-level file in the folder tree and write the manifest.
    folders = gtc.make_folders(rng, max(4, len(top) // 25))
    manifest_path = os.path.join(out, "manifest.jsonl")
    totals = collections.Counter()
    planted = collections.Counter()
    with open(manifest_path, "w", encoding="utf-8") as manifest:
        header = {"type": "corpus", "kind": "office", "seed": args.seed, "small": args.small,
                  "text_mb": text_mb, "files": len(top), "generated": datetime.date.today().isoformat(),
                  "corpus": "corpus"}
        manifest.write(json.dumps(header, ensure_ascii=False) + "\n")
        for n, leaf in enumerate(top):
            ext = os.path.basename(leaf.path).split(".", 1)[1]
            word = rng.choice(gtc.FILE_WORDS + MEMBER_WORDS)
            rel = os.path.join(rng.choice(folders), f"{word}{rng.choice(['_', ' ', '-'])}{n:05d}.{ext}")
            dest = os.path.join(corpus, rel)
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            shutil.move(leaf.path, dest)
            size = os.path.getsize(dest)
            totals[leaf.fmt] += 1
            totals["bytes"] += size
            state = leaf.state if leaf.state != "ok" else ("ok" if all(v.get("readable", True) for v in leaf.values)
                                                           else "partly unreadable")
            manifest.write(json.dumps({"type": "file", "file": rel, "format": leaf.fmt,
                                       "class": FORMATS[leaf.fmt][0], "size": size, "state": state,
                                       "planted": len(leaf.values), "members": leaf.members},
                                      ensure_ascii=False) + "\n")
            for v in leaf.values:
                rec = {"type": "value", "file": rel, "member": v.get("member"),
                       "format": v.get("leaf_format", leaf.fmt), "container": v.get("container", []),
                       "key": v["key"], "form": v.get("form"), "value": v["value"], "expected": v["expected"],
                       "reason": v["reason"],
                       "readable": v.get("readable", True), "why": v.get("why"), "ocr": v.get("ocr", False)}
                for extra in ("line", "offset", "encoding", "where"):
                    if extra in v:
                        rec[extra] = v[extra]
                planted[(rec["key"], rec["expected"] if rec["readable"] else "unreadable")] += 1
                manifest.write(json.dumps(rec, ensure_ascii=False) + "\n")
    shutil.rmtree(work, ignore_errors=True)
    print(f"{len(top)} files, {totals['bytes'] / 1048576:.1f} MB in {corpus}")
    print("formats: " + ", ".join(f"{f} {totals[f]}" for f in FORMATS if totals[f]))
    print(f"manifest: {manifest_path}")
    for key in sorted({k for k, _ in planted}):
        print(f"  {key}: {planted[(key, 'found')]} to find, {planted[(key, 'rejected')]} to reject, "
              f"{planted[(key, 'unreadable')]} unreadable")


def locked_zip(rng, leaves, path, work):
    """A password-protected ZIP (traditional encryption, names visible, contents locked)."""
    stage = tempfile.mkdtemp(dir=work)
    names = []
    for i, leaf in enumerate(leaves):
        name = f"locked_{i}.{os.path.basename(leaf.path).split('.', 1)[1]}"
        shutil.copyfile(leaf.path, os.path.join(stage, name))
        names.append(name)
    subprocess.run(["zip", "-q", "-P", "vlt-bench", os.path.abspath(path), *names], cwd=stage, check=True)
    shutil.rmtree(stage)
    return with_members(rng, "zip", leaves, names, path, "password")


def locked_7z(rng, leaves, path, work):
    """A 7z archive with encrypted contents and names."""
    stage = tempfile.mkdtemp(dir=work)
    names = []
    for i, leaf in enumerate(leaves):
        name = f"locked_{i}.{os.path.basename(leaf.path).split('.', 1)[1]}"
        shutil.copyfile(leaf.path, os.path.join(stage, name))
        names.append(name)
    subprocess.run(["7z", "a", "-bd", "-bso0", "-bsp0", "-pvlt-bench", "-mhe=on", os.path.abspath(path), *names],
                   cwd=stage, check=True)
    shutil.rmtree(stage)
    return with_members(rng, "7z", leaves, names, path, "password")


def with_members(rng, fmt, leaves, names, path, why):
    archive = Leaf(fmt, path, [], state=why)
    for name, leaf in zip(names, leaves):
        archive.members.append(name)
        for v in leaf.values:
            v = dict(v, member=name, leaf_format=v.get("leaf_format", leaf.fmt), container=[fmt] + v.get("container", []), readable=False, why=why)
            v.pop("line", None)
            v.pop("offset", None)
            archive.values.append(v)
    return archive


def corrupt_first_member(leaf):
    """Overwrites part of the first member's compressed data: that member fails its CRC (or
    inflate), the central directory and the other members stay intact."""
    with zipfile.ZipFile(leaf.path) as z:
        first = z.infolist()[0]
        start = first.header_offset + 30 + len(first.orig_filename.encode("utf-8")) + len(first.extra)
        length = first.compress_size
    with open(leaf.path, "r+b") as f:
        f.seek(start + length // 4)
        f.write(b"\xff\x00" * max(1, length // 4))
    bad = leaf.members[0]
    for v in leaf.values:
        if v["member"] == bad or v["member"].startswith(bad + "/"):
            v["readable"], v["why"] = False, "damaged member"
    leaf.state = "damaged member"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", required=True, help="output folder (corpus/ and manifest.jsonl go here)")
    ap.add_argument("--small", action="store_true", help="a quick corpus of about 120 files")
    ap.add_argument("--seed", type=int, default=20240501)
    ap.add_argument("--text-mb", type=float, help="megabytes of plain text and CSV (150; 4 with --small)")
    ap.add_argument("--tmp", help="folder for the work files (default: the system's)")
    ap.add_argument("--progress", action="store_true", help="print progress on stderr")
    args = ap.parse_args()
    vltrules.selftest()
    generate(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
