#!/usr/bin/python3
"""Measures what starting the extraction helper costs.

    helper_start.py [--helper PATH] [--runs N] [--docx FILE]

Runs, N times each and one after the other: an empty C program (the floor of starting any program
on this machine: fork, exec, the C library), kqFilterLink on a small TXT file, and kqFilterLink
on a small DOCX (the readers module loaded). Prints the CPU time (user + system, from the
children's resource usage) and the wall time per run, the median of five rounds. The helper's
start is the TXT task's time less the floor; the TXT task's own work on a one-line file is a few
microseconds.
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def build_floor(folder):
    source = os.path.join(folder, "empty.c")
    binary = os.path.join(folder, "empty")
    with open(source, "w") as out:
        out.write("int main(void) { return 0; }\n")
    subprocess.run(["cc", "-O2", "-o", binary, source], check=True)
    return binary


def measure(argv, runs):
    """CPU and wall milliseconds per run of `argv`."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    for _ in range(runs):
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu * 1000 / runs, wall * 1000 / runs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--helper", default=os.path.join(REPO, "build/release/bin/kqFilterLink"))
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--docx", default=os.path.join(REPO, "tests/extract/zipxml/data/sample.docx"))
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        floor = build_floor(folder)
        text = os.path.join(folder, "input.txt")
        with open(text, "wb") as out:
            out.write("이름,번호\n".encode("cp949"))
        output = os.path.join(folder, "output.txt")
        cases = [
            ("empty C program", [floor]),
            ("helper, TXT task", [args.helper, "korvanta", "STF", text, output, "1"]),
            ("helper, DOCX task", [args.helper, "korvanta", "STF", args.docx, output, "1"]),
        ]
        results = {name: [] for name, _ in cases}
        for _ in range(5):
            for name, argv in cases:
                results[name].append(measure(argv, args.runs))
        print(f"{'':20} {'CPU ms/run':>11} {'wall ms/run':>12}   (median of 5 rounds of {args.runs})")
        medians = {}
        for name, _ in cases:
            cpu = statistics.median(r[0] for r in results[name])
            wall = statistics.median(r[1] for r in results[name])
            medians[name] = (cpu, wall)
            print(f"{name:20} {cpu:11.2f} {wall:12.2f}")
        start_cpu = medians["helper, TXT task"][0] - medians["empty C program"][0]
        start_wall = medians["helper, TXT task"][1] - medians["empty C program"][1]
        print(f"helper start above the floor: CPU {start_cpu:.2f} ms, wall {start_wall:.2f} ms (goal: under 2 ms)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
