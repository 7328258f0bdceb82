#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's private prefix.
# TESVIA_WINEPREFIX names the prefix; by default it is <build>/wineprefix,
# where <build> is the build folder (the one with CMakeCache.txt) that holds
# the program. A program outside every build folder needs TESVIA_WINEPREFIX:
# no prefix is ever made anywhere else.
# The prefix's kind: an existing prefix keeps the kind it was made with
# (Wine refuses a start that names the other); a new one takes the caller's
# WINEARCH, else the kind the build folder records (TESVIA_WINEARCH in its
# CMakeCache.txt: win64 for the x86_64 build), else a 32-bit one.
set -e
build="$(cd "$(dirname "$1")" && pwd)"
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build="$(dirname "$build")"; done
if [ -z "${TESVIA_WINEPREFIX:-}" ]; then
  if [ "$build" = / ]; then
    echo "wine-run.sh: $1 lies in no build folder; set TESVIA_WINEPREFIX" >&2
    exit 125
  fi
  TESVIA_WINEPREFIX="$build/wineprefix"
fi
export WINEPREFIX="$TESVIA_WINEPREFIX"
made_as="$(sed -n 's/^#arch=\(win32\|win64\)$/\1/p' "$WINEPREFIX/system.reg" 2>/dev/null | head -1)"
if [ -n "$made_as" ]; then
  export WINEARCH="$made_as"
elif [ -z "${WINEARCH:-}" ] && [ -f "$build/CMakeCache.txt" ]; then
  recorded="$(sed -n 's/^TESVIA_WINEARCH:[A-Z]*=//p' "$build/CMakeCache.txt" | head -1)"
  [ -n "$recorded" ] && export WINEARCH="$recorded"
fi
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
"$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh" ensure
exec wine "$@"
