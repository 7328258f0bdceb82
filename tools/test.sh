#!/usr/bin/env bash
# The test command: set-up, then the 32-bit and the 64-bit Windows builds
# (tests under Wine on a virtual display), the ASan+UBSan build and the TSan
# build, then the short fuzz runs. Prints ctest's summaries; exits non-zero if
# anything failed.
#   tools/test.sh [preset...]      (default: windows windows64 native native-tsan)
# With native, also the Python host of the C interface on the native-release build.
# The 32-bit tree comes first: the 64-bit tree's tests use programs and
# fixtures that exist only as 32-bit binaries, taken from build/windows.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
bash tools/setup.sh || exit 1

presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(windows windows64 native native-tsan)
JOBS="${TESVIA_JOBS:-$(nproc)}"
failed=()
summary=""

# The tests of a ctest log that failed a run and passed a later one, one name
# a line. The result lines carry ctest's number of the test; its Start lines
# carry the plain name.
flakes() { # log
  awk '
    /^ *Start +[0-9]+: / {
      rest = $0; sub(/^ *Start +/, "", rest)
      num = rest; sub(/:.*/, "", num)
      sub(/^[0-9]+: /, "", rest); name[num] = rest; next
    }
    /Test +#[0-9]+: / {
      num = $0; sub(/^.*Test +#/, "", num); sub(/:.*/, "", num)
      if ($0 ~ /\*\*\*(Failed|Timeout|Exception)/) failed[num] = 1
      else if ($0 ~ / Passed +[0-9.]+ sec/) passed[num] = 1
    }
    END { for (num in failed) if (num in passed) print name[num] }
  ' "$1" | sort
}

# The Windows presets and the kind of prefix each one's tests run in.
declare -A wine_arch=([windows]=win32 [windows64]=win64)

cleanup() {
  local p
  for p in "$ROOT"/build/windows*/wineprefix*; do
    [ -f "$p/system.reg" ] && WINEPREFIX="$p" tools/wine-prefix.sh stop
  done
}
trap cleanup EXIT

# The engine's folders keep their strict order (and the check itself still
# refuses a planted edge).
echo "=== engine layers"
if tools/check-layers.sh --self-test; then summary+="layers: ok"$'\n'; else failed+=("layers"); fi

for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  # Logs stay inside this checkout's build folder, so two checkouts testing
  # at once never write each other's logs.
  logdir="$ROOT/build/$preset/logs"; mkdir -p "$logdir"
  if ! cmake --preset "$preset" >"$logdir/configure.log" 2>&1; then
    cat "$logdir/configure.log"; failed+=("$preset:configure"); continue
  fi
  if ! cmake --build --preset "$preset" -j "$JOBS" >"$logdir/build.log" 2>&1; then
    grep -E "error|Error" "$logdir/build.log" | head -50; failed+=("$preset:build"); continue
  fi
  echo "=== $preset: test"
  log="$logdir/ctest.log"
  if [ -n "${wine_arch[$preset]:-}" ]; then
    export WINEPREFIX="$ROOT/build/$preset/wineprefix" WINEARCH="${wine_arch[$preset]}"
    # The wineserver starts inside the virtual display so every Wine process
    # sees its screen size; it is ended again by the trap.
    # A test program may get a second run: under heavy load a Wine process
    # was once seen to crash in its own teardown after its test had passed.
    # Every first failure stays in the log and is listed below.
    tools/wine-prefix.sh stop
    xvfb-run -a -s '-screen 0 1280x1024x24' bash -c \
      "tools/wine-prefix.sh ensure && ctest --preset $preset -j 4 --no-tests=error --repeat until-pass:2; rc=\$?; tools/wine-prefix.sh stop; exit \$rc" \
      >"$log" 2>&1 </dev/null
    rc=$?
  else
    ctest --preset "$preset" -j "$JOBS" --no-tests=error >"$log" 2>&1 </dev/null
    rc=$?
  fi
  grep -E "tests passed|tests failed|\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception|Not Run" "$log" | head -40
  summary+="$preset: $(grep -E 'tests passed' "$log" | tail -1)"$'\n'
  # A test that passed only on its second run counts as passed, but is named.
  flaky="$(flakes "$log")"
  if [ -n "$flaky" ]; then
    echo "flaky (failed a run, then passed; see $log):"; sed 's/^/  /' <<<"$flaky"
    summary+="$preset: flaky: $(sed ':a;N;$!ba;s/\n/; /g' <<<"$flaky")"$'\n'
  fi
  [ $rc -ne 0 ] && failed+=("$preset:test")
done

# Short fuzz runs of the native build's libFuzzer targets.
if [[ " ${presets[*]} " == *" native "* ]] && [ -x tools/fuzz.sh ]; then
  echo "=== fuzz (short runs)"
  if tools/fuzz.sh short; then summary+="fuzz: clean"$'\n'; else failed+=("fuzz"); fi
fi
[[ " ${presets[*]} " == *" native "* ]] && { echo "=== bench (smoke)"; if tools/bench.sh smoke; then summary+="bench: smoke ran"$'\n'; else failed+=("bench"); fi; }

# The Python host of the C interface: ctypes cannot load the sanitizers'
# runtimes, so it runs against the release build of what it loads.
if [[ " ${presets[*]} " == *" native "* ]]; then
  echo "=== python host (native-release)"
  rel="$ROOT/build/native-release"; mkdir -p "$rel/logs"
  if cmake --preset native-release >"$rel/logs/python-host-configure.log" 2>&1 &&
     cmake --build "$rel" -j "$JOBS" --target TesviaEngine TestMovieC testmodules \
       >"$rel/logs/python-host-build.log" 2>&1 &&
     ctest --test-dir "$rel" -L chost --no-tests=error >"$rel/logs/python-host.log" 2>&1 </dev/null; then
    summary+="python host: $(grep -E 'tests passed' "$rel/logs/python-host.log" | tail -1)"$'\n'
  else
    grep -hE "error|FAILED|Failed" "$rel"/logs/python-host*.log | head -20; failed+=("python-host")
  fi
fi

echo "=== summary"
printf '%s' "$summary"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all passed"
