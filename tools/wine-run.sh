#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's private 32-bit prefix.
# TESVIA_WINEPREFIX names the prefix; by default it is <build>/wineprefix,
# found from the program's path (<build>/bin/x.exe).
set -e
if [ -z "${TESVIA_WINEPREFIX:-}" ]; then
  exe_dir="$(cd "$(dirname "$1")" && pwd)"
  build="$exe_dir"
  while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build="$(dirname "$build")"; done
  TESVIA_WINEPREFIX="$build/wineprefix"
fi
export WINEPREFIX="$TESVIA_WINEPREFIX"
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
"$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh" ensure
exec wine "$@"
