#!/usr/bin/env bash
# The main job: builds every deliverable for 32-bit Windows into one output
# folder and shows them at work under Wine.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash tools/setup.sh || exit 1
cmake --preset windows >/tmp/tesvia-demo-configure.log 2>&1 || { cat /tmp/tesvia-demo-configure.log; exit 1; }
cmake --build --preset windows -j "$(nproc)" >/tmp/tesvia-demo-build.log 2>&1 || { grep -E "error" /tmp/tesvia-demo-build.log | head -40; exit 1; }
echo "Built into build/windows/bin:"
for f in TesviaEngine.dll TesviaMsgbox.exe TesviaTether.exe TesviaCraft.exe TesviaSystem.dll TesviaBarX.dll; do
  if [ -f "build/windows/bin/$f" ]; then
    printf '  %-18s %s\n' "$f" "$(file -b "build/windows/bin/$f" | cut -c1-60)"
  else
    printf '  %-18s (not built yet)\n' "$f"
  fi
done
