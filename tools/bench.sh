#!/usr/bin/env bash
# The engine's benchmarks (bench/), each against a baseline measured in the
# same run; docs/performance.md explains the table they print.
#   tools/bench.sh         full run: the native-release build under Google
#                          Benchmark, then the Windows build under Wine;
#                          results also in <build>/bench-results.txt
#   tools/bench.sh icount  the codec goals as instruction counts under
#                          valgrind (native-release build): slow, but the
#                          same on a loaded machine as on an idle one
#   tools/bench.sh smoke   tiny counts in the builds the test command makes
#                          (native ASan+UBSan, and Windows when that folder
#                          is configured), only to prove the benchmarks
#                          build and run; no goal is judged
#   tools/bench.sh goals   the goal table of bench/goals.tsv as
#                          docs/performance.md holds it
# Every goal comes from bench/goals.tsv, which the programs compile in.
# Build folders: $TESVIA_BENCH_NATIVE (full: build/native-release, smoke:
# build/native) and $TESVIA_BENCH_WINDOWS (build/windows); a full run
# configures a folder that has never been configured. Exits non-zero when a
# build fails or a benchmark cannot finish.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

mode="${1:-full}"
case "$mode" in
  full) native_preset=native-release; native_default=build/native-release; flag="" ;;
  smoke) native_preset=native; native_default=build/native; flag="--smoke" ;;
  icount) native_preset=native-release; native_default=build/native-release; flag="" ;;
  goals) exec cmake -DGOALS=bench/goals.tsv -P bench/CheckGoalsPage.cmake ;;
  *) sed -n '2,19p' "$0" >&2; exit 2 ;;
esac
NATIVE="${TESVIA_BENCH_NATIVE:-$native_default}"
WINDOWS="${TESVIA_BENCH_WINDOWS:-build/windows}"
JOBS="${TESVIA_JOBS:-$(nproc)}"
failed=()

machine() {
  echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'), commit: $(git rev-parse --short HEAD 2>/dev/null || echo none)"
}

build() { # folder preset
  if [ ! -f "$1/CMakeCache.txt" ]; then
    cmake --preset "$2" -B "$1" >"$1.bench-configure.log" 2>&1 || { cat "$1.bench-configure.log"; return 1; }
  fi
  cmake --build "$1" -j "$JOBS" --target "${@:3}" >"$1.bench-build.log" 2>&1 ||
    { grep -E "error|Error" "$1.bench-build.log" | head -30; return 1; }
}

if [ "$mode" = icount ]; then
  command -v valgrind >/dev/null || { echo "icount needs valgrind" >&2; exit 1; }
  mkdir -p "$(dirname "$NATIVE")"
  build "$NATIVE" "$native_preset" bench_count BenchModule || exit 1
  count() { # case units -> instructions
    valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
      "$NATIVE/bin/bench_count" "$1" "$2" 2>&1 </dev/null | awk '/I *refs/ { gsub(",", "", $NF); print $NF }'
  }
  # The native limit of a goal of bench/goals.tsv.
  goal() { awk -F'\t' -v id="$1" '$1 == id && ($2 == "all" || $2 == "native") { print $4; exit }' bench/goals.tsv; }
  codec_goal="$(goal codec)"; growth_goal="$(goal codec-growth)"
  [ -n "$codec_goal" ] && [ -n "$growth_goal" ] || { echo "bench/goals.tsv lacks the codec goals" >&2; exit 1; }
  machine
  start=$(count codec/typical 0)
  printf '| %-40s | %14s | %14s | %6s |\n' "codec instructions per call" "engine" "bare TinyXML" "ratio"
  printf '|%s|%s|%s|%s|\n' "------------------------------------------" "----------------" "----------------" "--------"
  declare -A per
  for entry in typical:2000 typical10:200 nested10:500 nested10x10:50 array1000:20 array10000:2; do
    payload=${entry%%:*}; units=${entry##*:}
    engine=$(count "codec/$payload" "$units"); base=$(count "codec-baseline/$payload" "$units")
    per[$payload]=$(( (engine - start) / units ))
    awk -v p="$payload" -v e="$engine" -v b="$base" -v s="$start" -v n="$units" -v g="$codec_goal" 'BEGIN {
      r = (e - s) / (b - s)
      printf "| %-40s | %14d | %14d | %6.2f | goal <= %s %s\n", p, (e - s) / n, (b - s) / n, r, g, r <= g + 0 ? "met" : "NOT met" }'
  done
  for pair in typical:typical10 array1000:array10000 nested10:nested10x10; do
    small=${pair%%:*}; large=${pair##*:}
    awk -v a="${per[$small]}" -v b="${per[$large]}" -v w="$large / $small (engine)" -v g="$growth_goal" 'BEGIN {
      r = b / a
      printf "| %-40s | %14s | %14s | %6.2f | goal <= %s %s\n", w, "", "", r, g, r <= g + 0 ? "met" : "NOT met" }'
  done
  exit 0
fi

echo "=== bench ($mode): native ($NATIVE)"
mkdir -p "$(dirname "$NATIVE")"
if build "$NATIVE" "$native_preset" bench_native BenchModule; then
  out="$NATIVE/bench-results.txt"
  { machine; "$NATIVE/bin/bench_native" $flag --benchmark_color=false; } >"$out" 2>&1 </dev/null
  rc=$?
  if [ "$mode" = full ]; then cat "$out"; else echo "ran: $(grep -c '^| ' "$out") table rows in $out"; fi
  [ $rc -ne 0 ] && { [ "$mode" = smoke ] && cat "$out"; failed+=("native"); }
else
  failed+=("native:build")
fi

echo "=== bench ($mode): windows ($WINDOWS, under Wine)"
mkdir -p "$(dirname "$WINDOWS")"
if [ "$mode" = smoke ] && [ ! -f "$WINDOWS/CMakeCache.txt" ]; then
  echo "not configured; skipped"
elif build "$WINDOWS" windows bench_plain BenchModule; then
  export WINEPREFIX="$(cd "$WINDOWS" && pwd)/wineprefix"
  tools/wine-prefix.sh ensure
  out="$WINDOWS/bench-results.txt"
  { machine; tools/wine-run.sh "$WINDOWS/bin/bench_plain.exe" $flag | tr -d '\r'; } >"$out" 2>&1 </dev/null
  rc=$?
  tools/wine-prefix.sh stop
  if [ "$mode" = full ]; then cat "$out"; else echo "ran: $(grep -c '^| ' "$out") table rows in $out"; fi
  [ $rc -ne 0 ] && { [ "$mode" = smoke ] && cat "$out"; failed+=("windows"); }
else
  failed+=("windows:build")
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "bench FAILED: ${failed[*]}"
  exit 1
fi
echo "bench: all ran"
