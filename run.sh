#!/usr/bin/env bash
# One entry point for a fresh Debian machine: installs what is missing, configures, builds, runs.
#   ./run.sh demo    build, then run the demo host on the default example
#   ./run.sh test    build, then run every test under Wine
#   ./run.sh bench   build, then run the benchmarks
set -euo pipefail
# Paths given to the demo are the caller's: the folder the command was run in.
export RYX_CALLER_DIR="${RYX_CALLER_DIR:-$(pwd)}"
cd "$(dirname "$0")"
ROOT="$(pwd)"
BUILD="${RYX_BUILD_DIR:-$ROOT/build}"
JOBS="$(nproc 2>/dev/null || echo 2)"

bash scripts/setup.sh

# Under continuous integration (CI=true) every compiler warning stops the build.
WARNINGS_AS_ERRORS=OFF
if [ "${CI:-}" = "true" ]; then WARNINGS_AS_ERRORS=ON; fi

configure_and_build() {
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/i686-w64-mingw32.cmake" -DCMAKE_BUILD_TYPE=Release \
      -DRYX_WARNINGS_AS_ERRORS="$WARNINGS_AS_ERRORS" >/dev/null
  elif [ "$WARNINGS_AS_ERRORS" = ON ]; then
    cmake -B "$BUILD" -DRYX_WARNINGS_AS_ERRORS=ON >/dev/null
  fi
  cmake --build "$BUILD" -j "$JOBS"
  WINEPREFIX="$BUILD/wineprefix" scripts/wine-prefix.sh
}

# Ends the Wine server and the background programs of the build's prefix once a run is over.
stop_wine() { WINEPREFIX="$BUILD/wineprefix" wineserver -k >/dev/null 2>&1 || true; }

case "${1:-}" in
  demo)
    configure_and_build
    trap stop_wine EXIT
    scripts/demo.sh "$BUILD" "${@:2}"
    ;;
  test)
    configure_and_build
    trap stop_wine EXIT
    (cd "$BUILD" && ctest --output-on-failure -j "$JOBS" "${@:2}")
    ;;
  bench)
    configure_and_build
    trap stop_wine EXIT
    scripts/bench.sh "$BUILD" "${@:2}"
    ;;
  *)
    echo "usage: $0 demo|test|bench" >&2
    exit 2
    ;;
esac
