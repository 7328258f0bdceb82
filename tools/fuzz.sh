#!/usr/bin/env bash
# libFuzzer runs of the native build's fuzz targets (every bin/fuzz_*).
#   tools/fuzz.sh short                    all targets side by side, about
#                                          30 s of wall time in all
#   tools/fuzz.sh long <seconds> [target]  one target (default: all, side by
#                                          side) for <seconds> each
# Build folder: $TESVIA_FUZZ_BUILD (default build/native). Each run starts
# from a temporary copy of fuzz/corpus/<target without "fuzz_">, so the
# committed seed corpus never grows; crash, leak and timeout inputs are kept
# in <build>/fuzz-artifacts/<target>/. Exits non-zero when a run reports a
# crash, a leak, a time-out or any sanitizer error.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TESVIA_FUZZ_BUILD:-build/native}"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac

usage() { sed -n '2,6p' "$0" >&2; exit 2; }

mode="${1:-}"
only=""
case "$mode" in
  short) seconds=30 ;;
  long)
    seconds="${2:-}"
    only="${3:-}"
    [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage
    ;;
  *) usage ;;
esac

targets=()
for bin in "$BUILD"/bin/fuzz_*; do
  [ -x "$bin" ] && [ -f "$bin" ] || continue
  name="$(basename "$bin")"
  [ -z "$only" ] || [ "$name" = "$only" ] || continue
  targets+=("$name")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz target${only:+ $only} in $BUILD/bin" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# UBSan already stops at the first report in this build; ask for stacks.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

pids=()
for name in "${targets[@]}"; do
  corpus="$work/$name/corpus"
  artifacts="$BUILD/fuzz-artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  seeds="$ROOT/fuzz/corpus/${name#fuzz_}"
  [ -d "$seeds" ] && cp -R "$seeds/." "$corpus/"
  "$BUILD/bin/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" \
    >"$work/$name.log" 2>&1 </dev/null &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  name="${targets[$i]}"
  wait "${pids[$i]}"
  rc=$?
  log="$work/$name.log"
  runs="$(grep -Eo '^Done [0-9]+ runs in [0-9]+ second' "$log" | tail -1)"
  if [ $rc -ne 0 ] || grep -Eq 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: ' "$log"; then
    echo "fuzz: $name FAILED (exit $rc); inputs in ${BUILD#"$ROOT"/}/fuzz-artifacts/$name/"
    tail -n 60 "$log"
    failed=1
  else
    echo "fuzz: $name clean: ${runs:-no summary}s"
  fi
done
exit $failed
