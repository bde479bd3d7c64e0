#!/usr/bin/python3
"""The naive pipeline: stock tools turn each file into text, rg finds the patterns.

    naive_pipeline.py --patterns rg-patterns.txt --keys-from PATTERNFILE [--jobs N] [--tmp DIR]
                      [--no-ocr] [--times times.json] [--images-only] CORPUS > naive.jsonl

What a careful administrator would script with the tools of a Debian desktop, file by file, by
extension:

    .txt .csv                    rg on the file itself
    .docx .xlsx .pptx            unzip -p of the XML parts, tags stripped (sed), piped into rg
    .odt .ods .odp .hwpx         the same with content.xml / Contents/section*.xml
    .doc .xls .ppt               catdoc, xls2csv, catppt (package catdoc), piped into rg
    .pdf                         pdftotext, piped into rg
    .png .jpg .gif .bmp .tif     tesseract --psm 6 -l kor+eng (OMP_THREAD_LIMIT=1), piped into rg
    .zip .7z .cab .lzh .bz2      7z x into a temporary folder, then every member the same way
    .tar .tar.gz .tar.bz2        bsdtar -x into a temporary folder, likewise
    .hwp                         no stock tool: counted, not read

Archives are opened three levels deep, like the scanner. There is no verifier: everything rg
matches is reported, so numbers that fail their checksum count as false detections; that is the
difference the comparison shows. Output: one JSON line per top-level file with matches,
{"path": ..., "hits": {"1-1011": 2}} (the scanner's form), then {"summary": ...}.

Timing: every tool call's CPU time (user + sys, the whole shell pipeline with rg) comes from
wait4(), and is charged to the top-level file's format; wall time per format is the sum of the
files' processing times. OCR calls are also summed apart ("ocr"), so a figure without OCR is
total minus that. --times writes these figures as JSON.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vltrules  # noqa: E402

# Closing tags of paragraphs, cells and rows become line breaks, every other tag disappears
# (a word processor splits one line into several runs).
STRIP = ("sed -E -e 's#</(w:p|a:p|text:p|text:h|hp:p|si|c|row|table:table-cell|table:table-row|w:tc)>#\\n#g' "
         "-e 's/<[^>]*>//g'")
XML_PARTS = {
    ".docx": ["word/document.xml", "word/header*.xml", "word/footer*.xml"],
    ".xlsx": ["xl/sharedStrings.xml", "xl/worksheets/*.xml"],
    ".pptx": ["ppt/slides/*.xml"],
    ".odt": ["content.xml"], ".ods": ["content.xml"], ".odp": ["content.xml"],
    ".hwpx": ["Contents/section*.xml"],
}
OLE_TOOLS = {".doc": "catdoc -d utf-8", ".xls": "xls2csv -d utf-8", ".ppt": "catppt -d utf-8"}
IMAGES = (".png", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff")
SEVEN_ZIP = (".zip", ".7z", ".cab", ".lzh", ".bz2")
BSDTAR = (".tar", ".tar.gz", ".tgz", ".tar.bz2")

FORMAT_BY_SUFFIX = [(".tar.gz", "tar.gz"), (".tar.bz2", "tar.bz2"), (".tif", "tiff")]


def suffix(name):
    lower = name.lower()
    for double in (".tar.gz", ".tar.bz2"):
        if lower.endswith(double):
            return double
    return os.path.splitext(lower)[1]


def format_of(name):
    s = suffix(name)
    for suf, fmt in FORMAT_BY_SUFFIX:
        if s == suf:
            return fmt
    return s.lstrip(".") or "none"


class Runner:
    def __init__(self, args):
        self.patterns = os.path.abspath(args.patterns)
        self.no_ocr = args.no_ocr
        self.tmp = args.tmp
        self.rg = f"rg -o -N --no-filename --no-messages -f {shlex.quote(self.patterns)}"
        self.lock = threading.Lock()
        self.cpu = collections.Counter()      # format -> CPU seconds
        self.wall = collections.Counter()     # format -> wall seconds
        self.files = collections.Counter()    # format -> top-level files
        self.bytes = collections.Counter()
        self.ocr_cpu = 0.0
        self.ocr_wall = 0.0
        self.ocr_calls = 0
        self.unread = collections.Counter()   # why -> members/files not read

    def call(self, command, ocr=False):
        """Runs a shell pipeline; returns (stdout bytes, CPU seconds of the whole pipeline)."""
        start = time.monotonic()
        env = dict(os.environ, OMP_THREAD_LIMIT="1")
        p = subprocess.Popen(["bash", "-o", "pipefail", "-c", command], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env)
        out = p.stdout.read()
        p.stdout.close()
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        cpu = usage.ru_utime + usage.ru_stime
        if ocr:
            with self.lock:
                self.ocr_cpu += cpu
                self.ocr_wall += time.monotonic() - start
                self.ocr_calls += 1
        return out, cpu

    def matches(self, path, level):
        """(list of matched strings, CPU seconds) for one file, recursing into archives."""
        q = shlex.quote(path)
        s = suffix(path)
        if s in (".txt", ".csv"):
            out, cpu = self.call(f"{self.rg} -- {q}")
        elif s in XML_PARTS:
            parts = " ".join(shlex.quote(p) for p in XML_PARTS[s])
            out, cpu = self.call(f"unzip -p -qq -- {q} {parts} | {STRIP} | {self.rg}")
        elif s in OLE_TOOLS:
            out, cpu = self.call(f"{OLE_TOOLS[s]} {q} | {self.rg} -a")
        elif s == ".pdf":
            out, cpu = self.call(f"pdftotext -q -- {q} - | {self.rg} -a")
        elif s in IMAGES:
            if self.no_ocr:
                return [], 0.0
            out, cpu = self.call(f"tesseract {q} stdout --psm 6 -l kor+eng | {self.rg} -a", ocr=True)
        elif s in SEVEN_ZIP or s in BSDTAR:
            return self.archive(path, s, level)
        else:
            with self.lock:
                self.unread[f"no tool for {s or 'no extension'}"] += 1
            return [], 0.0
        return out.decode("utf-8", "replace").splitlines(), cpu

    def archive(self, path, s, level):
        if level > 3:
            with self.lock:
                self.unread["nested deeper than three archives"] += 1
            return [], 0.0
        folder = tempfile.mkdtemp(prefix="naive-", dir=self.tmp)
        try:
            q, d = shlex.quote(path), shlex.quote(folder)
            if s in BSDTAR:
                _, cpu = self.call(f"bsdtar -x -f {q} -C {d}")
            else:
                # A wrong password instead of a prompt: locked members fail and are skipped.
                _, cpu = self.call(f"7z x -y -bd -bso0 -bse0 -bsp0 -pnaive-no-password -o{d} -- {q}")
            found = []
            for root, _, names in os.walk(folder):
                for name in names:
                    member = os.path.join(root, name)
                    if not os.path.isfile(member) or os.path.islink(member):
                        continue
                    m, c = self.matches(member, level + 1)
                    found.extend(m)
                    cpu += c
            return found, cpu
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def process(self, path, fmt):
        start = time.monotonic()
        found, cpu = self.matches(path, 1)
        wall = time.monotonic() - start
        with self.lock:
            self.cpu[fmt] += cpu
            self.wall[fmt] += wall
            self.files[fmt] += 1
            self.bytes[fmt] += os.path.getsize(path)
        return found


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("corpus")
    ap.add_argument("--patterns", required=True, help="rg expressions, one per line (vltrules.py rg)")
    ap.add_argument("--keys-from", required=True, help="the pattern list the expressions came from")
    ap.add_argument("--jobs", type=int, default=2, help="files processed at once (default 2)")
    ap.add_argument("--tmp", help="folder for unpacked archives (default: the system's)")
    ap.add_argument("--no-ocr", action="store_true", help="skip images")
    ap.add_argument("--images-only", action="store_true", help="only the top-level images (tesseract alone)")
    ap.add_argument("--times", help="write the timing figures here (JSON)")
    ap.add_argument("--files", help="read only the files this list names (one path per line)")
    args = ap.parse_args()

    patterns = vltrules.read_pattern_file(args.keys_from)
    compiled = [(p.key, vltrules.python_regex(p.expression)) for p in patterns]
    runner = Runner(args)
    corpus = os.path.abspath(args.corpus)
    files = []
    if args.files:
        with open(args.files, encoding="utf-8") as listed:
            paths = [os.path.abspath(line.rstrip("\n")) for line in listed if line.strip()]
    else:
        paths = [os.path.join(root, name) for root, _, names in os.walk(corpus) for name in names]
    for path in paths:
        if args.images_only and suffix(path) not in IMAGES:
            continue
        files.append((path, format_of(os.path.basename(path))))
    files.sort()

    start = time.monotonic()
    out = sys.stdout
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(runner.process, path, fmt): path for path, fmt in files}
        for future in concurrent.futures.as_completed(futures):
            hits = collections.Counter()
            for text in future.result():
                # Which expression matched: the one that matches the whole text.
                for key, rx in compiled:
                    if rx.fullmatch(text):
                        hits[key] += 1
                        break
            if hits:
                out.write(json.dumps({"path": futures[future], "hits": dict(hits)}, ensure_ascii=False) + "\n")
    wall = time.monotonic() - start
    summary = {"files": len(files), "wall": round(wall, 3), "ocr_wall": round(runner.ocr_wall, 3),
               "ocr_cpu": round(runner.ocr_cpu, 3), "ocr_calls": runner.ocr_calls, "jobs": args.jobs,
               "unread": dict(runner.unread)}
    out.write(json.dumps({"summary": summary}, ensure_ascii=False) + "\n")
    if args.times:
        with open(args.times, "w", encoding="utf-8") as f:
            json.dump({**summary, "by_format": {fmt: {"files": runner.files[fmt], "bytes": runner.bytes[fmt],
                                                      "cpu": round(runner.cpu[fmt], 3),
                                                      "wall": round(runner.wall[fmt], 3)}
                                                for fmt in sorted(runner.files)}}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
