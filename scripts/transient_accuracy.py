#!/usr/bin/env python3
"""The transient's accuracy and cost on the examples and on scripts/transient_circuits/.

    scripts/transient_accuracy.py BUILD [circuit.cir ...] [--ngspice]

Each circuit runs three times under ryxhost.exe: at its default (steps chosen by their error),
in today's fixed backward-Euler steps of its .tran step (--step), and as the reference in fixed
Gear-2 steps of a hundredth of that step. The error of a run is the largest distance of a probed
node (every node where none is probed) from the reference at the run's print points, as a part
of that node's swing in the reference. With --ngspice, circuits without op-amps also run under
ngspice at its default tolerances, with the same tmax, printed at the same points (.options interp).
"""
import argparse
import bisect
import csv
import glob
import math
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SI = {"f": 1e-15, "p": 1e-12, "n": 1e-9, "u": 1e-6, "m": 1e-3, "k": 1e3, "meg": 1e6, "g": 1e9}


def number(text):
    m = re.fullmatch(r"([-+0-9.eE]+)(meg|[fpnumkg])?[a-zA-Z]*", text.strip(), re.I)
    return float(m.group(1)) * SI.get((m.group(2) or "").lower(), 1.0)


def tran_line(text):
    for line in text.splitlines():
        t = line.split()
        if t and t[0].lower() == ".tran":
            return t
    return None


def probes(text):
    out = []
    for line in text.splitlines():
        t = line.split()
        if t and t[0].lower() == ".probe":
            out += [re.sub(r"^[vV]\((.*)\)$", r"\1", p) for p in t[1:]]
    return out


def with_lines(text, tran, extra):
    lines = []
    for line in text.splitlines():
        t = line.split()
        if t and t[0].lower() == ".tran":
            line = " ".join(tran)
        if t and t[0].lower() == ".end":
            lines += extra
        lines.append(line)
    return "\n".join(lines) + "\n"


def load(path):
    rows = list(csv.reader(open(path)))
    head = rows[0]
    data = [list(map(float, r)) for r in rows[1:] if r]
    return head, data


def error(run_csv, ref_csv, nodes):
    head, a = load(run_csv)
    head_r, b = load(ref_csv)
    tb = [r[0] for r in b]
    worst = 0.0
    for name in nodes or head[1:]:
        if name not in head or name not in head_r:
            continue
        j, jr = head.index(name), head_r.index(name)
        col = [r[jr] for r in b]
        swing = max(col) - min(col)
        if swing <= 1e-12:
            continue
        for r in a:
            t = r[0]
            i = min(max(bisect.bisect_left(tb, t), 1), len(tb) - 1)
            w = (t - tb[i - 1]) / (tb[i] - tb[i - 1]) if tb[i] > tb[i - 1] else 1.0
            worst = max(worst, abs(r[j] - (col[i - 1] + w * (col[i] - col[i - 1]))) / swing)
    return worst


def ryxhost(build, netlist, out, extra=()):
    env = dict(os.environ, WINEPREFIX=os.environ.get("WINEPREFIX", os.path.join(build, "wineprefix")))
    r = subprocess.run([os.path.join(HERE, "wine-run.sh"), os.path.join(build, "bin", "ryxhost.exe"), "sim", netlist,
                        "--out", out, *extra], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    solver = next((l for l in r.stdout.splitlines() if l.startswith("Solver:")), "")
    seconds = re.search(r"; ([0-9.eE+-]+) s$", solver)
    accepted = re.search(r"(\d+) accepted steps", solver) or re.search(r"\((\d+) points", solver)
    stem = os.path.splitext(os.path.basename(netlist))[0]
    return {"csv": os.path.join(out, stem + ".tran.csv"), "steps": int(accepted.group(1)) if accepted else -1,
            "seconds": float(seconds.group(1)) if seconds else math.nan, "ok": r.returncode == 0, "text": r.stdout}


def ngspice(text, tran, nodes, work):
    step, stop = number(tran[1]), number(tran[2])
    tmax = min(step, stop / 50)
    deck = [l for l in text.splitlines() if not l.split() or l.split()[0].lower() not in (".tran", ".probe", ".end", ".ic")]
    ic = [l for l in text.splitlines() if l.split() and l.split()[0].lower() == ".ic"]
    uic = " uic" if any(t.lower() == "uic" for t in tran) else ""
    out = os.path.join(work, "ngspice.txt")
    deck += ic + [f".tran {tran[1]} {tran[2]} 0 {tmax!r}{uic}", ".options interp", ".control", "run",
                  "wrdata " + out + " " + " ".join(f"v({n})" for n in nodes), "rusage accept rejected", ".endc", ".end"]
    path = os.path.join(work, "deck.sp")
    open(path, "w").write("\n".join(deck) + "\n")
    r = subprocess.run(["ngspice", "-b", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    accepted = re.search(r"Accepted timepoints = (\d+)", r.stdout)
    rows = [list(map(float, l.split())) for l in open(out) if l.strip()] if os.path.exists(out) else []
    csv_path = os.path.join(work, "ngspice.csv")
    with open(csv_path, "w") as f:
        f.write("time," + ",".join(nodes) + "\n")
        for r_ in rows:
            f.write(",".join([repr(r_[0])] + [repr(r_[2 * k + 1]) for k in range(len(nodes))]) + "\n")
    return {"csv": csv_path, "steps": int(accepted.group(1)) if accepted else -1}


def ngspice_opamps(build, path, tran, nodes, work):
    """The circuit with its op-amps as the groups the library writes (ngspice_deck.py), at
    ngspice's default tolerances and the same tmax."""
    sys.path.insert(0, HERE)
    import ngspice_deck
    exe = os.path.join(build, "bin", "ryxhost.exe")
    text, stem, all_nodes, _ = ngspice_deck.deck(path, ngspice_deck.ryxhost_subcircuit(exe), os.path.join(work, "ng"))
    step, stop = number(tran[1]), number(tran[2])
    tmax = min(step, stop / 50)
    lines = []
    for line in text.splitlines():
        if line.startswith(".options reltol="):
            continue
        if line.startswith("tran "):
            w = line.split()
            line = "tran %s %s %s %r%s" % (w[1], w[2], w[3], tmax, " uic" if w[-1] == "uic" else "")
        if line == "quit":
            lines.append("rusage accept")
        lines.append(line)
    deck_path = os.path.join(work, "ngop.sp")
    open(deck_path, "w").write("\n".join(lines) + "\n")
    r = subprocess.run(["ngspice", "-b", deck_path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    accepted = re.search(r"Accepted timepoints = (\d+)", r.stdout) or re.search(r"accept\s*=\s*(\d+)", r.stdout)
    data = [d for kind, d, _ in stem if kind == "tran"][0]
    csv_path = os.path.join(work, "ngop.csv")
    with open(csv_path, "w") as f:
        f.write("time," + ",".join(all_nodes) + "\n")
        for l in open(data):
            w = l.split()
            if w and not w[0][0].isalpha():
                f.write(",".join(w[:len(all_nodes) + 1]) + "\n")
    return {"csv": csv_path, "steps": int(accepted.group(1)) if accepted else -1}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("circuits", nargs="*")
    ap.add_argument("--ngspice", action="store_true")
    ap.add_argument("--loose", default="", help="options of a fourth run, e.g. 'trtol=7'")
    ap.add_argument("--match", action="store_true",
                    help="also the fixed backward-Euler step, halved from the .tran step, at which the error "
                         "first comes down to the chosen steps' error: its steps and time")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    circuits = a.circuits or sorted(glob.glob(os.path.join(ROOT, "examples", "*.cir"))) + sorted(
        glob.glob(os.path.join(HERE, "transient_circuits", "*.cir")))
    print(f"{'circuit':<18}{'chosen':>10}{'steps':>8}{'time s':>9}{'fixed':>10}{'steps':>8}{'time s':>9}"
          + (f"{a.loose:>10}{'steps':>8}" if a.loose else "") + (f"{'ngspice':>10}{'steps':>8}" if a.ngspice else "")
          + (f"{'matched':>10}{'steps':>8}{'time s':>9}" if a.match else ""))
    for path in circuits:
        text = open(path).read()
        tran = tran_line(text)
        if not tran:
            continue
        name = os.path.splitext(os.path.basename(path))[0]
        nodes = probes(text)
        step = number(tran[1])
        with tempfile.TemporaryDirectory() as work:
            fine_tran = list(tran)
            fine_tran[1] = repr(step / 100)
            fine = os.path.join(work, name + ".cir")
            open(fine, "w").write(with_lines(text, fine_tran, [".options method=gear fixedstep"]))
            ref = ryxhost(build, fine, os.path.join(work, "ref"))
            chosen = ryxhost(build, path, os.path.join(work, "chosen"))
            fixed = ryxhost(build, path, os.path.join(work, "fixed"), ["--step", tran[1]])
            if not (ref["ok"] and chosen["ok"] and fixed["ok"]):
                print(f"{name:<18} failed:\n" + ref["text"] + chosen["text"] + fixed["text"])
                continue
            line = (f"{name:<18}{100 * error(chosen['csv'], ref['csv'], nodes):>9.3f}%{chosen['steps']:>8}"
                    f"{chosen['seconds']:>9.3f}{100 * error(fixed['csv'], ref['csv'], nodes):>9.3f}%{fixed['steps']:>8}"
                    f"{fixed['seconds']:>9.3f}")
            if a.loose:
                loose = os.path.join(work, "loose", name + ".cir")
                os.makedirs(os.path.dirname(loose))
                open(loose, "w").write(with_lines(text, tran, [".options " + a.loose]))
                lo = ryxhost(build, loose, os.path.join(work, "loose"))
                line += f"{100 * error(lo['csv'], ref['csv'], nodes):>9.3f}%{lo['steps']:>8}"
            if a.ngspice and nodes:
                opamps = re.search(r"^\s*[xu]", text, re.I | re.M)
                ng = ngspice_opamps(build, path, tran, nodes, work) if opamps else ngspice(text, tran, nodes, work)
                line += f"{100 * error(ng['csv'], ref['csv'], nodes):>9.3f}%{ng['steps']:>8}"
            if a.match:
                target = error(chosen["csv"], ref["csv"], nodes)
                h, found = step, None
                for _ in range(12):
                    h /= 2
                    m = ryxhost(build, path, os.path.join(work, "matched"), ["--step", repr(h)])
                    e = error(m["csv"], ref["csv"], nodes) if m["ok"] else math.inf
                    if e <= target:
                        found = (e, m)
                        break
                line += (f"{100 * found[0]:>9.3f}%{found[1]['steps']:>8}{found[1]['seconds']:>9.3f}" if found
                         else f"{'none':>10}")
            print(line, flush=True)


if __name__ == "__main__":
    main()
