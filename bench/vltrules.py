"""Pattern list reading and the number rules, shared by the benchmark scripts.

Standard library only (run with /usr/bin/python3). The rules mirror docs/decisions/0010-verifiers.md and 0041
and are written independently of the C++ verifiers so the benchmark can judge them.

Command line:
    vltrules.py rg PATTERNFILE            print one ripgrep expression per line (keys on stderr)
    vltrules.py keys PATTERNFILE          print "key<TAB>selected<TAB>name" per pattern
    vltrules.py selftest                  check the rules against hand-worked examples
"""

import datetime
import re
import sys

# Which verifier a pattern id uses. Ids not listed here (driver licence 2, phone 5, e-mail 7) are
# reported on the expression alone.
VERIFIER_BY_ID = {
    "1": "resident",
    "3": "passport",
    "4": "business",
    "6": "card",
}

# Birth dates from this day on carry no check digit.
CHECKSUM_END = datetime.date(2020, 10, 1)


class Pattern:
    def __init__(self, pid, subid, name, expression, selected):
        self.pid = pid
        self.subid = subid
        self.key = f"{pid}-{subid}"
        self.name = name
        self.expression = expression
        self.selected = selected
        self.verifier = VERIFIER_BY_ID.get(pid)


def read_pattern_file(path):
    """Reads deploy/PatternList.txt (UTF-8) or an installed PatternList.ini (CP949)."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw.startswith(b"\xef\xbb\xbf"):
        raw = raw[3:]
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        text = raw.decode("cp949", errors="replace")
    patterns = []
    for line in text.splitlines():
        line = line.strip("\r\n")
        if not line.strip():
            continue
        fields = line.split(";")
        if len(fields) < 9:
            continue
        # id;subid;name;expression;f5;category;f7;default selection;f9 -- the expression may
        # itself hold ';', so it is everything between the name and the last five fields.
        expression = ";".join(fields[3:-5])
        selected = fields[-2].strip() == "1"
        patterns.append(Pattern(fields[0].strip(), fields[1].strip(), fields[2], expression, selected))
    return patterns


def python_regex(expression):
    """RE2 expression -> Python `re` (ASCII classes, as RE2's \\d and \\b are)."""
    return re.compile(expression, re.ASCII)


def rg_expression(expression):
    """RE2 expression -> ripgrep's default (Rust regex) syntax, plus a note when it may differ.

    Rust regex makes \\d, \\w and \\b Unicode-aware by default, RE2 keeps them ASCII: a number
    written right after a Hangul syllable matches \\b in RE2 but not in rg. "(?-u:...)" turns that
    off for ASCII-only expressions. RE2-only syntax (\\C, \\Q...\\E, \\pN without braces) has no
    rg equivalent and is reported.
    """
    notes = []
    for token, why in ((r"\C", "\\C (any byte)"), (r"\Q", "\\Q...\\E quoting"), ("(?P=", "named back-reference")):
        if token in expression:
            notes.append(f"uses {why}, not supported by rg")
    if re.search(r"\\[pP][A-Za-z]", expression):
        notes.append("one-letter \\pX class; rg wants \\p{X}")
    if expression.isascii():
        return "(?-u:" + expression + ")", notes
    # Why: a Unicode \b makes rg leave its fast engine; RE2's \b and \d are ASCII anyway.
    return expression.replace("\\b", "(?-u:\\b)").replace("\\d", "[0-9]"), notes


# --- number rules ------------------------------------------------------------------------------

RESIDENT_WEIGHTS = (2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5)
BUSINESS_WEIGHTS = (1, 3, 7, 1, 3, 7, 1, 3, 5)


def century(gender):
    if gender in (9, 0):
        return 1800
    if gender in (1, 2, 5, 6):
        return 1900
    return 2000


def resident_check_digit(first12):
    s = sum(int(d) * w for d, w in zip(first12, RESIDENT_WEIGHTS))
    foreigner = 5 <= int(first12[6]) <= 8
    return ((13 if foreigner else 11) - s % 11) % 10


def birth_date(digits13):
    g = int(digits13[6])
    try:
        return datetime.date(century(g) + int(digits13[0:2]), int(digits13[2:4]), int(digits13[4:6]))
    except ValueError:
        return None


# Separators a verifier skips: the scan removes hyphens, the verifiers blanks and dots.
SEPARATORS = "-. "


def compact(candidate):
    return "".join(ch for ch in candidate if ch not in SEPARATORS)


def is_resident(candidate, today=None):
    today = today or datetime.date.today()
    candidate = compact(candidate)
    if len(candidate) != 13 or not candidate.isascii() or not candidate.isdigit():
        return False
    birth = birth_date(candidate)
    if birth is None or birth > today:
        return False
    if birth >= CHECKSUM_END:
        return True
    return resident_check_digit(candidate[:12]) == int(candidate[12])


def is_passport(candidate):
    candidate = compact(candidate)
    if len(candidate) != 9 or candidate[0] not in "MSRODG":
        return False
    rest = candidate[1:]
    if rest.isascii() and rest.isdigit():
        return True
    return (rest[:3].isascii() and rest[:3].isdigit() and "A" <= rest[3] <= "Z"
            and rest[4:].isascii() and rest[4:].isdigit())


def business_check_digit(first9):
    s = sum(int(d) * w for d, w in zip(first9, BUSINESS_WEIGHTS))
    s += int(first9[8]) * 5 // 10
    return (10 - s % 10) % 10


def is_business(candidate):
    candidate = compact(candidate)
    if len(candidate) != 10 or not candidate.isascii() or not candidate.isdigit():
        return False
    # Tax office code from 101, type code and serial not all zeros (as stdnum.kr.brn).
    if candidate[:3] < "101" or candidate[3:5] == "00" or candidate[5:9] == "0000":
        return False
    return business_check_digit(candidate[:9]) == int(candidate[9])


def luhn_ok(digits):
    total = 0
    for i, ch in enumerate(reversed(digits)):
        v = int(ch)
        if i % 2 == 1:
            v *= 2
            if v > 9:
                v -= 9
        total += v
    return total % 10 == 0


def luhn_check_digit(body):
    for c in "0123456789":
        if luhn_ok(body + c):
            return c
    raise AssertionError("no Luhn digit")


# (first prefix, last prefix, lengths): issuer prefixes compared on as many leading digits as
# the prefix has. Kept as the issuers publish them, not as the C++ table stores them.
CARD_ISSUERS = [
    ("4", "4", (13, 16, 19)),                       # Visa
    ("51", "55", (16,)),                            # Mastercard
    ("2221", "2720", (16,)),                        # Mastercard 2-series
    ("2200", "2204", tuple(range(16, 20))),         # Mir
    ("34", "34", (15,)), ("37", "37", (15,)),       # American Express
    ("300", "305", tuple(range(14, 20))),           # Diners Club
    ("3095", "3095", tuple(range(14, 20))),
    ("36", "36", tuple(range(14, 20))),
    ("38", "39", tuple(range(14, 20))),
    ("3528", "3589", tuple(range(16, 20))),         # JCB
    ("6011", "6011", tuple(range(16, 20))),         # Discover
    ("644", "659", tuple(range(16, 20))),
    ("62", "62", tuple(range(16, 20))),             # UnionPay
    ("50", "50", tuple(range(13, 20))),             # Maestro
    ("56", "69", tuple(range(13, 20))),
    ("94", "95", (16,)),                            # Korean domestic cards
]


def card_issuer_ok(digits):
    for first, last, lengths in CARD_ISSUERS:
        head = digits[:len(first)]
        if first <= head <= last and len(digits) in lengths:
            return True
    return False


def is_card(candidate):
    candidate = compact(candidate)
    if not 13 <= len(candidate) <= 19 or not candidate.isascii() or not candidate.isdigit():
        return False
    return luhn_ok(candidate) and card_issuer_ok(candidate)


VERIFIERS = {
    "resident": is_resident,
    "passport": is_passport,
    "business": is_business,
    "card": is_card,
}


def verdict(pattern, match_text, today=None):
    """True when a match of `pattern` should be reported (verifier passes or none applies)."""
    if pattern.verifier is None:
        return True
    candidate = match_text.replace("-", "")
    if pattern.verifier == "resident":
        return is_resident(candidate, today)
    return VERIFIERS[pattern.verifier](candidate)


def selftest():
    """Hand-worked examples (synthetic numbers), so a slip in a rule shows up before a run."""
    day = datetime.date(2024, 6, 1)
    # 9,0,0,1,0,1,1,2,3,4,5,6 x 2,3,4,5,6,7,8,9,2,3,4,5 = 124; 124 mod 11 = 3; (11 - 3) mod 10 = 8
    assert is_resident("9001011234568", day)
    assert not is_resident("9001011234567", day)
    # Foreigner: same sum with 5 in place of 1 at the seventh digit: 124 + 4*8 = 156; 156 mod 11
    # = 2; (13 - 2) mod 10 = 1
    assert is_resident("9001015234561", day)
    assert not is_resident("9001015234568", day)
    assert is_resident("2010013000000", day)       # 2020-10-01: no check digit
    # 2020-09-30: check digit applies; 4+45+18+24 = 91, 91 mod 11 = 3, (11 - 3) mod 10 = 8
    assert not is_resident("2009303000000", day)
    assert is_resident("2009303000008", day)
    assert not is_resident("9902291000000", day)   # 1999-02-29 does not exist
    assert not is_resident("2501013000000", day)   # after `day`
    # 1,2,3,4,5,6,7,8,9 x 1,3,7,1,3,7,1,3,5 = 1+6+21+4+15+42+7+24+45 = 165; + 9*5//10 = 4 -> 169;
    # (10 - 9) mod 10 = 1
    assert is_business("1234567891") and not is_business("1234567890")
    assert is_card("4111111111111111") and not is_card("4111111111111112")
    assert is_card("4111 1111 1111 1111") and is_card("3782.822463.10005")  # Amex, 15 digits
    assert not is_card("1234567890123452")      # Luhn passes, no issuer starts with 1
    assert not is_card("3400000000000000")      # Amex has 15 digits only
    assert is_business("220.81.23455") and not is_business("0101234567")  # code below 101
    assert is_resident("900101 1234568", day) and is_passport("M 12345678")
    assert is_passport("M12345678") and is_passport("M123A4567") and not is_passport("m12345678")
    assert not is_passport("M123a4567")


def main(argv):
    if len(argv) == 2 and argv[1] == "selftest":
        selftest()
        print("rules: OK")
        return 0
    if len(argv) != 3 or argv[1] not in ("rg", "keys"):
        sys.stderr.write(__doc__)
        return 2
    patterns = read_pattern_file(argv[2])
    for p in patterns:
        if argv[1] == "keys":
            print(f"{p.key}\t{int(p.selected)}\t{p.name}")
            continue
        expression, notes = rg_expression(p.expression)
        print(expression)
        for note in notes:
            sys.stderr.write(f"{p.key}: {note}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
