#!/bin/sh
# Runs a Windows program under Wine in the given prefix:
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# The first run creates the prefix (about 4 s); later runs start in well
# under a second. Wine's exit status is the program's.
set -e
prefix=$1
shift
if [ -z "$prefix" ] || [ $# -eq 0 ]; then
  echo "usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
mkdir -p "$prefix"
WINEPREFIX=$(cd "$prefix" && pwd)
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko: Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
ready="$WINEPREFIX/.prefix-ready"
if [ ! -f "$ready" ]; then
  # Parallel tests may all start at once: one builds the prefix, the others
  # wait for it. No DISPLAY, so that wineboot shows no progress window.
  (
    flock 9
    if [ ! -f "$ready" ]; then
      DISPLAY= wine wineboot -i >/dev/null 2>&1
      # Programs started while the server that made the prefix still runs
      # get none of the prefix's environment (no COMSPEC, no TEMP): it
      # must end first.
      wineserver -w
      : >"$ready"
    fi
  ) 9>"$WINEPREFIX/.prefix-lock"
fi
# Wine starts its background services (services.exe, winedevice.exe ...)
# from whichever program comes first, and they inherit its standard output
# and error. They are stopped only 2 s after the last program has ended, so
# a caller reading that output through a pipe (CTest, execute_process)
# would wait those 2 s for the end of the output every time. A throw-away
# program with no output of its own starts them first, and the real
# program, coming within 2 s, keeps them alive.
wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
exec wine "$@"
