#!/usr/bin/env bash
# The main job: set-up, the Windows build, then every deliverable at work
# under Wine in a prefix of its own, on a virtual display:
#   1. the sample host plays a scripted movie through the engine, with the
#      engine's trace of every crossing of the bridge (log/trace.txt);
#   2. the shell extension is registered and builds context menus for a few
#      sample files, and a pick starts a tool;
#   3. a JScript client calls the web object through cscript;
#   4. a launcher opens its window through the fixture window host, and a
#      screenshot is saved;
#   5. the Windows Installer package is installed with an allow-list, used
#      by a script, by web pages and by the context menu, and removed.
# Ends with a summary; exits non-zero when a step failed or could not run.
#
# TESVIA_DEMO_BUILD (default build/windows) and TESVIA_DEMO_OUT (default
# build/demo) choose the build folder and the output folder.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
BUILD="$ROOT/${TESVIA_DEMO_BUILD:-build/windows}"
OUT="$ROOT/${TESVIA_DEMO_OUT:-build/demo}"
BIN="$BUILD/bin"
export WINEPREFIX="$BUILD/demo-prefix"
. "$ROOT/tools/wine-env.sh"

if [ "${1:-}" != --steps ]; then
  bash tools/setup.sh || exit 1
  mkdir -p "$OUT"
  echo "== build: windows preset into ${BUILD#$ROOT/}"
  if ! cmake --preset windows -B "$BUILD" >"$OUT/configure.log" 2>&1; then
    tail -30 "$OUT/configure.log"; exit 1
  fi
  if ! cmake --build "$BUILD" -j "$(nproc)" >"$OUT/build.log" 2>&1; then
    grep -E "error|Error" "$OUT/build.log" | head -40; exit 1
  fi
  # Every step runs inside one virtual display, and the prefix's wineserver
  # is started inside it: a server keeps the screen size it saw first.
  WINEPREFIX="$WINEPREFIX" wineserver -k </dev/null >/dev/null 2>&1 || true
  xvfb-run -a -s '-screen 0 1280x1024x24' bash "$0" --steps 2>&1 | tee "$OUT/demo.txt"
  exit "${PIPESTATUS[0]}"
fi

# ---------------------------------------------------------------- steps ---
tools/wine-prefix.sh ensure
trap 'tools/wine-prefix.sh stop' EXIT

SUMMARY=()
FAILED=0
result() { # step name, status (ok | FAILED | not available), where
  SUMMARY+=("$(printf '  %-34s %-14s %s' "$1" "$2" "$3")")
  [ "$2" = ok ] || FAILED=1
}
win() { winepath -w "$1" 2>/dev/null; }
# Runs a Windows program; output without CR. The exit code is the program's.
run() { wine "$@" </dev/null 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
missing() { # prints the first of the given bin/ files that is absent
  for f in "$@"; do [ -e "$BIN/$f" ] || { echo "$f"; return 0; }; done
  return 1
}
# Waits up to 30 s for a file another process writes; the tools and windows
# started below offer no other signal to a shell script.
wait_for_file() { # path [text it must contain]
  for _ in $(seq 300); do
    if [ -s "$1" ] && { [ -z "${2:-}" ] || grep -q -- "$2" "$1"; }; then return 0; fi
    sleep 0.1
  done
  return 1
}
runtime_into() { cp "$BIN"/libgcc_s_dw2-1.dll "$BIN"/libstdc++-6.dll "$BIN"/libwinpthread-1.dll "$1"/; }

# 1. The sample host -------------------------------------------------------
step_host() {
  local dir="$OUT/host" m
  echo; echo "== 1. sample host: a scripted movie through TesviaEngine.dll"
  if m=$(missing TesviaSampleHost.exe TesviaEngine.dll SampleModule.dll); then
    result "sample host" "not available" "$m was not built"; return
  fi
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$BIN"/TesviaSampleHost.exe "$BIN"/TesviaEngine.dll "$BIN"/SampleModule.dll "$dir"/
  runtime_into "$dir"
  # The engine's module log texts are GBK; the rest of the transcript is ASCII.
  (cd "$dir" && run ./TesviaSampleHost.exe) | iconv -f GBK -t UTF-8 -c | tee "$dir/transcript.txt"
  local rc=${PIPESTATUS[0]}
  # The trace is UTF-8 already; the transcript above shows it whole.
  if [ -s "$dir/log/trace.txt" ]; then
    echo "-- the engine's trace (CLogger::SetTrace): $(wc -l <"$dir/log/trace.txt") crossings in ${dir#$ROOT/}/log/trace.txt, the first ones:"
    head -5 "$dir/log/trace.txt" | tr -d '\r' | cut -c1-160 | sed 's/^/   /'
  else
    echo "-- the engine's trace: log/trace.txt is missing"; rc=1
  fi
  if [ "$rc" = 0 ]; then
    result "sample host" ok "${dir#$ROOT/}/transcript.txt, log/trace.txt and log/"
  else
    result "sample host" FAILED "exit code $rc, see ${dir#$ROOT/}/transcript.txt"
  fi
}

# 2. The shell extension -----------------------------------------------------
step_shell() {
  local dir="$OUT/shell" m ok=1
  echo; echo "== 2. shell extension: registration and context menus"
  if m=$(missing TesviaSystem.dll ShellClient.exe ToolTool.exe); then
    result "shell extension" "not available" "$m was not built"; return
  fi
  rm -rf "$dir"; mkdir -p "$dir/suite" "$dir/files"
  cp "$BIN/TesviaSystem.dll" "$dir/suite/"
  # The suite's tools are stand-ins that record their command line.
  for tool in TesviaBackdrop TesviaTone TesviaSync; do cp "$BIN/ToolTool.exe" "$dir/suite/$tool.exe"; done
  for f in photo.jpg holiday.png Bells.mp3 game.jar; do echo "sample" >"$dir/files/$f"; done

  if run regsvr32 /s "$(win "$dir/suite/TesviaSystem.dll")"; then
    echo "regsvr32 TesviaSystem.dll: registered"
  else
    echo "regsvr32 TesviaSystem.dll: FAILED"; ok=0
  fi
  # selection (files) | item picked | tool it starts | text the command line must hold
  local picks=(
    "photo.jpg holiday.png|1|TesviaBackdrop|#v RunParam=$(win "$dir/files/photo.jpg")|$(win "$dir/files/holiday.png")|"
    "Bells.mp3|0|TesviaTone|#v RunParam=$(win "$dir/files/Bells.mp3")|"
    "game.jar|1|TesviaSync|#v RunParam=$(win "$dir/files/game.jar")|-install"
  )
  for p in "${picks[@]}"; do
    local files pick tool expect
    files="${p%%|*}"; p="${p#*|}"; pick="${p%%|*}"; p="${p#*|}"; tool="${p%%|*}"; expect="${p#*|}"
    local args=()
    for f in $files; do args+=("$(win "$dir/files/$f")"); done
    echo "-- right-click on: $files; pick item $pick"
    rm -f "$dir/suite/$tool.exe.cmdline"
    if ! (cd "$dir/files" && run "$BIN/ShellClient.exe" --invoke "$pick" "${args[@]}") | sed 's/^/   /'; then
      echo "   ShellClient: FAILED"; ok=0; continue
    fi
    if wait_for_file "$dir/suite/$tool.exe.cmdline"; then
      local line; line="$(cat "$dir/suite/$tool.exe.cmdline")"
      echo "   started: $line"
      if [[ "$line" == *"$tool.exe\" $expect" ]]; then echo "   ok"; else echo "   FAILED: expected ...$tool.exe\" $expect"; ok=0; fi
    else
      echo "   FAILED: $tool.exe was not started"; ok=0
    fi
  done
  run regsvr32 /s /u "$(win "$dir/suite/TesviaSystem.dll")" && echo "regsvr32 /u TesviaSystem.dll: unregistered"
  if [ $ok = 1 ]; then result "shell extension" ok "${dir#$ROOT/}/suite/*.cmdline"; else result "shell extension" FAILED "see above"; fi
}

# 3. The web object ----------------------------------------------------------
step_web() {
  local dir="$OUT/web" m ok=1
  echo; echo "== 3. web object: a JScript client through cscript"
  if m=$(missing TesviaBarX.dll testkit/web/TesviaPublicFunc.dll); then
    result "web object" "not available" "$m was not built"; return
  fi
  rm -rf "$dir"; mkdir -p "$dir/suite"
  cp "$BIN/TesviaBarX.dll" "$dir/"
  # The suite's shared library, as a stand-in that records each command.
  cp "$BIN/testkit/web/TesviaPublicFunc.dll" "$dir/suite/"
  cat >"$dir/client.js" <<'EOF'
// A page script's view of the suite: one download, one install.
var suite = new ActiveXObject("TesviaBarX.TesviaJSFunc");
var download = "http://media.example/ringtones/Bells.mid";
var install = "C:\\Apps\\theme.sis";
try {
    suite.TesviaDownLoad(download);
    WScript.Echo("TesviaDownLoad(\"" + download + "\") returned");
    suite.TesviaInstallApp(install);
    WScript.Echo("TesviaInstallApp(\"" + install + "\") returned");
} catch (e) {
    WScript.Echo("error: " + e.message);
    WScript.Quit(1);
}
WScript.Quit(0);
EOF
  run regsvr32 /s "$(win "$dir/TesviaBarX.dll")" && echo "regsvr32 TesviaBarX.dll: registered" || { echo "regsvr32: FAILED"; ok=0; }
  run reg add 'HKLM\Software\Tesvia' /v Path /d "$(win "$dir/suite")" /f >/dev/null
  echo "HKLM\\Software\\Tesvia Path = $(win "$dir/suite")"
  (cd "$dir" && run cscript //nologo "$(win "$dir/client.js")") | sed 's/^/   /'
  [ "${PIPESTATUS[0]}" = 0 ] || { echo "   cscript: FAILED"; ok=0; }
  echo "-- what reached TesviaPublicFunc.dll (PostTesviaMessageCallByCPP: tool, command, mode):"
  local got=""
  if [ -f "$dir/suite/TesviaPublicFunc.calls" ]; then
    while IFS=$'\t' read -r tool hex mode _; do
      local text; text="$(echo -n "$hex" | xxd -r -p)"
      echo "   $tool, \"$text\", $mode"
      got+="$tool $text;"
    done < <(tr -d '\r' <"$dir/suite/TesviaPublicFunc.calls")
  fi
  if [ "$got" = 'TesviaFetch.exe http://media.example/ringtones/Bells.mid;TesviaSetupDesk.exe C:\Apps\theme.sis;' ]; then
    echo "   ok"
  else
    echo "   FAILED: expected the download for TesviaFetch.exe, then the install for TesviaSetupDesk.exe"; ok=0
  fi
  run regsvr32 /s /u "$(win "$dir/TesviaBarX.dll")" && echo "regsvr32 /u TesviaBarX.dll: unregistered"
  run reg delete 'HKLM\Software\Tesvia' /f >/dev/null
  if [ $ok = 1 ]; then result "web object" ok "${dir#$ROOT/}/suite/TesviaPublicFunc.calls"; else result "web object" FAILED "see above"; fi
}

# 4. A launcher ----------------------------------------------------------------
step_launcher() {
  local dir="$OUT/launcher" m ok=1
  echo; echo "== 4. launcher: TesviaTether opens its window through the window host"
  if m=$(missing TesviaTether.exe testkit/launchers/TesviaUIFactory.dll testkit/launchers/TesviaPublicFunc.dll); then
    result "launcher" "not available" "$m was not built"; return
  fi
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$BIN/TesviaTether.exe" "$BIN/testkit/launchers/TesviaUIFactory.dll" "$BIN/testkit/launchers/TesviaPublicFunc.dll" "$dir/"
  runtime_into "$dir"
  # No blanks: the value of an option runs to the next '#', so a quote that
  # Wine would add around a blank-holding argument would end up in it.
  local cmd="#c0,0#vRunParam=demo#aTether#f$(win "$dir/Tether.swf")"
  echo "TesviaTether.exe $cmd"
  (cd "$dir" && wine ./TesviaTether.exe "$cmd" </dev/null >/dev/null 2>&1) &
  local pid=$!
  if wait_for_file "$dir/TesviaUIFactory.events.txt" "activate 1"; then
    sleep 1 # let the window paint before the picture is taken
    if import -window root "$dir/screenshot.png" 2>/dev/null; then
      echo "screenshot: ${dir#$ROOT/}/screenshot.png"
    else
      echo "screenshot: FAILED"; ok=0
    fi
  else
    echo "FAILED: the window did not show"; ok=0
  fi
  echo "-- the window host's record of the call:"
  if [ -f "$dir/TesviaUIFactory.calls.txt" ]; then
    tr '\t' '\n' <"$dir/TesviaUIFactory.calls.txt" | sed 's/^/   /'
    grep -q "export=TesviaRunEx" "$dir/TesviaUIFactory.calls.txt" || ok=0
  else
    echo "   none"; ok=0
  fi
  # A plain taskkill asks the window to close, as a user would.
  run taskkill /im TesviaTether.exe >/dev/null
  local rc=""
  for _ in $(seq 300); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; rc=$?; break; fi
    sleep 0.1
  done
  if [ -z "$rc" ]; then
    run taskkill /f /im TesviaTether.exe >/dev/null; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    echo "FAILED: the launcher did not end after its window closed"; ok=0
  else
    echo "launcher ended after its window closed, exit code $rc"
  fi
  if [ $ok = 1 ]; then result "launcher" ok "${dir#$ROOT/}/screenshot.png"; else result "launcher" FAILED "see above"; fi
}

# 5. The Windows Installer package ----------------------------------------------
step_package() {
  local dir="$OUT/package" msi="$BUILD/package/TesviaSuite.msi" m ok=1
  echo; echo "== 5. package: TesviaSuite.msi installed, used and removed"
  if [ ! -f "$msi" ]; then result "package" "not available" "${msi#$ROOT/} was not built"; return; fi
  if m=$(missing PageSiteClient.exe ShellClient.exe ToolTool.exe testkit/web/TesviaPublicFunc.dll); then
    result "package" "not available" "$m was not built"; return
  fi
  rm -rf "$dir"; mkdir -p "$dir"
  local sites="https://www.tesvia.example;https://*.media.tesvia.example"
  echo "msiexec /i TesviaSuite.msi /qn TRUSTEDSITES=\"$sites\""
  run msiexec /i "$(win "$msi")" /qn "TRUSTEDSITES=$sites" || { echo "   msiexec /i: FAILED"; ok=0; }
  local folder; folder="$(run reg query 'HKLM\Software\Tesvia' /v Path | sed -n 's/.*REG_SZ *//p')"
  run reg query 'HKLM\Software\Tesvia' | grep -v '^ *$' | sed 's/^ */   /'
  local unix; unix="$(winepath -u "$folder" 2>/dev/null)"
  echo "-- installed into $folder:"; ls "$unix" 2>/dev/null | sed 's/^/   /'
  [ -f "$unix/TesviaBarX.dll" ] || { echo "   FAILED: nothing installed"; ok=0; }
  # The outside pieces the suite brings, played by the fixtures.
  cp "$BIN/testkit/web/TesviaPublicFunc.dll" "$unix/"
  cp "$BIN/ToolTool.exe" "$unix/TesviaTone.exe"

  echo "-- a desktop script, then two web pages (one listed, one not), call TesviaDownLoad:"
  printf '%s\r\n' 'new ActiveXObject("TesviaBarX.TesviaJSFunc").TesviaDownLoad("from a script");' >"$dir/client.js"
  run cscript //nologo "$(win "$dir/client.js")" || { echo "   cscript: FAILED"; ok=0; }
  echo "   cscript client.js: returned"
  local page expect
  for page in "https://www.tesvia.example/store/|0" "https://pages.elsewhere.example/|1"; do
    expect="${page#*|}"; page="${page%|*}"
    local answer; answer="$(run "$BIN/PageSiteClient.exe" "$page" "from $page")"; local rc=$?
    echo "   page $page: $answer"
    [ "$rc" = "$expect" ] || { echo "   FAILED: expected exit code $expect"; ok=0; }
  done
  echo "-- what reached TesviaPublicFunc.dll:"
  tr -d '\r' <"$unix/TesviaPublicFunc.calls" 2>/dev/null | while IFS=$'\t' read -r tool hex _; do
    echo "   $tool, \"$(echo -n "$hex" | xxd -r -p)\""
  done
  [ "$(grep -c . "$unix/TesviaPublicFunc.calls" 2>/dev/null)" = 2 ] || { echo "   FAILED: expected the script's and the listed page's call"; ok=0; }

  echo "-- right-click on Bells.mp3, pick item 0 (the installed handler):"
  echo "sample" >"$dir/Bells.mp3"
  run "$BIN/ShellClient.exe" --invoke 0 "$(win "$dir/Bells.mp3")" | sed 's/^/   /'
  if wait_for_file "$unix/TesviaTone.exe.cmdline"; then
    echo "   started: $(cat "$unix/TesviaTone.exe.cmdline")"
  else
    echo "   FAILED: TesviaTone.exe was not started"; ok=0
  fi

  rm -f "$unix/TesviaPublicFunc.dll" "$unix/TesviaPublicFunc.calls" "$unix/TesviaTone.exe" "$unix/TesviaTone.exe."*
  echo "msiexec /x TesviaSuite.msi /qn"
  run msiexec /x "$(win "$msi")" /qn || { echo "   msiexec /x: FAILED"; ok=0; }
  if [ -e "$unix" ] || run reg query 'HKLM\Software\Tesvia' >/dev/null 2>&1 \
     || run reg query 'HKCR\TesviaBarX.TesviaJSFunc' >/dev/null 2>&1; then
    echo "   FAILED: the removal left the folder or keys behind"; ok=0
  else
    echo "   removed: no program folder, no HKLM\\Software\\Tesvia, no class registration"
  fi
  if [ $ok = 1 ]; then result "package" ok "${msi#$ROOT/}"; else result "package" FAILED "see above"; fi
}

step_host
step_shell
step_web
step_launcher
step_package

echo
echo "== summary (outputs in ${OUT#$ROOT/}/, this transcript in ${OUT#$ROOT/}/demo.txt)"
printf '%s\n' "${SUMMARY[@]}"
if [ $FAILED = 0 ]; then echo "every step ran as expected"; else echo "some steps failed or could not run"; fi
exit $FAILED
