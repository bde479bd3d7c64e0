#!/usr/bin/python3
"""How long the scan's workers ran, from the trace lines a run appended.

    trace_span.py snapshot LOG_DIR > SNAPSHOT.json
    trace_span.py span LOG_DIR SNAPSHOT.json [--files N]

`snapshot` records the size of every trace file in LOG_DIR (the installation's Log folder);
`span` reads what the worker channels (Debug*_Thread0/1/2.log) got since, and prints one JSON
object: the lines written, the time from the first work item ("sWorkStr") to the last line, and
with --files the lines per file. The time is the pipeline's own: it leaves out the start of the
program and what the command does after the last file (printing its results).
"""

import json
import os
import re
import sys
from datetime import datetime

WORKER_FILE = re.compile(r"^Debug\d*_Thread[012]\.log$")
STAMP = re.compile(rb"^\[FINISHING\] (\d{8}), (\d\d):(\d\d):(\d\d):(\d{3}) - ")


def sizes(folder):
    return {name: os.path.getsize(os.path.join(folder, name))
            for name in os.listdir(folder) if WORKER_FILE.match(name)}


def stamp(line):
    found = STAMP.match(line)
    if not found:
        return None
    day, hours, minutes, seconds, millis = found.groups()
    return datetime.strptime(day.decode(), "%Y%m%d").timestamp() + int(hours) * 3600 + int(minutes) * 60 \
        + int(seconds) + int(millis) / 1000


def span(folder, before, files):
    lines = 0
    first = None
    last = None
    for name, size in sizes(folder).items():
        with open(os.path.join(folder, name), "rb") as log:
            log.seek(before.get(name, 0))
            for line in log.read().split(b"\r\n"):
                if not line:
                    continue
                lines += 1
                when = stamp(line)
                if when is None:
                    continue
                if b" - sWorkStr - " in line and (first is None or when < first):
                    first = when
                if last is None or when > last:
                    last = when
    result = {"lines": lines, "seconds": round(last - first, 3) if first is not None and last is not None else None}
    if files:
        result["lines_per_file"] = round(lines / files, 1)
        if result["seconds"]:
            result["files_per_second"] = round(files / result["seconds"], 1)
    return result


def main(argv):
    if len(argv) >= 3 and argv[1] == "snapshot":
        json.dump(sizes(argv[2]), sys.stdout)
        return 0
    if len(argv) >= 4 and argv[1] == "span":
        files = int(argv[5]) if len(argv) >= 6 and argv[4] == "--files" else 0
        with open(argv[3], encoding="utf-8") as snapshot:
            print(json.dumps(span(argv[2], json.load(snapshot), files)))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
