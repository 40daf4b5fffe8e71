#!/usr/bin/env bash
# Creates the Wine prefix once (creating it lazily from parallel tests races) and makes sure its
# server and background services run, started here with no terminal or pipe of ours: services
# started by the first program of a session would inherit that program's output and keep the
# caller (a pipe, ctest) waiting for it to close. They stay until `wineserver -k` (run.sh ends
# every run with it), so that each program starts fast.
set -e
: "${WINEPREFIX:?WINEPREFIX must be set}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Whether a Windows program named $1 runs in this prefix.
running_here() {
  local p
  for p in $(pgrep -f "$1" 2>/dev/null); do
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
  if ! running_here 'system32.services\.exe'; then
    wineserver -p 60 </dev/null >/dev/null 2>&1 9>&- || true
    wine wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
  # The desktop, which the first window of every program connects to: started here once, since
  # programs that start it at the same moment race and some are left without windows.
  if ! running_here 'explorer\.exe /desktop'; then
    setsid wine explorer.exe /desktop </dev/null >/dev/null 2>&1 9>&- &
    for _ in $(seq 1 100); do running_here 'explorer\.exe /desktop' && break; sleep 0.1; done
    sleep 0.5  # the desktop window itself comes a moment after the process
  fi
) 9>"$WINEPREFIX.lock"
