#!/usr/bin/env python3
"""Writes an ngspice deck for a ryxhost netlist, so that ngspice simulates the same circuit.

    ngspice_deck.py CIRCUIT --ryxhost build/bin/ryxhost.exe --deck OUT.sp --data PREFIX

Each op-amp becomes an instance of the subcircuit that `ryxhost group MODEL` dumps: the group of
solver records the library writes, its output source as a behavioural source of the op-amp's
equation. The other lines go over as they are. Every node gets 1e-12 S to ground (ryxhost's gmin),
reltol is 1e-4, and a control block runs each analysis in netlist order and writes its vectors
with wrdata to PREFIX.<n>.<kind>.data (n counts from 1 in netlist order): .op and .dc every
node; .ac dB and phase (degrees) of the probed nodes; .tran every node, with steps no longer than
the print step (and, from initial conditions, a first step far below it).

As a module: deck(path, subcircuit, prefix) gives the deck text, [(kind, data file, vectors)]
for its analyses, the nodes and the probed nodes.
"""
import argparse
import os
import re
import subprocess
import sys

# The X line's pins, in its order, by the subcircuit's pin names (in terminal order: in+ in- out
# null1 v- null5 v+).
X_PINS = ["inp", "inm", "vp", "vn", "out"]
X_NULL_PINS = ["null1", "null5"]
SUBCKT_PINS = ["inp", "inm", "out", "null1", "vn", "null5", "vp"]
GMIN_OHMS = "1e12"


def logical_lines(text):
    """The netlist's lines with continuations joined, comments cut: (line number, text)."""
    out = []
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split(";", 1)[0].rstrip()
        if not line.strip() or line.lstrip().startswith("*"):
            continue
        if line.lstrip().startswith("+") and out:
            out[-1] = (out[-1][0], out[-1][1] + " " + line.lstrip()[1:])
        else:
            out.append((number, line.strip()))
    return out


def ground(n):
    return "0" if n.lower() in ("0", "gnd") else n.lower()


def node_fields(fields):
    """The nets of an element line, by its letter."""
    letter = fields[0][0].upper()
    if letter in "RCLVID":
        return fields[1:3]
    if letter in "EG":
        return fields[1:5]
    if letter in "XU":
        return fields[1:-1]
    return []


def probe_names(tokens):
    names = []
    for t in tokens:
        m = re.fullmatch(r"[vV]\((.*)\)", t)
        names.append((m.group(1) if m else t).lower())
    return names


def deck(path, subcircuit, prefix="ryx"):
    """`subcircuit(model, nulls_wired)` gives the text of that op-amp's subcircuit."""
    text = open(path, encoding="utf-8").read()
    lines = logical_lines(text)
    body, nodes, extra, analyses, probes, models, initial = [], [], [], [], [], {}, []
    reltol = 1e-4
    for number, line in lines:
        fields = line.split()
        head = fields[0].lower()
        if head == ".end":
            break
        if head.startswith("."):
            if head in (".op", ".dc", ".ac", ".tran"):
                analyses.append((head[1:], fields[1:]))
            elif head == ".probe":
                probes = probe_names(fields[1:])
            elif head == ".ic":
                initial.append(line)
            elif head in (".model", ".temp"):
                body.append(line)
            # .options: ryxhost's own limits; a tighter reltol than the deck's goes over.
            elif head in (".options", ".option"):
                for item in fields[1:]:
                    if item.lower().startswith("reltol="):
                        reltol = min(reltol, float(item.split("=", 1)[1]))
            continue
        for n in node_fields(fields):
            n = ground(n)
            if n != "0" and n not in nodes:
                nodes.append(n)
        if head[0] in "xu":
            nets = [ground(n) for n in fields[1:-1]]
            model = fields[-1]
            wired = len(nets) == len(X_PINS) + len(X_NULL_PINS)
            by_pin = dict(zip(X_PINS + (X_NULL_PINS if wired else []), nets))
            for p in X_NULL_PINS:
                if p not in by_pin:
                    by_pin[p] = fields[0].lower() + "_" + p
                    extra.append(by_pin[p])
            name = "ryx_" + model + ("_null" if wired else "")
            if name not in models:
                models[name] = subcircuit(model, wired)
            body.append("X" + fields[0] + " " + " ".join(by_pin[p] for p in SUBCKT_PINS) + " " + name)
        else:
            body.append(line)
    if not probes:
        probes = list(nodes)

    stem = []
    control = ["set wr_singlescale", "set wr_vecnames", "option numdgt=15"]
    for k, (kind, args) in enumerate(analyses, 1):
        if kind == "op":
            control.append("op")
            vectors = ["v(%s)" % n for n in nodes]
        elif kind == "dc":
            control.append("dc " + " ".join(args))
            vectors = ["v(%s)" % n for n in nodes]
        elif kind == "ac":
            control.append("ac " + " ".join(args))
            vectors = [f for n in probes for f in ("vdb(%s)" % n, "(180/pi)*cph(%s)" % n)]
        else:
            words = [a for a in args if a.lower() != "uic"]
            uic = len(words) != len(args)
            step, stop = words[0], words[1]
            start = words[2] if len(words) > 2 else "0"
            # Steps no longer than the print step; from initial conditions the first one far below it.
            control.append("tran %s %s %s %s%s" % (step, stop, start, step, " uic" if uic else ""))
            vectors = ["v(%s)" % n for n in nodes]
            # The print points: the multiples of the step.
            control.append("linearize " + " ".join(vectors))
        data = "%s.%d.%s.data" % (prefix, k, kind)
        control.append("wrdata %s %s" % (data, " ".join(vectors)))
        stem.append((kind, data, vectors))

    out = ["* ngspice deck for " + os.path.basename(path)]
    for sub in models.values():
        out.append(sub.rstrip())
    out += body
    out += ["Rgmin_%s %s 0 %s" % (re.sub(r"\W", "_", n), n, GMIN_OHMS) for n in nodes + extra]
    out += initial
    out.append(".options reltol=%g" % reltol)
    out.append(".control")
    out += control
    out.append("quit")
    out.append(".endc")
    out.append(".end")
    return "\n".join(out) + "\n", stem, nodes, probes


def ryxhost_subcircuit(exe):
    wine_run = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine-run.sh")

    def get(model, wired):
        args = [wine_run, exe, "group", model] + (["null"] if wired else [])
        r = subprocess.run(args, capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError("ryxhost group %s: %s" % (model, r.stderr))
        return r.stdout

    return get


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("circuit")
    ap.add_argument("--ryxhost", required=True, help="ryxhost.exe, run under Wine for the op-amps' subcircuits")
    ap.add_argument("--deck", required=True)
    ap.add_argument("--data", default="ryx", help="prefix of the data files that the deck writes")
    a = ap.parse_args()
    text = deck(a.circuit, ryxhost_subcircuit(a.ryxhost), a.data)[0]
    with open(a.deck, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
