#!/usr/bin/env bash
# Runs one Windows program under 32-bit Wine, quietly, in the build's own prefix.
# The prefix is the one the build configured (WINEPREFIX), or <build>/wineprefix found from the program's folder.
set -e
if [ -z "${WINEPREFIX:-}" ]; then
  exe_dir="$(cd "$(dirname "$1")" && pwd)"
  export WINEPREFIX="$(dirname "$exe_dir")/wineprefix"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
"$(dirname "$0")/wine-prefix.sh" </dev/null >/dev/null 2>&1
exec wine "$@"
