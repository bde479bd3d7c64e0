#!/usr/bin/python3
"""Generates the plain-text benchmark corpus and its manifest.

    gen_text_corpus.py --out DIR [--files N] [--total-mb M] [--seed S]
    gen_text_corpus.py --verify --out DIR [--patterns deploy/PatternList.txt]

The corpus goes to DIR/corpus/ (nested folders, Korean and ASCII names), the manifest to
DIR/manifest.jsonl. Text files are UTF-8 (with and without BOM), CP949, UTF-16 LE and BE (with
BOM), with "\\n" or "\\r\\n" line ends; a few are .csv; a few ".txt" files are binary. Filler is
made-up Korean syllables and ASCII pseudo-words with short numbers that no default pattern
matches. Numbers of every default pattern are planted in every written form the set takes
(KEY_FORMS: hyphens, blanks, dots, no separator, +82, card groupings, region names), one form per
key and file: valid ones (correct dates and check digits, and births from 2020-10 with a wrong
check digit, which carry no check digit) and ones that must be rejected (failed checksums,
impossible dates, future births, failed Luhn or business checksum, Luhn-valid numbers of no card
issuer, numbers inside longer runs, and look-alikes the expressions do not match at all). Every
number is synthesised here; none is real.

Manifest lines (JSON):
    {"type": "corpus", ...}                                 once, first
    {"type": "file", "file", "encoding", "bom", "newline", "size", "planted"}   per file
    {"type": "value", "file", "key", "value", "expected", "reason", "line", "offset"}
"file" is relative to DIR/corpus; "line" is 1-based; "offset" is the character index in the
decoded text (after the BOM).

--verify re-reads every file in its encoding, checks each planted value is at its offset, and
scans the text as the client does (expressions in list order, rules of vltrules.py, verified
values taken out): exactly the values to be found must be reported, each under its own key.
"""

import argparse
import collections
import datetime
import json
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vltrules  # noqa: E402

ENCODINGS = [
    # name, Python codec, BOM bytes, weight
    ("utf-8", "utf-8", b"", 40),
    ("utf-8-bom", "utf-8", b"\xef\xbb\xbf", 15),
    ("cp949", "cp949", b"", 25),
    ("utf-16-le", "utf-16-le", b"\xff\xfe", 10),
    ("utf-16-be", "utf-16-be", b"\xfe\xff", 10),
]
CODEC = {name: (codec, bom) for name, codec, bom, _ in ENCODINGS}

# ---------------------------------------------------------------------------------------------
# Filler text


def hangul_syllable(rng):
    cho = rng.randrange(19)
    jung = rng.randrange(21)
    jong = 0 if rng.random() < 0.6 else rng.randrange(1, 28)
    return chr(0xAC00 + (cho * 21 + jung) * 28 + jong)


PARTICLES = ["은", "는", "이", "가", "을", "를", "에", "에서", "으로", "와", "과", "의", "도", "만"]
ENDINGS = ["합니다.", "입니다.", "했습니다.", "있습니다.", "됩니다.", "하였다.", "이다.", "요.", "함."]
ASCII_ONSETS = "b c d f g h j k l m n p r s t v w z ch sh th tr st pl".split()
ASCII_VOWELS = "a e i o u ai ea ou io".split()


def korean_word(rng):
    word = "".join(hangul_syllable(rng) for _ in range(rng.randint(1, 4)))
    if rng.random() < 0.4:
        word += rng.choice(PARTICLES)
    return word


def ascii_word(rng):
    word = "".join(rng.choice(ASCII_ONSETS) + rng.choice(ASCII_VOWELS) for _ in range(rng.randint(1, 3)))
    if rng.random() < 0.1:
        word = word.capitalize()
    return word


def small_number(rng):
    # At most four digits and never in a form any default expression matches.
    form = rng.randrange(5)
    if form == 0:
        return f"{rng.randint(1990, 2030)}년"
    if form == 1:
        return f"{rng.randint(1, 999)}개"
    if form == 2:
        return f"{rng.randint(0, 23)}시 {rng.randint(0, 59)}분"
    if form == 3:
        return f"{rng.randint(1, 99)}.{rng.randint(0, 9)}%"
    return str(rng.randint(0, 9999))


def filler_line(rng):
    korean = rng.random() < 0.7
    words = []
    for _ in range(rng.randint(4, 30)):
        r = rng.random()
        if r < 0.06:
            words.append(small_number(rng))
        elif korean and r < 0.9:
            words.append(korean_word(rng))
        else:
            words.append(ascii_word(rng))
    line = " ".join(words)
    if korean:
        line += " " + rng.choice(ENDINGS)
    else:
        line += "."
    return line


class FillerPool:
    def __init__(self, rng, size=6000):
        self.lines = [filler_line(rng) for _ in range(size)]
        self.sizes = {
            "utf-8": [len(s.encode("utf-8")) for s in self.lines],
            "cp949": [len(s.encode("cp949")) for s in self.lines],
            "utf-16": [2 * len(s) for s in self.lines],
        }

    def encoded_size(self, index, encoding):
        if encoding.startswith("utf-16"):
            return self.sizes["utf-16"][index]
        if encoding == "cp949":
            return self.sizes["cp949"][index]
        return self.sizes["utf-8"][index]


# ---------------------------------------------------------------------------------------------
# Planted numbers


def rand_digits(rng, n):
    return "".join(rng.choice("0123456789") for _ in range(n))


def rand_date(rng, start, end):
    return start + datetime.timedelta(days=rng.randrange((end - start).days + 1))


SEP = {"hyphen": "-", "blank": " ", "dot": ".", "none": ""}


def sep_of(form):
    """The separator of a written form ("4-6-5 blank" -> " ")."""
    return SEP[form.split()[-1]]


def resident(rng, yy, mm, dd, gender, check="ok", form="hyphen"):
    first12 = f"{yy:02d}{mm:02d}{dd:02d}{gender}{rand_digits(rng, 5)}"
    c = vltrules.resident_check_digit(first12)
    if check == "bad":
        c = (c + rng.randint(1, 9)) % 10
    digits = first12 + str(c)
    return digits[:6] + sep_of(form) + digits[6:]


def resident_born(rng, start, end, genders, check="ok", form="hyphen"):
    d = rand_date(rng, start, end)
    return resident(rng, d.year % 100, d.month, d.day, rng.choice(genders), check, form)


D = datetime.date
OLD_1900 = (D(1930, 1, 1), D(1999, 12, 31))
OLD_2000 = (D(2000, 1, 1), D(2020, 9, 30))
NEW_2020 = (D(2020, 10, 1), D(2024, 12, 31))


def business(rng, check="ok", form="hyphen", office=None):
    office = office if office is not None else rng.randint(101, 999)
    first9 = f"{office:03d}{rng.randint(1, 99):02d}{rng.randint(1, 9999):04d}"
    c = vltrules.business_check_digit(first9)
    if check == "bad":
        c = (c + rng.randint(1, 9)) % 10
    d = first9 + str(c)
    s = sep_of(form)
    return f"{d[:3]}{s}{d[3:5]}{s}{d[5:]}"


# Issuer prefixes and lengths for each card grouping (see vltrules.CARD_ISSUERS).
CARD_BRANDS = {
    "4-4-4-4": [("4", 16), ("51", 16), ("55", 16), ("2221", 16), ("2720", 16), ("3530", 16), ("6011", 16),
                ("62", 16), ("9410", 16), ("9512", 16)],
    "4-6-5": [("34", 15), ("37", 15)],
    "4-6-4": [("36", 14), ("300", 14), ("3095", 14)],
    "none": [("4", 13), ("4", 16), ("4", 19), ("37", 15), ("36", 14), ("62", 17), ("5", 16), ("9430", 16)],
}
GROUPS = {"4-4-4-4": (4, 4, 4, 4), "4-6-5": (4, 6, 5), "4-6-4": (4, 6, 4)}


def card_digits(rng, prefix, length, check="ok"):
    body = prefix + rand_digits(rng, length - 1 - len(prefix))
    c = vltrules.luhn_check_digit(body)
    if check == "bad":
        c = str((int(c) + rng.randint(1, 9)) % 10)
    return body + c


def card_written(digits, form):
    grouping = form.split()[0]
    if grouping == "none":
        return digits
    parts, pos = [], 0
    for n in GROUPS[grouping]:
        parts.append(digits[pos:pos + n])
        pos += n
    return sep_of(form).join(parts)


def card(rng, check="ok", form="4-4-4-4 hyphen"):
    prefix, length = rng.choice(CARD_BRANDS[form.split()[0]])
    return card_written(card_digits(rng, prefix, length, check), form)


def card_no_issuer(rng, form="4-4-4-4 hyphen"):
    # 16 digits passing Luhn under a prefix no issuer uses (tracking and order numbers).
    grouping = form.split()[0]
    if grouping not in ("4-4-4-4", "none"):
        form = "4-4-4-4 " + form.split()[-1] if grouping != "none" else form
    return card_written(card_digits(rng, rng.choice(["1", "7", "80", "88", "21", "00", "93"]), 16), form)


def card_wrong_length(rng, form="4-4-4-4 hyphen"):
    # An American Express prefix in 16 digits, or a Mastercard one in 15.
    grouping = form.split()[0]
    if grouping == "4-6-5":
        return card_written(card_digits(rng, "51", 15), form)
    if grouping == "4-6-4":
        return card_written(card_digits(rng, "4", 14), form)
    return card_written(card_digits(rng, rng.choice(["34", "37"]), 16), form)


REGIONS = ["서울", "부산", "경기", "강원", "충북", "충남", "전북", "전남", "경북", "경남", "제주", "대구", "인천", "광주",
           "대전", "울산"]


def driver(rng, region=None, form="hyphen", name=None):
    s = sep_of(form)
    year, serial, check = rand_digits(rng, 2), rand_digits(rng, 6), rand_digits(rng, 2)
    if form.startswith("region"):
        joiner = rng.choice(["", " "]) if s != "" else " "
        return f"{name or rng.choice(REGIONS)}{joiner}{year}{s}{serial}{s}{check}"
    region = region if region is not None else rng.randint(11, 28)
    return f"{region:02d}{s}{year}{s}{serial}{s}{check}"


PASSPORT_LETTERS = "MSRODG"


def passport_old(rng, letter=None, form="none"):
    return (letter or rng.choice(PASSPORT_LETTERS)) + sep_of(form) + rand_digits(rng, 8)


def passport_new(rng, middle=None, form="none"):
    middle = middle or rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ")
    return rng.choice(PASSPORT_LETTERS) + sep_of(form) + rand_digits(rng, 3) + middle + rand_digits(rng, 4)


def phone(rng, form="hyphen", prefix=None):
    s = sep_of(form)
    if prefix is None:
        prefix = "010" if rng.random() < 0.8 else "01" + rng.choice("16789")
    middle = rand_digits(rng, 4) if prefix == "010" or rng.random() < 0.5 else rand_digits(rng, 3)
    last = rand_digits(rng, 4)
    if form.startswith("+82"):
        lead = "+82" + rng.choice(["", " ", "-"] if s == "" else [s, " "])
        if s == "":
            lead = "+82"
        return f"{lead}{prefix[1:]}{s}{middle}{s}{last}"
    return f"{prefix}{s}{middle}{s}{last}"


def email(rng):
    local = ascii_word(rng).lower() + rng.choice(["", ".", "_"]) + ascii_word(rng).lower()
    if rng.random() < 0.5:
        local += str(rng.randint(1, 999))
    return local + "@" + rng.choice(["example.com", "example.org", "example.net", "example.co.kr"])


# The written forms of each key; a file writes all values of one key in one form, so the scorer
# can count each form apart (the scanner reports a count per file and key).
KEY_FORMS = {
    "1-1011": ["hyphen", "blank", "dot"],
    "1-1012": ["none"],
    "1-1013": ["hyphen", "blank", "dot", "none"],
    "2-2011": ["hyphen", "blank", "dot", "none", "region hyphen", "region blank", "region dot", "region none"],
    "3-3011": ["none", "hyphen", "blank", "dot"],
    "3-3012": ["none", "hyphen", "blank", "dot"],
    "4-4011": ["hyphen", "blank", "dot", "none"],
    "5-5011": ["hyphen", "blank", "dot", "none", "+82 hyphen", "+82 blank", "+82 none"],
    "6-6011": [f"{g} {s}" for g in ("4-4-4-4", "4-6-5", "4-6-4") for s in ("hyphen", "blank", "dot")] + ["none"],
    "7-7011": ["none"],
}

# (weight, key, expected, reason, make(rng, form) -> value)
CASES = [
    # 1-1011 resident registration, separated
    (6, "1-1011", "found", "valid, born 1900s", lambda r, f: resident_born(r, *OLD_1900, (1, 2), form=f)),
    (4, "1-1011", "found", "valid, born 2000-2020.09", lambda r, f: resident_born(r, *OLD_2000, (3, 4), form=f)),
    (3, "1-1011", "found", "born from 2020-10, wrong check digit",
     lambda r, f: resident_born(r, *NEW_2020, (3, 4), check="bad", form=f)),
    (1, "1-1011", "found", "born from 2020-10, right check digit",
     lambda r, f: resident_born(r, *NEW_2020, (3, 4), form=f)),
    (1, "1-1011", "found", "born 2020-10-01, wrong check digit",
     lambda r, f: resident(r, 20, 10, 1, r.choice((3, 4)), check="bad", form=f)),
    (1, "1-1011", "found", "valid, leap day 2000-02-29", lambda r, f: resident(r, 0, 2, 29, r.choice((3, 4)), form=f)),
    (3, "1-1011", "rejected", "check digit fails, born before 2020-10",
     lambda r, f: resident_born(r, *OLD_1900, (1, 2), check="bad", form=f)),
    (1, "1-1011", "rejected", "check digit fails, born 2020-09-30",
     lambda r, f: resident(r, 20, 9, 30, r.choice((3, 4)), check="bad", form=f)),
    (1, "1-1011", "rejected", "impossible date Feb 30", lambda r, f: resident(r, r.randint(50, 99), 2, 30, 1, form=f)),
    (1, "1-1011", "rejected", "impossible date Apr 31", lambda r, f: resident(r, r.randint(50, 99), 4, 31, 2, form=f)),
    (1, "1-1011", "rejected", "Feb 29 in a common year", lambda r, f: resident(r, 99, 2, 29, r.choice((1, 2)), form=f)),
    (1, "1-1011", "rejected", "birth date in the future (2099)", lambda r, f: resident(r, 99, 1, 15, 3, form=f)),
    (1, "1-1011", "rejected", "month 13, not matched by the expression",
     lambda r, f: resident(r, 85, 13, 1, 1, form=f)),
    (1, "1-1011", "rejected", "mixed separators, not matched",
     lambda r, f: resident_born(r, *OLD_1900, (1, 2), form="hyphen").replace("-", " -")),
    # 1-1012 resident registration, thirteen digits in a row
    (3, "1-1012", "found", "valid, no separator",
     lambda r, f: resident_born(r, *OLD_1900, (1, 2), form="none")),
    (1, "1-1012", "found", "born from 2020-10, wrong check digit, no separator",
     lambda r, f: resident_born(r, *NEW_2020, (3, 4), check="bad", form="none")),
    (2, "1-1012", "rejected", "check digit fails, no separator",
     lambda r, f: resident_born(r, *OLD_2000, (3, 4), check="bad", form="none")),
    (1, "1-1012", "rejected", "impossible date Feb 30, no separator",
     lambda r, f: resident(r, r.randint(50, 99), 2, 30, 2, form="none")),
    (1, "1-1012", "rejected", "inside a 20-digit run",
     lambda r, f: rand_digits(r, 3) + resident_born(r, *OLD_1900, (1, 2), form="none") + rand_digits(r, 4)),
    (1, "1-1012", "rejected", "after a letter",
     lambda r, f: r.choice("ABKXZ") + resident_born(r, *OLD_1900, (1, 2), form="none")),
    # 1-1013 foreigner registration
    (3, "1-1013", "found", "valid foreigner number", lambda r, f: resident_born(r, *OLD_1900, (5, 6), form=f)),
    (2, "1-1013", "found", "valid foreigner number, 2000s",
     lambda r, f: resident_born(r, *OLD_2000, (7, 8), form=f)),
    (1, "1-1013", "found", "foreigner born from 2020-10, wrong check digit",
     lambda r, f: resident_born(r, *NEW_2020, (7, 8), check="bad", form=f)),
    (2, "1-1013", "rejected", "foreigner check digit fails",
     lambda r, f: resident_born(r, *OLD_1900, (5, 6), check="bad", form=f)),
    (1, "1-1013", "rejected", "impossible date Nov 31", lambda r, f: resident(r, r.randint(50, 99), 11, 31, 5, form=f)),
    # 2-2011 driver licence (no check digit)
    (3, "2-2011", "found", "driver licence", lambda r, f: driver(r, form=f)),
    (1, "2-2011", "rejected", "region 29 or an unknown region name, not matched",
     lambda r, f: driver(r, 29, form=f) if not f.startswith("region") else driver(r, form=f, name="평양")),
    (1, "2-2011", "rejected", "a digit too many, not matched", lambda r, f: driver(r, form=f) + r.choice("0123456789")),
    # 3-3011 / 3-3012 passports
    (3, "3-3011", "found", "passport, old form", lambda r, f: passport_old(r, form=f)),
    (1, "3-3011", "rejected", "lower-case type letter, not matched",
     lambda r, f: passport_old(r, r.choice("msrodg"), form=f)),
    (1, "3-3011", "rejected", "unknown type letter, not matched", lambda r, f: passport_old(r, r.choice("XZKP"), form=f)),
    (1, "3-3011", "rejected", "inside a word, not matched",
     lambda r, f: r.choice("AKQ") + passport_old(r, form="none")),
    (3, "3-3012", "found", "passport, new form", lambda r, f: passport_new(r, form=f)),
    (1, "3-3012", "rejected", "lower-case middle letter, not matched",
     lambda r, f: passport_new(r, r.choice("abcdefghijklmnopqrstuvwxyz"), form=f)),
    # 4-4011 business registration
    (3, "4-4011", "found", "business number, checksum ok", lambda r, f: business(r, form=f)),
    (3, "4-4011", "rejected", "business checksum fails", lambda r, f: business(r, "bad", form=f)),
    (1, "4-4011", "rejected", "tax office code below 101", lambda r, f: business(r, form=f, office=r.randint(20, 99))),
    # 5-5011 mobile phone
    (3, "5-5011", "found", "mobile phone", lambda r, f: phone(r, form=f)),
    (1, "5-5011", "rejected", "not a mobile prefix, not matched",
     lambda r, f: phone(r, form=f.replace("+82 ", ""), prefix=r.choice(["020", "012", "015"]))),
    (1, "5-5011", "rejected", "a digit too many, not matched",
     lambda r, f: phone(r, form=f, prefix="010") + r.choice("0123456789")),
    # 6-6011 payment card
    (3, "6-6011", "found", "card, Luhn and issuer ok", lambda r, f: card(r, form=f)),
    (2, "6-6011", "rejected", "card, Luhn fails", lambda r, f: card(r, "bad", form=f)),
    (2, "6-6011", "rejected", "Luhn ok, no issuer", lambda r, f: card_no_issuer(r, form=f)),
    (1, "6-6011", "rejected", "Luhn ok, length no issuer gives", lambda r, f: card_wrong_length(r, form=f)),
    (1, "6-6011", "rejected", "inside a 20-digit run",
     lambda r, f: card_digits(r, "4", 16) + rand_digits(r, 4)),
    # 7-7011 e-mail
    (2, "7-7011", "found", "e-mail address", lambda r, f: email(r)),
    (1, "7-7011", "rejected", "no top-level domain, not matched",
     lambda r, f: email(r).split("@")[0] + "@" + r.choice(["localhost", "intranet", "mail"])),
]

_DEFAULT_PATTERNS = None


def default_patterns():
    global _DEFAULT_PATTERNS
    if _DEFAULT_PATTERNS is None:
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "deploy", "PatternList.txt")
        _DEFAULT_PATTERNS = [(p, vltrules.python_regex(p.expression)) for p in vltrules.read_pattern_file(path)]
    return _DEFAULT_PATTERNS


def claimed_elsewhere(key, value):
    """True when a pattern other than `key` would report `value` (or a part of it): such a value
    would be scored under the wrong key, so it is drawn again."""
    for p, rx in default_patterns():
        if p.key == key:
            continue
        for m in rx.finditer(" " + value + " "):
            if vltrules.verdict(p, m.group(0)):
                return True
    return False


def make_value(rng, case, form):
    for _ in range(100):
        value = case[4](rng, form)
        if not claimed_elsewhere(case[1], value):
            return value
    raise AssertionError(f"no value for {case[1]} {case[3]} in form {form}")


LABELS = {
    "1-1011": ["주민등록번호", "주민번호", "RRN", "생년월일/번호"],
    "1-1012": ["주민번호", "번호", "ID"],
    "1-1013": ["외국인등록번호", "외국인번호", "ARC"],
    "2-2011": ["운전면허", "면허번호", "license"],
    "3-3011": ["여권번호", "passport"],
    "3-3012": ["여권", "passport no"],
    "4-4011": ["사업자등록번호", "사업자번호", "biz"],
    "5-5011": ["휴대폰", "연락처", "mobile"],
    "6-6011": ["카드번호", "신용카드", "card"],
    "7-7011": ["이메일", "메일", "e-mail"],
}


class CaseCycle:
    """Hands out case types round-robin over a shuffled, weighted list so that even a small
    corpus holds every case."""

    def __init__(self, rng):
        self.rng = rng
        self.order = [case for case in CASES for _ in range(case[0])]
        self.pos = len(self.order)

    def next(self):
        if self.pos >= len(self.order):
            self.rng.shuffle(self.order)
            self.pos = 0
        case = self.order[self.pos]
        self.pos += 1
        return case


# ---------------------------------------------------------------------------------------------
# Layout

FOLDER_WORDS = ["문서", "자료", "인사", "회계", "archive", "hr data", "고객 명단", "backup", "2023", "보고서",
                "tmp", "공유", "projects", "영업팀", "old files"]
FILE_WORDS = ["보고서", "memo", "명단", "notes", "회의록", "list", "고객정보", "draft", "정리", "export"]


def make_folders(rng, count):
    folders = []
    for i in range(count):
        depth = rng.randint(1, 4)
        parts = [f"{rng.choice(FOLDER_WORDS)}_{rng.randrange(100):02d}" for _ in range(depth - 1)]
        parts.append(f"d{i:04d}")
        folders.append(os.path.join(*parts))
    return folders


def file_sizes(rng, files, total_bytes):
    weights = [rng.lognormvariate(0, 1.3) for _ in range(files)]
    if files >= 20:
        # A few large files, so readers cross their piece boundaries.
        for i in rng.sample(range(files), max(1, files // 2000)):
            weights[i] *= 60
    scale = total_bytes / sum(weights)
    return [max(256, int(w * scale)) for w in weights]


# ---------------------------------------------------------------------------------------------
# Generation


def plant_text(rng, key, value):
    label = rng.choice(LABELS[key])
    before = rng.choice([f"{label}: ", f"{label} ", f"({label}) ", f"{label}\t", f"{label}="])
    after = rng.choice(["", " ", ", ", ") ", ". "]) if key != "7-7011" else rng.choice(["", " ", ", "])
    if after == ") ":
        before = "(" + before.lstrip("(")
    return before, value, after


def generate_text_file(rng, pool, cycle, target, encoding, csv):
    """Returns (text, newline, planted entries without 'file')."""
    newline = "\r\n" if rng.random() < 0.3 else "\n"
    per_plant = 12000
    n_plants = 0 if rng.random() < 0.15 else max(1, min(400, int(target / per_plant * rng.uniform(0.5, 1.5))))
    nl_size = len(newline) * (2 if encoding.startswith("utf-16") else 1)
    lines = []
    size = 0
    if csv:
        lines.append("이름,번호1,번호2,비고")
    while size < target:
        i = rng.randrange(len(pool.lines))
        lines.append(i)
        size += pool.encoded_size(i, encoding) + nl_size
    # Choose the lines that carry planted numbers.
    n_plants = min(n_plants, max(1, len(lines)))
    plant_at = sorted(rng.sample(range(len(lines) + 1), n_plants)) if n_plants else []
    plant_set = collections.Counter(plant_at)

    out = []
    offset = 0
    line_no = 0
    entries = []

    def emit(text):
        nonlocal offset, line_no
        out.append(text)
        out.append(newline)
        offset += len(text) + len(newline)
        line_no += 1

    # One written form per key in this file.
    forms = {key: rng.choice(choices) for key, choices in KEY_FORMS.items()}
    for idx in range(len(lines) + 1):
        for _ in range(plant_set.get(idx, 0)):
            case = cycle.next()
            _, key, expected, reason, _ = case
            form = forms[key]
            value = make_value(rng, case, form)
            if csv:
                # The value goes in its own cell of a fresh row.
                name = "".join(hangul_syllable(rng) for _ in range(3))
                prefix = name + ","
                row = prefix + value + "," + korean_word(rng)
                col = len(prefix)
            else:
                before, value, after = plant_text(rng, key, value)
                if rng.random() < 0.5:
                    filler = pool.lines[rng.randrange(len(pool.lines))]
                    prefix = filler + " " + before
                else:
                    prefix = before
                row = prefix + value + after
                if rng.random() < 0.5:
                    row += " " + pool.lines[rng.randrange(len(pool.lines))]
                col = len(prefix)
            entries.append({"key": key, "form": form, "value": value, "expected": expected, "reason": reason,
                            "line": line_no + 1, "offset": offset + col})
            emit(row)
        if idx < len(lines):
            item = lines[idx]
            emit(item if isinstance(item, str) else pool.lines[item])
    return "".join(out), newline, entries


def binary_bytes(rng, size):
    # Control bytes and bytes >= 0x80 only: no ASCII letter or digit in any reading, UTF-16
    # included, so no expression can match.
    alphabet = bytes(list(range(0x00, 0x20)) + list(range(0x80, 0x100)))
    return bytes(rng.choice(alphabet) for _ in range(size))


def generate(args):
    rng = random.Random(args.seed)
    out = os.path.abspath(args.out)
    corpus = os.path.join(out, "corpus")
    if os.path.exists(corpus) and os.listdir(corpus):
        sys.exit(f"{corpus} is not empty; remove it first")
    os.makedirs(corpus, exist_ok=True)
    pool = FillerPool(rng)
    cycle = CaseCycle(rng)
    total_bytes = int(args.total_mb * 1024 * 1024)
    sizes = file_sizes(rng, args.files, total_bytes)
    folders = make_folders(rng, max(4, args.files // 40))
    n_binary = max(2, args.files // 300)
    n_csv = max(2, args.files // 20)
    kinds = ["binary"] * n_binary + ["csv"] * n_csv + ["text"] * (args.files - n_binary - n_csv)
    rng.shuffle(kinds)
    enc_names = [e[0] for e in ENCODINGS]
    enc_weights = [e[3] for e in ENCODINGS]

    manifest_path = os.path.join(out, "manifest.jsonl")
    written = 0
    planted = collections.Counter()
    with open(manifest_path, "w", encoding="utf-8") as manifest:
        header = {"type": "corpus", "seed": args.seed, "files": args.files, "total_mb": args.total_mb,
                  "generated": datetime.date.today().isoformat(), "corpus": "corpus"}
        manifest.write(json.dumps(header, ensure_ascii=False) + "\n")
        for n in range(args.files):
            folder = folders[rng.randrange(len(folders))]
            kind = kinds[n]
            word = rng.choice(FILE_WORDS)
            sep = rng.choice(["_", " ", "-"])
            ext = ".csv" if kind == "csv" else ".txt"
            rel = os.path.join(folder, f"{word}{sep}{n:05d}{ext}")
            path = os.path.join(corpus, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if kind == "binary":
                data = binary_bytes(rng, min(sizes[n], 256 * 1024))
                with open(path, "wb") as f:
                    f.write(data)
                manifest.write(json.dumps({"type": "file", "file": rel, "encoding": "binary", "bom": False,
                                           "newline": None, "size": len(data), "planted": 0},
                                          ensure_ascii=False) + "\n")
                written += len(data)
                continue
            encoding = rng.choices(enc_names, enc_weights)[0]
            text, newline, entries = generate_text_file(rng, pool, cycle, sizes[n], encoding, kind == "csv")
            codec, bom = CODEC[encoding]
            data = bom + text.encode(codec)
            with open(path, "wb") as f:
                f.write(data)
            written += len(data)
            manifest.write(json.dumps({"type": "file", "file": rel, "encoding": encoding, "bom": bool(bom),
                                       "newline": "crlf" if newline == "\r\n" else "lf", "size": len(data),
                                       "planted": len(entries)}, ensure_ascii=False) + "\n")
            for e in entries:
                planted[(e["key"], e["expected"])] += 1
                manifest.write(json.dumps({"type": "value", "file": rel, **e}, ensure_ascii=False) + "\n")
            if args.progress and (n + 1) % 500 == 0:
                sys.stderr.write(f"\r{n + 1}/{args.files} files, {written / 1048576:.0f} MB")
    if args.progress:
        sys.stderr.write("\n")
    print(f"{args.files} files, {written / 1048576:.1f} MB in {corpus}")
    print(f"manifest: {manifest_path}")
    for key in sorted({k for k, _ in planted}):
        print(f"  {key}: {planted[(key, 'found')]} to find, {planted[(key, 'rejected')]} to reject")


# ---------------------------------------------------------------------------------------------
# Verification


def read_manifest(path):
    files, values = {}, collections.defaultdict(list)
    with open(path, encoding="utf-8") as f:
        for line in f:
            rec = json.loads(line)
            if rec["type"] == "file":
                files[rec["file"]] = rec
            elif rec["type"] == "value":
                values[rec["file"]].append(rec)
    return files, values


def scan_like_the_client(compiled, text):
    """(key, offset, value) of every detection, as a scan makes them: patterns in list order,
    checked kinds verified, and verified values taken out of the text before the next pattern.
    The scan deletes them; here they become NULs of the same length so that offsets stay put
    (a NUL, like the blank it mostly replaces, is no word character)."""
    reported = set()
    work = text
    for p, rx in compiled:
        kept = []
        for m in rx.finditer(work):
            if vltrules.verdict(p, m.group(0)):
                reported.add((p.key, m.start(), m.group(0)))
                kept.append(m.group(0))
        if p.verifier:
            for value in kept:
                work = work.replace(value, "\0" * len(value))
    return reported


def verify(args):
    vltrules.selftest()
    out = os.path.abspath(args.out)
    corpus = os.path.join(out, "corpus")
    files, values = read_manifest(os.path.join(out, "manifest.jsonl"))
    patterns = vltrules.read_pattern_file(args.patterns)
    compiled = [(p, vltrules.python_regex(p.expression)) for p in patterns]
    by_key = {p.key: p for p in patterns}
    errors = []
    stats = collections.Counter()
    rule_counts = collections.Counter()

    def error(msg):
        errors.append(msg)
        if len(errors) <= 30:
            print("ERROR:", msg)

    on_disk = set()
    for root, _, names in os.walk(corpus):
        for name in names:
            on_disk.add(os.path.relpath(os.path.join(root, name), corpus))
    if on_disk != set(files):
        error(f"files on disk and in the manifest differ: {len(on_disk ^ set(files))} paths")

    for rel, frec in files.items():
        path = os.path.join(corpus, rel)
        with open(path, "rb") as f:
            data = f.read()
        if len(data) != frec["size"]:
            error(f"{rel}: size {len(data)} != manifest {frec['size']}")
        stats["files"] += 1
        if frec["encoding"] == "binary":
            stats["binary"] += 1
            readings = [data.decode("latin-1"), data[: len(data) // 2 * 2].decode("utf-16-le", "replace"),
                        data[: len(data) // 2 * 2].decode("utf-16-be", "replace")]
            for reading in readings:
                for p, rx in compiled:
                    if rx.search(reading):
                        error(f"{rel}: binary file matches {p.key}")
            continue
        codec, bom = CODEC[frec["encoding"]]
        if not data.startswith(bom):
            error(f"{rel}: BOM missing")
        if frec["encoding"] == "utf-8" and data.startswith(b"\xef\xbb\xbf"):
            error(f"{rel}: unexpected BOM")
        text = data[len(bom):].decode(codec)
        stats[frec["encoding"]] += 1
        planted = values.get(rel, [])
        if len(planted) != frec["planted"]:
            error(f"{rel}: {len(planted)} values, file line says {frec['planted']}")
        lines = text.split("\n")
        line_starts = [0]
        for ln in lines[:-1]:
            line_starts.append(line_starts[-1] + len(ln) + 1)
        reported = scan_like_the_client(compiled, text)
        expected_found = set()
        rejected_spans = []
        for v in planted:
            stats["values"] += 1
            off, val = v["offset"], v["value"]
            if text[off:off + len(val)] != val:
                error(f"{rel}: {v['key']} {val} not at offset {off}")
                continue
            if not (line_starts[v["line"] - 1] <= off < line_starts[v["line"] - 1] + len(lines[v["line"] - 1]) + 1):
                error(f"{rel}: {val} not on line {v['line']}")
            if v["key"] not in by_key:
                error(f"{rel}: unknown key {v['key']}")
                continue
            if v["expected"] == "found":
                expected_found.add((v["key"], off, val))
            else:
                rejected_spans.append((off, off + len(val), v))
        for key, off, val in reported:
            form = next((v.get("form", "?") for v in planted if v["offset"] == off), "?")
            rule_counts[(key, form, "reported")] += 1
        for v in planted:
            if v["expected"] == "found":
                hit = (v["key"], v["offset"], v["value"]) in reported
                rule_counts[(v["key"], v.get("form", "?"), "found" if hit else "MISSED")] += 0 if hit else 1
                if not hit:
                    error(f"{rel}: {v['key']} {v['value']!r} ({v.get('form')}, {v['reason']}) is not reported")
        for key, off, val in sorted(reported - expected_found):
            inside = [r for r in rejected_spans if r[0] < off + len(val) and off < r[1]]
            what = f"must-reject value ({inside[0][2]['reason']})" if inside else "unplanted text"
            error(f"{rel}: {key} reports {val!r} at {off}: {what}")
        for _, _, v in rejected_spans:
            rule_counts[(v["key"], v.get("form", "?"), "rejected")] += 1

    print(f"checked {stats['files']} files ({stats['binary']} binary; "
          + ", ".join(f"{e[0]} {stats[e[0]]}" for e in ENCODINGS) + f"), {stats['values']} planted values")
    print("planted values by key and written form (reported = found values reported):")
    for (key, form, outcome), n in sorted(rule_counts.items()):
        if n:
            print(f"  {key:7} {form:16} {outcome:9} {n}")
    if errors:
        print(f"FAILED: {len(errors)} problems")
        return 1
    print("OK: every value is where the manifest says, a scan by the rules reports every value to be "
          "found, under its key, and nothing else")
    return 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", required=True, help="output folder (corpus/ and manifest.jsonl go here)")
    ap.add_argument("--files", type=int, default=10000)
    ap.add_argument("--total-mb", type=float, default=1024)
    ap.add_argument("--seed", type=int, default=20240501)
    ap.add_argument("--progress", action="store_true", help="print progress on stderr")
    ap.add_argument("--verify", action="store_true", help="check an existing corpus against its manifest")
    ap.add_argument("--patterns", default=os.path.join(here, "..", "deploy", "PatternList.txt"),
                    help="pattern list used by --verify")
    args = ap.parse_args()
    if args.verify:
        return verify(args)
    if args.files < 5:
        ap.error("--files must be at least 5")
    generate(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
