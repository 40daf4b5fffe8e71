#!/usr/bin/env bash
# Creates the Wine prefix once (creating it lazily from parallel tests races) and makes sure its
# server and background services run, started here with no terminal or pipe of ours: services
# started by the first program of a session would inherit that program's output and keep the
# caller (a pipe, ctest) waiting for it to close. The server stays for a while after the last
# program, so that the next one starts fast.
set -e
: "${WINEPREFIX:?WINEPREFIX must be set}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

services_running() {
  local p
  for p in $(pgrep -x services.exe 2>/dev/null; pgrep -f 'system32\\services.exe' 2>/dev/null); do
    if tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then return 0; fi
  done
  return 1
}

mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
    wineserver -w
  fi
  if ! services_running; then
    wineserver -p 60 </dev/null >/dev/null 2>&1 9>&- || true
    wine wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
