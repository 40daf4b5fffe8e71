#!/usr/bin/env python3
"""Reads a model database (DBAOp.xml, or the folder that holds it) and reports every figure of
every record that is missing, no number, or outside its sane range (scripts/model_ranges.tsv),
with its record and field. The record named IDEAL is an ideal part and is left out.
Exit status: 0 when every figure is sane, 1 when one is not, 2 when the file cannot be read.
    scripts/check_models.py [DBAOp.xml | FOLDER]      (default: db/DBAOp.xml)"""
import math
import os
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))


def read_ranges(path=os.path.join(HERE, "model_ranges.tsv")):
    ranges = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            field, what, unit, low, high, zero = line.rstrip("\n").split("\t")
            ranges[int(field)] = (what, unit, float(low), float(high), zero == "yes")
    return ranges


def problems_of(root, ranges):
    out = []
    for index, rec in enumerate(root.findall("record")):
        names = [t.text for t in rec.findall("text") if t.get("n") == "1"]
        name = names[0] if names and names[0] else f"record {index + 1}"
        if name == "IDEAL":
            continue
        nums = {}
        for n in rec.findall("num"):
            try:
                nums[int(n.get("n"))] = float(n.text)
            except (TypeError, ValueError):
                nums[int(n.get("n") or -1)] = math.nan
        for field, (what, unit, low, high, zero) in sorted(ranges.items()):
            v = nums.get(field)
            where = f"{name}: field {field} ({what}, {unit})"
            if v is None:
                out.append(f"{where}: missing")
            elif math.isnan(v):
                out.append(f"{where}: not a number")
            elif not (low <= v <= high or (zero and v == 0)):
                out.append(f"{where}: {v:g} outside {low:g} .. {high:g}" + (" and not 0" if zero else ""))
    return out


def main(args):
    path = args[0] if args else os.path.join(HERE, "..", "db", "DBAOp.xml")
    if os.path.isdir(path):
        path = os.path.join(path, "DBAOp.xml")
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as e:
        print(f"{path}: cannot be read: {e}", file=sys.stderr)
        return 2
    problems = problems_of(root, read_ranges())
    for p in problems:
        print(p)
    count = len(root.findall("record"))
    print(f"{path}: {count} records, {len(problems)} figures out of range")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
