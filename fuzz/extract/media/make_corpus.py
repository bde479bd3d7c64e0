#!/usr/bin/python3
"""Writes the seed inputs of the image header fuzz target into corpus/ (run from anywhere).

Tiny images of each kind the guard reads (PNG, JPEG and TIFF made with ImageMagick, BMP and GIF
by hand), RLE8 and RLE4 BMPs with every escape, and truncated copies.
"""
import os
import pathlib
import struct
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"


def bmp(width, height, bits, compression, pixels, colours=2):
    palette = b"\xff\xff\xff\x00" + b"\x00\x00\x00\x00" * (colours - 1)
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       colours, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def gif(frames):
    out = b"GIF89a" + struct.pack("<HHBBB", 4, 4, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    out += b"\x21\xf9\x04\x00\x00\x00\x00\x00"
    for width, height in frames:
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02\x02\x44\x01\x00"
    return out + b"\x3b"


def magick(name):
    with tempfile.TemporaryDirectory() as tmp:
        path = pathlib.Path(tmp) / name
        subprocess.run(["convert", "-size", "8x4", "xc:white", "-fill", "black", "-draw", "point 1,1",
                        str(path)], check=True)
        return path.read_bytes()


def main():
    CORPUS.mkdir(exist_ok=True)
    seeds = {
        "rle8.bmp": bmp(4, 2, 8, 1, bytes([2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 2, 1, 0, 0, 1]), 2),
        "rle4.bmp": bmp(4, 2, 4, 2, bytes([4, 0x10, 0, 0, 0, 3, 0x11, 0x10, 0, 1]), 2),
        "plain.bmp": bmp(4, 2, 8, 0, bytes(8), 2),
        "core.bmp": b"BM" + struct.pack("<IHHI", 26 + 6, 0, 0, 32) + struct.pack("<IHHHH", 12, 2, 1, 1, 1)
        + bytes(6),
        "frames.gif": gif([(4, 4), (2, 2)]),
        "small.png": magick("small.png"),
        "small.jpg": magick("small.jpg"),
        "small.tif": magick("small.tif"),
    }
    for name, data in list(seeds.items()):
        seeds["cut-" + name] = data[: max(12, len(data) // 2)]
    for name, data in seeds.items():
        (CORPUS / name).write_bytes(data)


if __name__ == "__main__":
    main()
