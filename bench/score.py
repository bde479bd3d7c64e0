#!/usr/bin/python3
"""Scores veltrana-scan's JSON lines against a corpus manifest.

    score.py --manifest DIR/manifest.jsonl --results scan.jsonl [--corpus DIR/corpus]
             [--keys 1-1011,1-1013] [--json score.json] [--strict]

Each result line is one JSON object per file with detections: {"path": ..., "hits": {"1-1011": 2}};
a line {"summary": {...}} and lines that are not JSON are skipped. The scanner reports counts, so
the comparison is per (file, pattern key):

    expected  = planted values of that key in that file that must be found
    reported  = the scanner's count
    found     = min(reported, expected)            missed = expected - found
    excess    = reported - found; charged first to the rejected values planted there
                ("false detections of rejected values"), the rest is "other excess" (a
                detection where nothing of that key was planted: filler, binary files, ...)

recall = found / expected; precision = found / reported. The goals: recall 100 % and no false
detections (of rejected values or otherwise).
"""

import argparse
import collections
import json
import os
import sys


def load_manifest(path):
    files, expected, rejected, names = {}, collections.Counter(), collections.Counter(), set()
    forms = collections.defaultdict(set)  # (file, key) -> written forms planted there
    with open(path, encoding="utf-8") as f:
        for line in f:
            rec = json.loads(line)
            if rec["type"] == "file":
                files[rec["file"]] = rec
            elif rec["type"] == "value":
                names.add(rec["key"])
                target = expected if rec["expected"] == "found" else rejected
                target[(rec["file"], rec["key"])] += 1
                forms[(rec["file"], rec["key"])].add(rec.get("form", "-"))
    return files, expected, rejected, names, forms


def normalise(path, corpus):
    """The scanner's path relative to the corpus folder (absolute or relative paths accepted)."""
    real = os.path.realpath(path)
    rel = os.path.relpath(real, corpus)
    if rel.startswith(".."):
        return path  # outside the corpus: kept as is and counted as excess
    return rel


def load_results(path, corpus):
    reported = collections.Counter()
    summary, skipped, files = None, 0, 0
    stream = sys.stdin if path == "-" else open(path, encoding="utf-8", errors="replace")
    with stream:
        for line in stream:
            line = line.strip()
            if not line:
                continue
            try:
                rec = json.loads(line)
            except json.JSONDecodeError:
                skipped += 1
                continue
            if not isinstance(rec, dict):
                skipped += 1
                continue
            if "summary" in rec:
                summary = rec["summary"]
                continue
            if "path" not in rec:
                skipped += 1
                continue
            files += 1
            rel = normalise(rec["path"], corpus)
            for key, count in (rec.get("hits") or {}).items():
                reported[(rel, key)] += int(count)
    return reported, summary, skipped, files


def pct(num, den):
    return "-" if den == 0 else f"{100.0 * num / den:.2f}%"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--results", required=True, help="veltrana-scan JSON lines, '-' for stdin")
    ap.add_argument("--corpus", help="corpus folder (default: corpus/ beside the manifest)")
    ap.add_argument("--keys", help="comma-separated pattern keys to score (default: every key)")
    ap.add_argument("--json", help="also write the figures here")
    ap.add_argument("--strict", action="store_true", help="exit 1 when a goal is missed")
    args = ap.parse_args()

    corpus = os.path.realpath(args.corpus or os.path.join(os.path.dirname(os.path.abspath(args.manifest)), "corpus"))
    files, expected, rejected, planted_keys, forms = load_manifest(args.manifest)
    reported, summary, skipped, result_files = load_results(args.results, corpus)
    reported_keys = {k for _, k in reported}
    keys = sorted(planted_keys | reported_keys)
    if args.keys:
        keys = [k.strip() for k in args.keys.split(",") if k.strip()]

    rows = {}
    by_form = collections.defaultdict(collections.Counter)  # (key, form) -> figures
    by_encoding = collections.defaultdict(lambda: [0, 0])  # encoding -> [expected, found]
    unknown_files = set()
    binary_files = set()
    for key in keys:
        row = dict(expected=0, reported=0, found=0, missed=0, rejected_planted=0, false_rejected=0,
                   other_excess=0, files_missed=0)
        pairs = {p for p in list(expected) + list(rejected) + list(reported) if p[1] == key}
        for pair in pairs:
            rel = pair[0]
            e, r, j = expected[pair], reported[pair], rejected[pair]
            found = min(e, r)
            excess = r - found
            row["expected"] += e
            row["reported"] += r
            row["found"] += found
            row["missed"] += e - found
            row["rejected_planted"] += j
            row["false_rejected"] += min(excess, j)
            row["other_excess"] += excess - min(excess, j)
            if e and not r:
                row["files_missed"] += 1
            # A file writes every value of a key in one form, so the pair's figures are that form's.
            pair_forms = forms.get(pair, set())
            form = next(iter(pair_forms)) if len(pair_forms) == 1 else ("mixed" if pair_forms else "-")
            by_form[(key, form)].update(expected=e, reported=r, found=found, missed=e - found,
                                        rejected=j, false_rejected=min(excess, j),
                                        other_excess=excess - min(excess, j))
            if rel in files:
                enc = files[rel]["encoding"]
                if enc == "binary" and r:
                    binary_files.add(rel)
                by_encoding[enc][0] += e
                by_encoding[enc][1] += found
            elif r:
                unknown_files.add(rel)
        row["recall"] = row["found"] / row["expected"] if row["expected"] else None
        row["precision"] = row["found"] / row["reported"] if row["reported"] else None
        row["never_reported"] = key not in reported_keys
        rows[key] = row

    total = {f: sum(r[f] for r in rows.values()) for f in
             ("expected", "reported", "found", "missed", "rejected_planted", "false_rejected", "other_excess")}

    print(f"results: {result_files} files with detections, {skipped} lines skipped, "
          f"summary {'present' if summary is not None else 'missing'}")
    header = (f"{'key':8} {'expect':>7} {'report':>7} {'found':>7} {'missed':>7} {'reject':>7} "
              f"{'falseR':>7} {'other+':>7} {'recall':>8} {'precis':>8}")
    print(header)
    for key, r in rows.items():
        note = "  (never reported: pattern off?)" if r["never_reported"] and r["expected"] else ""
        print(f"{key:8} {r['expected']:7d} {r['reported']:7d} {r['found']:7d} {r['missed']:7d} "
              f"{r['rejected_planted']:7d} {r['false_rejected']:7d} {r['other_excess']:7d} "
              f"{pct(r['found'], r['expected']):>8} {pct(r['found'], r['reported']):>8}{note}")
    print(f"{'all':8} {total['expected']:7d} {total['reported']:7d} {total['found']:7d} {total['missed']:7d} "
          f"{total['rejected_planted']:7d} {total['false_rejected']:7d} {total['other_excess']:7d} "
          f"{pct(total['found'], total['expected']):>8} {pct(total['found'], total['reported']):>8}")
    print("by written form:")
    print(f"  {'key':8} {'form':16} {'expect':>7} {'found':>7} {'missed':>7} {'reject':>7} {'falseR':>7} "
          f"{'other+':>7} {'recall':>8}")
    for (key, form), fig in sorted(by_form.items()):
        print(f"  {key:8} {form:16} {fig['expected']:7d} {fig['found']:7d} {fig['missed']:7d} {fig['rejected']:7d} "
              f"{fig['false_rejected']:7d} {fig['other_excess']:7d} {pct(fig['found'], fig['expected']):>8}")
    print("recall by encoding: " + ", ".join(
        f"{enc} {pct(f, e)} ({f}/{e})" for enc, (e, f) in sorted(by_encoding.items()) if e))
    if unknown_files:
        sample = ", ".join(sorted(unknown_files)[:5])
        print(f"detections in {len(unknown_files)} files the manifest does not list as text: {sample}")

    if binary_files:
        print(f"detections in {len(binary_files)} binary files: " + ", ".join(sorted(binary_files)[:5]))

    recall_ok = total["missed"] == 0
    false_ok = total["false_rejected"] == 0 and total["other_excess"] == 0
    print(f"goal recall 100 %: {'PASS' if recall_ok else 'FAIL'}   "
          f"goal no false detections: {'PASS' if false_ok else 'FAIL'}")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"keys": rows, "forms": {f"{k} {f}": dict(v) for (k, f), v in by_form.items()},
                       "total": total, "by_encoding": dict(by_encoding),
                       "summary": summary, "recall_ok": recall_ok, "false_ok": false_ok}, f,
                      ensure_ascii=False, indent=1)
    return 0 if (recall_ok and false_ok) or not args.strict else 1


if __name__ == "__main__":
    sys.exit(main())
