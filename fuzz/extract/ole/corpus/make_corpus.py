#!/usr/bin/python3
"""Writes the seed inputs of the OLE fuzz targets (run from anywhere; rewrites the folders)."""
import os
import struct
import zlib

import gi

gi.require_version("Gsf", "1")
from gi.repository import Gsf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, name), "wb") as f:
        f.write(data)


def hwp_record(tag, body):
    if len(body) >= 0xFFF:
        return struct.pack("<II", tag | (0xFFF << 20), len(body)) + body
    return struct.pack("<I", tag | (len(body) << 20)) + body


def para(text):
    return hwp_record(66, bytes(22)) + hwp_record(67, (text + "\r").encode("utf-16-le"))


def raw_deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


section = para("주민 900101-1234568\t끝") + para("\x0b" + "abcdef" + "\x0b" + "표")
put("hwp_records", "plain.bin", b"\x00" + section)
put("hwp_records", "deflate.bin", b"\x01" + raw_deflate(section))
put("hwp_records", "long.bin", b"\x00" + para("가" * 2100))
put("hwp_records", "view.bin", b"\x02" + hwp_record(28, bytes(range(256))) + bytes(48))


def hwp_string(text):
    return struct.pack("<H", len(text)) + text.encode("utf-16-le")


# Text kept in controls: a hidden comment's paragraph list, ruby text, overlapping characters
# and text art.
controls = (para("본문\x0f" + "abcdef" + "\x0f")
            + hwp_record(71 | (1 << 10), b"tmct" + bytes(16)) + hwp_record(72 | (2 << 10), bytes(8))
            + para("숨은 설명")
            + hwp_record(71 | (1 << 10), b"tudt" + hwp_string("880512-1123459") + hwp_string("덧말") + bytes(20))
            + hwp_record(71 | (1 << 10), b"spct" + hwp_string("12") + bytes(4))
            + hwp_record(90 | (2 << 10), bytes(32) + hwp_string("글맵시") + hwp_string("굴림") + bytes(40)))
put("hwp_records", "controls.bin", b"\x00" + controls)

wide = "본문\x07칸\r\x13 HYPERLINK \x14보임\x15끝\r".encode("utf-16-le")
doc = bytearray(1024)
struct.pack_into("<HHH", doc, 0, 0xA5EC, 0xC1, 0)
doc += wide
pcdt = struct.pack("<II", 0, len(wide) // 2) + struct.pack("<HIH", 0, 1024, 0)
clx = b"\x02" + struct.pack("<I", len(pcdt)) + pcdt
struct.pack_into("<II", doc, 0x1A2, 0, len(clx))
put("word_pieces", "pieces.bin", struct.pack("<I", len(doc)) + bytes(doc) + clx)


def biff(kind, body):
    return struct.pack("<HH", kind, len(body)) + body


cell = struct.pack("<HHH", 0, 0, 15)
book = (biff(0x0809, struct.pack("<HHHH", 0x600, 5, 0, 0))
        + biff(0x00FC, struct.pack("<IIH", 2, 2, 4) + b"\x00ab")
        + biff(0x003C, b"\x01" + "한글".encode("utf-16-le") + struct.pack("<HB", 1, 0) + b"z")
        + biff(0x000A, b"")
        + biff(0x0809, struct.pack("<HHHH", 0x600, 0x10, 0, 0))
        + biff(0x00FD, cell + struct.pack("<I", 0))
        + biff(0x0203, struct.pack("<HHH", 0, 1, 15) + struct.pack("<d", 9001011234568.0))
        + biff(0x027E, struct.pack("<HHHI", 1, 0, 15, (5 << 2) | 2))
        + biff(0x00BD, struct.pack("<HHHIHIH", 2, 0, 15, 9, 15, 0x3FF80000, 1))
        + biff(0x0006, struct.pack("<HHH", 3, 0, 15) + b"\x00" * 6 + b"\xff\xff" + bytes(8))
        + biff(0x0207, struct.pack("<HB", 2, 0) + b"ok")
        + biff(0x000A, b""))
put("biff8_records", "workbook.bin", book)
put("biff8_records", "filepass.bin", book[:20] + biff(0x002F, bytes(6)) + book[20:])
# A comment's text object: its text in two CONTINUE records (narrow, then wide), then the runs.
notes = (book[:-4]
         + biff(0x01B6, struct.pack("<HH6xHHI", 0x12, 0, 6, 16, 0))
         + biff(0x003C, b"\x00" + b"note")
         + biff(0x003C, b"\x01" + "메모".encode("utf-16-le"))
         + biff(0x003C, bytes(16))
         + biff(0x000A, b""))
put("biff8_records", "txo.bin", notes)
# Excel 95: CODEPAGE, 8-bit labels and a comment in two NOTE records.
korean = "똠방 880512-1123459".encode("cp949")
book95 = (biff(0x0809, struct.pack("<HHHH", 0x500, 0x10, 0, 0))
          + biff(0x0042, struct.pack("<H", 949))
          + biff(0x0204, cell + struct.pack("<H", len(korean)) + korean)
          + biff(0x00D6, struct.pack("<HHHH", 0, 1, 15, 2) + b"ab" + bytes(4))
          + biff(0x001C, struct.pack("<HHH", 0, 0, 6) + korean[:3])
          + biff(0x001C, struct.pack("<HHH", 0xFFFF, 0, 3) + korean[3:6])
          + biff(0x000A, b""))
put("biff8_records", "biff5.bin", book95)


def ppt(kind, body, container=False):
    return struct.pack("<HHI", 0xF if container else 0, kind, len(body)) + body


slide = ppt(0x03EE, ppt(0x0FA0, "제목\r줄".encode("utf-16-le")) + ppt(0x0FA8, b"bytes"), True)
put("ppt_atoms", "slide.bin", ppt(0x03E8, slide + ppt(0x0FBA, "이름".encode("utf-16-le")), True))
put("ppt_atoms", "crypt.bin", slide + ppt(0x2F14, b"", True))


def ole(name, streams):
    path = os.path.join(HERE, "ole_document", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    sink = Gsf.OutputStdio.new(path)
    root = Gsf.OutfileMSOle.new(sink)
    folders = {}
    for stream, data in streams:
        parts = stream.split("/")
        parent = root
        for part in parts[:-1]:
            if part not in folders:
                folders[part] = parent.new_child(part, True)
            parent = folders[part]
        out = parent.new_child(parts[-1], False)
        out.write(data)
        out.close()
    for folder in folders.values():
        folder.close()
    root.close()


Gsf.init()
header = bytearray(256)
header[:17] = b"HWP Document File"
struct.pack_into("<II", header, 32, 0x05000300, 1)
ole("hwp.bin", [("FileHeader", bytes(header)), ("BodyText/Section0", raw_deflate(section))])
ole("hwp-controls.bin", [("FileHeader", bytes(header)), ("BodyText/Section0", raw_deflate(controls))])
ole("doc.bin", [("WordDocument", bytes(doc)), ("0Table", clx)])
ole("xls.bin", [("Workbook", book)])
ole("xls-notes.bin", [("Workbook", notes)])
ole("xls95.bin", [("Book", book95)])
ole("ppt.bin", [("PowerPoint Document", slide)])
