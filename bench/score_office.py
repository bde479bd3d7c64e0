#!/usr/bin/python3
"""Scores detections on the office corpus per format, against its manifest.

    score_office.py --manifest DIR/manifest.jsonl --results scan.jsonl [--results more.jsonl ...]
                    [--corpus DIR/corpus] [--label NAME] [--json score.json] [--strict]

Results are JSON lines {"path": ..., "hits": {"1-1011": 2}} (veltrana-scan --json, or
naive_pipeline.py); several --results files are merged (e.g. a run without images and a run over
the images). A path inside an archive ("a.zip/b/c.docx", "a.zip:c.docx", ...) counts for the
top-level file that holds it. Counts are compared per (top-level file, pattern key):

    expected  planted values to be found that a reader can reach (readable)
    found     min(reported, expected)                 missed = expected - found
    excess    reported - found, charged in this order to:
      unread+ values that pass the rules but sit where no reader should get (password, damage,
              truncation, nesting past three levels): not counted against precision
      falseR  values that must be rejected (failed checksum, impossible date, ...)
      other+  detections where nothing of that key was planted

recall = found / expected; precision = found / (found + falseR + other+). Rows per format of the
top-level file (archives are their own rows), then per class. Goals: recall 100 % for documents
and archives, at least 95 % for images; falseR = 0 and other+ = 0 everywhere. Image-only PDFs
("scanned") are reported without a goal.
"""

import argparse
import collections
import json
import os
import re
import sys

FIELDS = ("expected", "reported", "found", "missed", "rejected", "unread", "unread_plus", "false_rejected",
          "other_excess")
RECALL_GOAL = {"document": 1.0, "archive": 1.0, "image": 0.95}


def load_manifest(path):
    files = {}
    counts = collections.defaultdict(collections.Counter)   # (file, key) -> Counter
    forms = collections.defaultdict(set)                     # (file, key) -> written forms
    keys = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            rec = json.loads(line)
            if rec["type"] == "file":
                files[rec["file"]] = rec
            elif rec["type"] == "value":
                keys.add(rec["key"])
                if not rec.get("readable", True):
                    bucket = "unread_found" if rec["expected"] == "found" else "unread_rejected"
                else:
                    bucket = "found" if rec["expected"] == "found" else "rejected"
                counts[(rec["file"], rec["key"])][bucket] += 1
                forms[(rec["file"], rec["key"])].add(rec.get("form", "-"))
    return files, counts, keys, forms


def top_level(path, corpus, files):
    """The manifest file a reported path belongs to, or None."""
    rel = path
    if os.path.isabs(path):
        rel = os.path.relpath(path, corpus)
    if rel in files:
        return rel
    # A member path: cut at the first known top-level file.
    parts = re.split(r"(/|::|:|\|)", rel)
    prefix = ""
    for part in parts:
        prefix += part
        if prefix in files:
            return prefix
    return None


def load_results(paths, corpus, files):
    reported = collections.Counter()
    unknown = collections.Counter()
    summaries = []
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                try:
                    rec = json.loads(line)
                except json.JSONDecodeError:
                    continue
                if not isinstance(rec, dict):
                    continue
                if "summary" in rec:
                    summaries.append(rec["summary"])
                    continue
                if "path" not in rec:
                    continue
                rel = top_level(rec["path"], corpus, files)
                for key, count in (rec.get("hits") or {}).items():
                    if rel is None:
                        unknown[key] += int(count)
                    else:
                        reported[(rel, key)] += int(count)
    return reported, unknown, summaries


def score(files, counts, reported, keys=None, forms=None):
    rows = collections.defaultdict(collections.Counter)     # format -> figures
    by_key = collections.defaultdict(collections.Counter)
    by_form = collections.defaultdict(collections.Counter)  # "key form" -> figures
    pairs = set(counts) | set(reported)
    for pair in pairs:
        rel, key = pair
        if keys and key not in keys:
            continue
        c, r = counts.get(pair, collections.Counter()), reported.get(pair, 0)
        e = c["found"]
        found = min(e, r)
        excess = r - found
        unread_plus = min(excess, c["unread_found"])
        excess -= unread_plus
        false_rejected = min(excess, c["rejected"] + c["unread_rejected"])
        other = excess - false_rejected
        fig = {"expected": e, "reported": r, "found": found, "missed": e - found, "rejected": c["rejected"],
               "unread": c["unread_found"] + c["unread_rejected"], "unread_plus": unread_plus,
               "false_rejected": false_rejected, "other_excess": other}
        fmt = files[rel]["format"]
        rows[fmt].update(fig)
        rows["class:" + files[rel]["class"]].update(fig)
        rows["all"].update(fig)
        by_key[key].update(fig)
        # The scanner counts per file and key: a pair is one form's only when all its values
        # share that form; the others are pooled as "mixed".
        pair_forms = (forms or {}).get(pair, set())
        form = next(iter(pair_forms)) if len(pair_forms) == 1 else ("mixed" if pair_forms else "-")
        by_form[f"{key} {form}"].update(fig)
    return rows, by_key, by_form


def pct(num, den):
    return "-" if den == 0 else f"{100.0 * num / den:.1f}%"


def precision_of(fig):
    den = fig["found"] + fig["false_rejected"] + fig["other_excess"]
    return fig["found"], den


def table(title, rows, order, file_counts=None):
    print(title)
    print(f"  {'':24} {'files':>6} {'expect':>7} {'found':>7} {'missed':>7} {'reject':>7} {'falseR':>7} "
          f"{'other+':>7} {'unread':>7} {'unread+':>7} {'recall':>8} {'precis':>8}")
    for name in order:
        fig = rows.get(name, collections.Counter())
        files = "" if file_counts is None else str(file_counts.get(name, 0))
        p_num, p_den = precision_of(fig)
        print(f"  {name:24} {files:>6} {fig['expected']:7d} {fig['found']:7d} {fig['missed']:7d} "
              f"{fig['rejected']:7d} {fig['false_rejected']:7d} {fig['other_excess']:7d} {fig['unread']:7d} "
              f"{fig['unread_plus']:7d} {pct(fig['found'], fig['expected']):>8} {pct(p_num, p_den):>8}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--results", required=True, action="append", help="JSON lines; may be repeated")
    ap.add_argument("--corpus", help="corpus folder (default: corpus/ beside the manifest)")
    ap.add_argument("--label", default="", help="name printed in the title")
    ap.add_argument("--keys", help="comma-separated pattern keys to score (default: every key)")
    ap.add_argument("--json", help="also write the figures here")
    ap.add_argument("--strict", action="store_true", help="exit 1 when a goal is missed")
    args = ap.parse_args()

    corpus = os.path.realpath(args.corpus or os.path.join(os.path.dirname(os.path.abspath(args.manifest)), "corpus"))
    files, counts, planted_keys, forms = load_manifest(args.manifest)
    reported, unknown, summaries = load_results(args.results, corpus, files)
    keys = {k.strip() for k in args.keys.split(",")} if args.keys else None
    rows, by_key, by_form = score(files, counts, reported, keys, forms)

    file_counts = collections.Counter()
    for rec in files.values():
        file_counts[rec["format"]] += 1
        file_counts["class:" + rec["class"]] += 1
        file_counts["all"] += 1
    formats = sorted({rec["format"] for rec in files.values()})
    classes = [c for c in ("class:document", "class:archive", "class:image", "class:scanned") if file_counts[c]]
    label = f" ({args.label})" if args.label else ""
    table(f"by format of the top-level file{label}:", rows, formats + classes + ["all"], file_counts)
    table(f"by pattern key{label}:", by_key, sorted(by_key))
    table(f"by pattern key and written form{label}:", by_form, sorted(by_form))
    if unknown:
        print(f"  detections outside the manifest's files: {dict(unknown)}")

    goals = {}
    for cls, goal in RECALL_GOAL.items():
        fig = rows.get("class:" + cls)
        if fig and fig["expected"]:
            goals[f"recall {cls} >= {goal:.0%}"] = fig["found"] / fig["expected"] >= goal
    per_format_misses = [f for f in formats if rows[f]["missed"] and files_class(files, f) in ("document", "archive")]
    goals["no false detection of a rejected value (falseR = 0)"] = rows["all"]["false_rejected"] == 0
    goals["no other false detection (other+ = 0)"] = rows["all"]["other_excess"] == 0 and not unknown
    for name, ok in goals.items():
        print(f"goal {name}: {'PASS' if ok else 'FAIL'}")
    if per_format_misses:
        print("text-bearing formats with misses: " + ", ".join(per_format_misses))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"by_format": rows, "by_key": by_key, "by_form": by_form, "unknown": unknown, "goals": goals,
                       "summaries": summaries}, f, ensure_ascii=False, indent=1)
    return 1 if args.strict and not all(goals.values()) else 0


def files_class(files, fmt):
    for rec in files.values():
        if rec["format"] == fmt:
            return rec["class"]
    return None


if __name__ == "__main__":
    sys.exit(main())
