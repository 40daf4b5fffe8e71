#!/usr/bin/env python3
"""ryxhost against ngspice on a table of circuits: every row of every analysis.

    check_oracle.py --ryxhost build/bin/ryxhost.exe CASE.cir ...

Each circuit runs through ryxhost (under Wine) and, as the deck scripts/ngspice_deck.py writes
for it, through ngspice (natively). The op-amps go to ngspice as the group the library writes,
with the op-amp's equation as behavioural sources. Every node of every .op and .dc row, every
probed node's dB and phase at every .ac frequency, and every node at every .tran print point must
agree within the tolerances of the table below (a .tran within its own, which ryxhost's time steps
set). A line "* oracle: tran=2e-3" in a case file widens its transient tolerance, relative to the
largest swing of the case's nodes.
"""
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import ngspice_deck  # noqa: E402

TOLERANCE = {
    "op": (1e-6, 1e-6),    # V absolute, relative
    "dc": (1e-6, 1e-6),
    "ac_db": 1e-3,         # dB
    "ac_deg": 1e-2,        # degrees
    "tran": 1e-3,          # of the largest swing of the nodes
}


def read_csv(path):
    """Header and rows of a ryxhost CSV, blank lines dropped; empty fields as None."""
    with open(path, encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f if l.strip()]
    head = lines[0].split(",")
    if head[0] == "quantity":  # .op: one quantity and its value a row
        return head, [(l.split(",")[0], float(l.split(",")[1])) for l in lines[1:]]
    rows = [[float(v) if v != "" else None for v in l.split(",")] for l in lines[1:]]
    return head, rows


def read_data(path):
    with open(path) as f:
        lines = [l.split() for l in f if l.strip()]
    return lines[0], [[float(v) for v in l] for l in lines[1:]]


def case_options(path):
    opts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\*\s*oracle:\s*(.*)", line)
            if m:
                for item in m.group(1).split("(")[0].split():
                    k, v = item.split("=")
                    opts[k] = float(v)
    return opts


class Mismatch(Exception):
    pass


WORST = {}  # kind: the largest deviation seen, as a part of its tolerance


def near(a, b, abs_tol, rel_tol, kind=None):
    if a is None:
        return False
    part = abs(a - b) / (abs_tol + rel_tol * abs(b)) if abs_tol + rel_tol * abs(b) > 0 else 0
    if kind:
        WORST[kind] = max(WORST.get(kind, 0), part)
    return part <= 1


def compare(case, kind, ours, theirs, nodes, probes, opts):
    """Every value of one analysis; returns the number of values compared."""
    head, rows = ours
    srows = theirs[1]
    worst, count = 0.0, 0
    if kind == "op":
        values = {name.lower(): v for name, v in rows}
        for k, n in enumerate(nodes):
            key = "v(%s)" % n
            if key not in values:
                continue
            a, b = values[key], srows[0][k + 1]
            count += 1
            if not near(a, b, *TOLERANCE["op"], "op"):
                raise Mismatch("%s .op V(%s): ryxhost %.9g, ngspice %.9g" % (case, n, a, b))
        return count
    if len(rows) != len(srows):
        raise Mismatch("%s .%s: ryxhost %d rows, ngspice %d" % (case, kind, len(rows), len(srows)))
    names = [h.lower() for h in head]
    if kind == "dc":
        for r, s in zip(rows, srows):
            for k, n in enumerate(nodes):
                a, b = r[names.index(n)], s[k + 1]
                count += 1
                if not near(a, b, *TOLERANCE["dc"], "dc"):
                    raise Mismatch("%s .dc at %s = %g: V(%s) ryxhost %s, ngspice %.9g" % (case, head[0], r[0], n, a, b))
        return count
    if kind == "ac":
        for r, s in zip(rows, srows):
            if not near(r[0], s[0], 0, 1e-8):
                raise Mismatch("%s .ac: frequency %g against %g" % (case, r[0], s[0]))
            for k, n in enumerate(probes):
                db, deg = r[names.index("db(%s)" % n)], r[names.index("phase(%s)" % n)]
                sdb, sdeg = s[2 * k + 1], s[2 * k + 2]
                turn = (deg - sdeg + 180) % 360 - 180
                count += 2
                near(abs(turn), 0, TOLERANCE["ac_deg"], 0, "ac phase")
                if not near(db, sdb, TOLERANCE["ac_db"], 0, "ac dB") or abs(turn) > TOLERANCE["ac_deg"]:
                    raise Mismatch("%s .ac at %g Hz: V(%s) ryxhost %.6f dB %.4f deg, ngspice %.6f dB %.4f deg"
                                   % (case, r[0], n, db, deg, sdb, sdeg))
        return count
    # tran: the print points of both, every node within a part of the largest swing.
    swing = max((max(abs(r[names.index(n)]) for r in rows) for n in nodes), default=1.0) or 1.0
    tol = opts.get("tran", TOLERANCE["tran"]) * swing
    for r, s in zip(rows, srows):
        if not near(r[0], s[0], 1e-15, 1e-9):
            raise Mismatch("%s .tran: time %g against %g" % (case, r[0], s[0]))
        for k, n in enumerate(nodes):
            a, b = r[names.index(n)], s[k + 1]
            count += 1
            if not near(a, b, tol, 0, "tran"):
                raise Mismatch("%s .tran at t = %g: V(%s) ryxhost %.9g, ngspice %.9g (tolerance %.3g V)"
                               % (case, r[0], n, a, b, tol))
    return count


def run_case(path, exe, work):
    stem = os.path.splitext(os.path.basename(path))[0]
    out = os.path.join(work, stem)
    os.makedirs(out, exist_ok=True)
    wine_run = os.path.join(HERE, "..", "..", "scripts", "wine-run.sh")
    r = subprocess.run([wine_run, exe, "sim", path, "--out", out], capture_output=True, text=True)
    if r.returncode != 0:
        raise Mismatch("%s: ryxhost exit code %d\n%s%s" % (stem, r.returncode, r.stdout, r.stderr))
    text, analyses, nodes, probes = ngspice_deck.deck(path, ngspice_deck.ryxhost_subcircuit(exe), os.path.join(out, "ng"))
    deck_path = os.path.join(out, stem + ".sp")
    with open(deck_path, "w") as f:
        f.write(text)
    s = subprocess.run(["ngspice", "-n", "-b", deck_path], capture_output=True, text=True)
    if s.returncode != 0:
        raise Mismatch("%s: ngspice exit code %d\n%s%s" % (stem, s.returncode, s.stdout, s.stderr))
    seen, count = {}, 0
    opts = case_options(path)
    for kind, data, _ in analyses:
        seen[kind] = seen.get(kind, 0) + 1
        if not os.path.exists(data):
            raise Mismatch("%s: ngspice wrote no %s\n%s%s" % (stem, os.path.basename(data), s.stdout[-3000:], s.stderr[-3000:]))
        csv = os.path.join(out, "%s.%s%s.csv" % (stem, kind, seen[kind] if seen[kind] > 1 else ""))
        head, rows = read_csv(csv)
        count += compare(stem, kind, (head, rows), read_data(data), nodes, probes, opts)
    return count


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ryxhost", required=True)
    ap.add_argument("cases", nargs="+")
    a = ap.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory(prefix="ryx-oracle-") as work:
        for case in a.cases:
            try:
                n = run_case(os.path.abspath(case), a.ryxhost, work)
                print("ok   %-28s %6d values agree" % (os.path.basename(case), n))
            except Mismatch as e:
                failures += 1
                print("FAIL " + str(e))
    print("%d of %d circuits agree with ngspice" % (len(a.cases) - failures, len(a.cases)))
    print("largest deviation, as a part of its tolerance: " +
          ", ".join("%s %.3g" % (k, v) for k, v in sorted(WORST.items())))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
