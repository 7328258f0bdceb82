#!/usr/bin/env bash
# Runs a Windows test program in a new private Wine prefix of its own, for
# tests that install machine-wide: nothing of an earlier run or of another
# test is in it. The prefix's wineserver is ended afterwards, pass or fail;
# the prefix itself (a 64-bit one takes over a gigabyte) is kept only when
# the program failed, to be looked into.
#   run-in-own-prefix.sh <prefix> <program.exe> [arguments]
set -u
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)"
prefix="$1"; shift
export TESVIA_WINEPREFIX="$prefix"
WINEPREFIX="$prefix" "$tools/wine-prefix.sh" stop
rm -rf "$prefix"
trap 'WINEPREFIX="$prefix" "$tools/wine-prefix.sh" stop' EXIT
"$tools/wine-run.sh" "$@"
rc=$?
WINEPREFIX="$prefix" "$tools/wine-prefix.sh" stop
[ $rc -eq 0 ] && rm -rf "$prefix" "$prefix.lock"
exit $rc
