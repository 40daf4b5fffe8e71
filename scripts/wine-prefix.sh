#!/usr/bin/env bash
# Creates the Wine prefix once (creating it lazily from parallel tests races), then keeps the
# Wine server alive for a while so that the next program starts fast.
set -e
: "${WINEPREFIX:?WINEPREFIX must be set}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wine wineboot --init >/dev/null 2>&1 || true
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
wineserver -p 30 >/dev/null 2>&1 || true
