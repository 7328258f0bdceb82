#!/usr/bin/env bash
# Runs a host program under Wine, as the SDK's toolchain runs its tests:
#   wine-run.sh <program.exe> [arguments...]
# WINEPREFIX names the prefix; without one it is "wineprefix" beside the
# program. A new prefix is made of the kind the program needs (64-bit for
# an x64 program, else 32-bit) unless WINEARCH says otherwise; an existing
# one keeps the kind it was made with.
# When the program cannot start because a DLL it imports is missing, the
# loader's own message names the DLL (wine-env.sh keeps the loader's errors
# on) and one more line says what to do.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ $# -eq 0 ]; then
  echo "usage: wine-run.sh <program.exe> [arguments...]" >&2
  exit 2
fi
program="$1"
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="$(cd "$(dirname "$program")" && pwd)/wineprefix"
fi
export WINEPREFIX
made_as="$(sed -n 's/^#arch=\(win32\|win64\)$/\1/p' "$WINEPREFIX/system.reg" 2>/dev/null | head -1)"
if [ -n "$made_as" ]; then
  export WINEARCH="$made_as"
elif [ -z "${WINEARCH:-}" ] && [ -f "$program" ]; then
  # The PE header's machine field: 0x8664 is x64.
  pe="$(od -An -tu4 -j60 -N4 "$program" 2>/dev/null | tr -d ' ')"
  machine="$( [ -n "$pe" ] && od -An -tx2 -j$((pe + 4)) -N2 "$program" 2>/dev/null | tr -d ' ')"
  [ "$machine" = 8664 ] && export WINEARCH=win64
fi
. "$here/wine-env.sh"
wine "$@"
rc=$?
# 53: the low byte of STATUS_DLL_NOT_FOUND, all that Wine passes on.
if [ "$rc" -eq 53 ]; then
  echo "wine-run.sh: $program ended with 53: if the loader's message above names a DLL," \
       "the program did not start because that DLL was not found; copy TesviaEngine.dll and" \
       "the runtime DLLs (TesviaEngine_RUNTIME_DLLS) beside the program" >&2
fi
exit "$rc"
