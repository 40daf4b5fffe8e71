#!/usr/bin/env python3
"""Times the demo host's solver against ngspice on the same circuits and the same op-amp model.

    scripts/ngspice_compare.py BUILD [--sizes 1,10,100,1000] [--kinds chain,shared] [--analyses op,dc,ac,tran]

bench.exe writes the benchmark's growing circuits (chains of inverting amplifiers, and op-amps on
shared supplies: summing stages and Sallen-Key filters in turn), each with one analysis.
ryxhost.exe runs each under Wine and prints its solver's own time ("Solver time: ..."); ngspice
runs the deck that scripts/ngspice_deck.py writes for the same netlist (each op-amp as the group
the library writes, its equation as behavioural sources) natively, and prints its own analysis
time (rusage: "Total analysis time"). Neither figure counts reading the netlist. The table gives
both and their ratio, ngspice's time over ryxhost's: above 1, ryxhost is faster; for a transient,
also the time points each accepted.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
UNITS = {"s": 1.0, "ms": 1e-3, "us": 1e-6, "\u00b5s": 1e-6, "ns": 1e-9}


def solver_seconds(output):
    m = re.search(r"Solver time: ([0-9.eE+-]+) (\S+)", output)
    if not m:
        return None
    return float(m.group(1)) * UNITS.get(m.group(2), float("nan"))


def ngspice_seconds(output):
    m = re.search(r"Total analysis time \(seconds\) = ([0-9.eE+-]+)", output)
    return float(m.group(1)) if m else None


def accepted_steps(output, pattern):
    m = re.search(pattern, output)
    return m.group(1) if m else "-"


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("--sizes", default="1,10,100,1000")
    ap.add_argument("--kinds", default="chain,shared")
    ap.add_argument("--analyses", default="op,dc,ac,tran")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    wine_run = os.path.join(HERE, "wine-run.sh")
    ryxhost = os.path.join(build, "bin", "ryxhost.exe")
    env = dict(os.environ, WINEPREFIX=os.environ.get("WINEPREFIX", os.path.join(build, "wineprefix")))
    with tempfile.TemporaryDirectory() as work:
        r = run([wine_run, os.path.join(build, "bin", "bench.exe"), "netlists", work], env=env)
        if r.returncode != 0:
            sys.exit("bench.exe netlists failed:\n" + r.stdout)
        ng = run(["ngspice", "--version"])
        version = next((l.strip("* ").strip() for l in ng.stdout.splitlines() if "ngspice" in l.lower()), "ngspice")
        print(f"ryxhost (Wine, i686) against {version} (native), same circuits and op-amp model; seconds of analysis")
        print(f"{'circuit':<14}{'analysis':<10}{'ryxhost':>12}{'ngspice':>12}{'ngspice/ryxhost':>18}{'steps':>16}")
        for kind in a.kinds.split(","):
            for n in a.sizes.split(","):
                for analysis in a.analyses.split(","):
                    name = f"{kind}_{n}_{analysis}"
                    cir = os.path.join(work, name + ".cir")
                    out = run([wine_run, ryxhost, "sim", cir, "--out", os.path.join(work, name)], env=env)
                    ours = solver_seconds(out.stdout)
                    deck = os.path.join(work, name + ".sp")
                    d = run([sys.executable, os.path.join(HERE, "ngspice_deck.py"), cir, "--ryxhost", ryxhost,
                             "--deck", deck, "--data", os.path.join(work, name)], env=env)
                    theirs = None
                    steps = ""
                    if analysis == "tran":
                        steps = accepted_steps(out.stdout, r"Solver: (\d+) (?:accepted steps|steps)") + " / "
                    if d.returncode == 0:
                        text = open(deck).read()
                        # ngspice's own accounting of the run, printed after its analyses.
                        stop = "quit" if re.search(r"(?im)^quit\s*$", text) else r"\.endc"
                        text = re.sub(r"(?im)^(" + stop + r")\s*$", r"rusage all\n\1", text, count=1)
                        open(deck, "w").write(text)
                        ng_out = run(["ngspice", "-b", deck], cwd=work).stdout
                        theirs = ngspice_seconds(ng_out)
                        if analysis == "tran":
                            steps += accepted_steps(ng_out, r"Accepted timepoints = (\d+)")
                    fmt = lambda v: f"{v:12.4g}" if v is not None else f"{'-':>12}"
                    ratio = f"{theirs / ours:18.2f}" if ours and theirs is not None else f"{'-':>18}"
                    print(f"{kind + ' ' + n:<14}{analysis:<10}{fmt(ours)}{fmt(theirs)}{ratio}{steps:>16}", flush=True)


if __name__ == "__main__":
    main()
