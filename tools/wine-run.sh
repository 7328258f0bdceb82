#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's private prefix.
# TESVIA_WINEPREFIX names the prefix; by default it is <build>/wineprefix,
# where <build> is the build folder (the one with CMakeCache.txt) that holds
# the program. A program outside every build folder needs TESVIA_WINEPREFIX:
# no prefix is ever made anywhere else.
set -e
if [ -z "${TESVIA_WINEPREFIX:-}" ]; then
  build="$(cd "$(dirname "$1")" && pwd)"
  while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build="$(dirname "$build")"; done
  if [ "$build" = / ]; then
    echo "wine-run.sh: $1 lies in no build folder; set TESVIA_WINEPREFIX" >&2
    exit 125
  fi
  TESVIA_WINEPREFIX="$build/wineprefix"
fi
export WINEPREFIX="$TESVIA_WINEPREFIX"
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
"$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh" ensure
exec wine "$@"
