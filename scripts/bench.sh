#!/usr/bin/env bash
# Runs the benchmarks of a build under Wine and prints their tables:
#   scripts/bench.sh BUILD_DIR [bench.exe arguments]
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD="${1:?usage: scripts/bench.sh BUILD_DIR}"
shift
BUILD="$(cd "$BUILD" && pwd)"
BENCH="$BUILD/bin/bench.exe"
if [ ! -f "$BENCH" ]; then
  echo "bench: $BENCH is missing; build the project first (./run.sh bench does)" >&2
  exit 1
fi
export WINEPREFIX="${WINEPREFIX:-$BUILD/wineprefix}"
cd "$BUILD/bin"
exec "$HERE/wine-run.sh" "$BENCH" "$@"
