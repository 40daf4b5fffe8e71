#!/usr/bin/env bash
# Shows the catalogue and one placed model, then runs the demo host on shipped examples with the
# shipped database and draws each one's plot.
#   scripts/demo.sh BUILD_DIR [EXAMPLE ...]     EXAMPLE: a name in examples/ or a path, a relative
#                                               path read from the folder the command was run in
#                                               (default: inverting, a transient, and open_loop, a Bode plot)
# RYX_CALLER_DIR names that folder when a wrapper changed folders before (run.sh does).
# The CSV, the gnuplot script and the PNG of each analysis of each example land in BUILD_DIR/demo/
# as <example>.<analysis>.csv, .gp and .png.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
CALLER="${RYX_CALLER_DIR:-$(pwd)}"
BUILD="$(cd "${1:?usage: scripts/demo.sh BUILD_DIR [EXAMPLE ...]}" && pwd)"
shift
OUT="$BUILD/demo"
HOST="$BUILD/bin/ryxhost.exe"
[ -f "$HOST" ] || { echo "demo: $HOST is not built" >&2; exit 1; }
command -v gnuplot >/dev/null || { echo "demo: gnuplot is missing (scripts/setup.sh installs it)" >&2; exit 1; }
mkdir -p "$OUT"

# What the library offers: the catalogue and listing of the shipped database, and one placed model.
echo "== ryxhost list"
"$ROOT/scripts/wine-run.sh" "$HOST" list
echo
echo "== ryxhost info LM741"
"$ROOT/scripts/wine-run.sh" "$HOST" info LM741
echo

examples=("$@")
[ ${#examples[@]} -gt 0 ] || examples=(inverting open_loop)
for e in "${examples[@]}"; do
  case "$e" in
    /*) circuit="$e" ;;
    *) circuit="$CALLER/$e" ;;
  esac
  shown="$e"
  [ -f "$circuit" ] || { circuit="$ROOT/examples/$e.cir"; shown="examples/$e.cir"; }
  [ -f "$circuit" ] || { echo "demo: no example $e (examples/: $(cd "$ROOT/examples" && ls *.cir | sed 's/\.cir$//' | tr '\n' ' '))" >&2; exit 1; }
  name="$(basename "$circuit" .cir)"
  circuit="$(cd "$(dirname "$circuit")" && pwd)/$(basename "$circuit")"
  echo "== ryxhost sim $shown"
  start=$(date +%s%N)
  "$ROOT/scripts/wine-run.sh" "$HOST" sim "$circuit" --out "$OUT"
  rm -f "$OUT/$name".*.png
  for gp in "$OUT/$name".*.gp; do
    [ -f "$gp" ] || continue
    (cd "$OUT" && gnuplot "$(basename "$gp")")
  done
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  for png in "$OUT/$name".*.png; do
    [ -f "$png" ] && printf 'Plot: %s\n' "$png"
  done
  printf '(%d.%03d s, Wine start-up included)\n\n' $((ms / 1000)) $((ms % 1000))
done
