#!/usr/bin/env bash
# Build step: runs RegCapture.exe under Wine in a scratch prefix of its own,
# and ends that prefix's wineserver again, on success and on failure.
#   capture-registration.sh <prefix> <RegCapture.exe> <output folder> <server.dll>...
set -euo pipefail
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tools" && pwd)"
export WINEPREFIX="$1"
. "$tools/wine-env.sh"
tool="$2"; out="$3"; shift 3
mkdir -p "$out"
trap '"$tools/wine-prefix.sh" stop' EXIT
"$tools/wine-prefix.sh" ensure
args=()
for dll in "$@"; do args+=("$(winepath -w "$dll")"); done
wine "$tool" 'C:\TesviaCapture' "$(winepath -w "$out")" "${args[@]}" </dev/null
