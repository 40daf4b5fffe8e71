#!/usr/bin/env python3
"""Checks the shipped model database db/DBAOp.xml: every record complete, every figure within the
range that its unit allows, the figures of a record consistent with one another, and every record
opening with the comment that names its sources. Then checks that the checks themselves catch the
slips they are there for, on altered copies of the shipped file."""
import copy
import math
import os
import sys
import xml.etree.ElementTree as ET

FIELDS = 21
REAL_PARTS = 40  # the catalogue's floor: the parts a user expects to find
# The one table of sane ranges, read by the same routine as the check command's.
sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
from check_models import read_ranges  # noqa: E402


# Field: (what, unit, low, high). Where 0 is allowed, the model reads it as "none".
_ALL = read_ranges()
RANGES = {k: r[:4] for k, r in _ALL.items() if not r[4]}
SHORT_CIRCUIT = _ALL[13][2:4]  # A, or 0: no current test
IDEAL_LIMITS = (1, 2, 3, 12, 13, 15, 17, 18, 19)  # 0 switches the rating test, clamp or slew limit off
# Makers whose sheet a record may name for its typical figures.
MAKERS = ("TI", "Burr-Brown", "Analog Devices", "ST", "ON Semiconductor", "Intersil", "Linear Technology",
          "Maxim", "Microchip", "National", "Motorola", "Philips", "Fairchild")
# Parts whose sheet prints a typical offset current above its typical bias current (LM4562, SNAS326K:
# 11 nA against 10 nA); for every other part that is a slip.
OFFSET_ABOVE_BIAS = {"LM4562"}
# A 0 that stands for a figure the record does not have, and the words that must say why.
ZERO_SAYS = {9: ("Drift: none given", "Drift: not found"),
             13: ("Short-circuit current: none given", "Short-circuit current: not found")}


def records(root):
    return root.findall("record")


def name_of(rec):
    texts = [t for t in rec.findall("text") if t.get("n") == "1"]
    return texts[0].text if len(texts) == 1 and texts[0].text else None


def numbers(rec, problems, name):
    nums = {}
    for n in rec.findall("num"):
        k = int(n.get("n"))
        if k in nums:
            problems.append(f"{name}: field {k} twice")
        try:
            nums[k] = float(n.text)
        except (TypeError, ValueError):
            problems.append(f"{name}: field {k} is not a number: {n.text!r}")
            nums[k] = math.nan
    missing = [k for k in range(FIELDS) if k not in nums]
    if missing:
        problems.append(f"{name}: fields {missing} missing")
    return nums


def check_stated_bases(name, f, source, problems):
    """The record's words agree with its figures: a 0 for drift or short-circuit current only where the
    comment says the sheet gives none (or that no copy showed it), never a figure where it says so, and
    one maker named for the typical figures."""
    for k, says in ZERO_SAYS.items():
        said = any(s in source for s in says)
        if f.get(k) == 0 and not said:
            problems.append(f"{name}: field {k} is 0 but the record does not say '{says[0]}'")
        if f.get(k) != 0 and said:
            problems.append(f"{name}: field {k} is {f.get(k)} though the record says '{says[0]}' (a borrowed figure)")
    after = source.partition("Typical figures: ")[2]
    if not after.startswith(MAKERS):
        problems.append(f"{name}: no 'Typical figures: MAKER ...' naming the one maker of its typical figures")


def check_real_part(name, f, problems):
    for k, (what, unit, low, high) in RANGES.items():
        if not low <= f.get(k, math.nan) <= high:
            problems.append(f"{name}: field {k} ({what}) {f.get(k)} {unit} outside {low}..{high}")
    isc = f.get(13, math.nan)
    if not (isc == 0 or SHORT_CIRCUIT[0] <= isc <= SHORT_CIRCUIT[1]):
        problems.append(f"{name}: field 13 (short-circuit current) {isc} A outside {SHORT_CIRCUIT} and not 0")
    if f.get(0) not in (1, 14):
        problems.append(f"{name}: field 0 (bitmap) {f.get(0)} is neither 1 nor 14")
    if f.get(6) not in (0, 15) or (f.get(0) == 14 and f.get(6) != 0):
        problems.append(f"{name}: field 6 (offset-null reference) {f.get(6)}: 15 or 0, and 0 for a quad")
    # The figures of one part agree with one another.
    if f[1] > 1.01 * (f[18] - 25) / f[17]:
        problems.append(f"{name}: dissipation {f[1]} W beyond what {f[17]} degC/W and {f[18]} degC allow at 25 degC")
    if f[12] >= f[19]:
        problems.append(f"{name}: saturation {f[12]} V not inside the rail rating {f[19]} V")
    if f[3] > f[19] + 0.5:
        problems.append(f"{name}: input rating {f[3]} V beyond the rail rating {f[19]} V")
    if f[5] > f[14] and name not in OFFSET_ABOVE_BIAS:
        problems.append(f"{name}: offset current {f[5]} A above the bias current {f[14]} A")


def check_ideal(f, problems):
    for k in IDEAL_LIMITS:
        if f.get(k) != 0:
            problems.append(f"IDEAL: field {k} is {f.get(k)}, not 0")
    if not (0 < f.get(8, 0) <= 0.01 and f.get(11, 0) >= 1e6 and f.get(20, 0) >= 1e6):
        problems.append("IDEAL: output resistance, gain or bandwidth not those of an ideal part")


def documented_models(path=os.path.join(HERE, "..", "README.md")):
    """The model names of README's table of the shipped models (first column, comma-separated)."""
    names, inside = set(), False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("| model | kind | datasheet"):
                inside = True
            elif inside and not line.startswith("|"):
                break
            elif inside and not line.startswith("|---"):
                names.update(n.strip() for n in line.split("|")[1].split(","))
    return names


def check(root, documented=None):
    problems = []
    if root.get("numeric") != str(FIELDS):
        problems.append(f"numeric={root.get('numeric')!r}, not {FIELDS}")
    recs = records(root)
    if len(recs) < REAL_PARTS + 1:
        problems.append(f"{len(recs)} records, fewer than {REAL_PARTS} real parts and IDEAL")
    names = [name_of(r) for r in recs]
    # Models are numbered by position: the benchmarks and the demo use the first, LM741.
    if names[:1] != ["LM741"] or names[-1:] != ["IDEAL"]:
        problems.append(f"the first model must be LM741 and the last IDEAL: {names[:1]} ... {names[-1:]}")
    if len(set(names)) != len(names):
        problems.append("a model name appears twice")
    if documented is not None and set(names) - documented:
        problems.append(f"models missing from README's table of models: {sorted(set(names) - documented)}")
    for rec, name in zip(recs, names):
        if name is None or not (0 < len(name) <= 126) or any(not 32 < ord(c) < 127 or c == ";" for c in name):
            problems.append(f"record name {name!r}: 1 to 126 printable ASCII characters, no blank, no ';'")
            continue
        first = rec[0] if len(rec) else None
        source = " ".join(first.text.split()) if first is not None and first.tag is ET.Comment and first.text else ""
        if "Source:" not in source or name.split("-")[0] not in source:
            problems.append(f"{name}: no opening comment naming the part and its sources")
        f = numbers(rec, problems, name)
        if len(f) < FIELDS or any(math.isnan(v) for v in f.values()):
            continue
        if name == "IDEAL":
            check_ideal(f, problems)
        else:
            check_real_part(name, f, problems)
            check_stated_bases(name, f, source, problems)
    return problems


def parse(path):
    return ET.parse(path, parser=ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))).getroot()


def set_field(k, value, record=1):
    def alter(root):
        for n in records(root)[record].findall("num"):
            if n.get("n") == str(k):
                n.text = value
    return alter


def edit_comment(name, old, new):
    def alter(root):
        for rec in records(root):
            if name_of(rec) == name:
                rec[0].text = " ".join(rec[0].text.split()).replace(old, new)
    return alter


def set_named(name, k, value):
    def alter(root):
        for rec in records(root):
            if name_of(rec) == name:
                for n in rec.findall("num"):
                    if n.get("n") == str(k):
                        n.text = value
    return alter


def drop_comment(root):
    rec = records(root)[2]
    rec.remove(rec[0])


def drop_field(root):
    rec = records(root)[3]
    rec.remove([n for n in rec.findall("num") if n.get("n") == "16"][0])


# Slips the checks must catch, each on a fresh copy of the shipped file.
SLIPS = [
    ("gain-bandwidth in Hz", set_field(20, "3e6")),
    ("bias current in nA", set_field(14, "65")),
    ("offset current in pA", set_field(5, "5")),
    ("offset voltage in mV", set_field(4, "3")),
    ("CMRR as a ratio", set_field(10, "1e5")),
    ("open-loop gain in V/V", set_field(11, "2e5")),
    ("input capacitance in pF", set_field(7, "4")),
    ("short-circuit current in mA", set_field(13, "40")),
    ("slew rate in V/s", set_field(15, "1.3e7")),
    ("dissipation the package cannot carry", set_field(1, "2.5")),
    ("saturation beyond the rail", set_field(12, "19")),
    ("offset-null reference on a quad", set_field(6, "15", record=3)),
    ("a field that is no number", set_field(9, "18 uV")),
    ("a record without its source comment", drop_comment),
    ("a record without field 16", drop_field),
    ("IDEAL with a clamp", set_field(12, "13", record=-1)),
    ("a short-circuit figure borrowed where the sheet gives none", set_named("LF355", 13, "0.04")),
    ("a short-circuit test turned off without saying why", set_named("LM741", 13, "0")),
    ("a drift of 0 for a sheet that gives one", set_named("TL071", 9, "0")),
    ("an offset current above the bias current", set_named("LM741", 5, "1e-7")),
    ("typical figures of no named maker", edit_comment("LM358", "Typical figures: TI", "Typical figures from")),
]


def main(path):
    shipped = parse(path)
    documented = documented_models()
    problems = check(shipped, documented)
    for p in problems:
        print("FAIL:", p)
    for what, alter in SLIPS:
        altered = copy.deepcopy(shipped)
        alter(altered)
        if not check(altered):
            problems.append(what)
            print("FAIL: not caught:", what)
    if not check(shipped, documented - {name_of(records(shipped)[-2])}):
        problems.append("a model left out of README's table")
        print("FAIL: not caught: a model left out of README's table")
    if problems:
        return 1
    print(f"{len(records(shipped))} models checked; {len(SLIPS) + 1} kinds of slip caught")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
