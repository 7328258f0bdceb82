#!/usr/bin/env bash
# Build step: runs RegCapture.exe under Wine in a scratch prefix of its own,
# of the servers' kind (win32 or win64: a 64-bit server is registered by the
# 64-bit regsvr32 of a 64-bit prefix), and ends that prefix's wineserver
# again, on success and on failure.
#   capture-registration.sh <win32|win64> <prefix> <RegCapture.exe> <output folder> <server.dll>...
set -euo pipefail
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tools" && pwd)"
export WINEARCH="$1" WINEPREFIX="$2"
. "$tools/wine-env.sh"
tool="$3"; out="$4"; shift 4
# A prefix of the other kind (an older build's) cannot be started as this one.
if [ -f "$WINEPREFIX/system.reg" ] && ! grep -q "^#arch=$WINEARCH\$" "$WINEPREFIX/system.reg"; then
  "$tools/wine-prefix.sh" stop
  rm -rf "$WINEPREFIX"
fi
mkdir -p "$out"
trap '"$tools/wine-prefix.sh" stop' EXIT
"$tools/wine-prefix.sh" ensure
args=()
for dll in "$@"; do args+=("$(winepath -w "$dll")"); done
wine "$tool" 'C:\TesviaCapture' "$(winepath -w "$out")" "${args[@]}" </dev/null
