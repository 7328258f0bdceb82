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
#      by a script, by web pages and by the context menu, and removed;
#   6. the package for 64-bit Windows is installed in a 64-bit prefix, its
#      64-bit handler and web object used beside the 32-bit ones, and
#      removed.
# Each step only runs programs: the deliverables, the test kit's clients and
# stand-ins, and DemoCheck.exe, which reads what they left behind and says
# whether it is what the step expects. Their output, error output included,
# goes into the transcript as it is; a step fails when one of its programs
# says so. Ends with a summary; exits non-zero when a step failed or could
# not run.
#
# TESVIA_DEMO_BUILD (default build/windows), TESVIA_DEMO_BUILD64 (default
# build/windows64, built after the first, whose 32-bit suite its package
# holds) and TESVIA_DEMO_OUT (default build/demo) choose the build folders
# and the output folder, either absolute or relative to the checkout.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
in_checkout() { case "$1" in /*) printf '%s' "$1" ;; *) printf '%s' "$ROOT/$1" ;; esac; }
BUILD="$(in_checkout "${TESVIA_DEMO_BUILD:-build/windows}")"
BUILD64="$(in_checkout "${TESVIA_DEMO_BUILD64:-build/windows64}")"
OUT="$(in_checkout "${TESVIA_DEMO_OUT:-build/demo}")"
export TESVIA_DEMO_BUILD="$BUILD" TESVIA_DEMO_BUILD64="$BUILD64" TESVIA_DEMO_OUT="$OUT"
BIN="$BUILD/bin"
BIN64="$BUILD64/bin"
export WINEPREFIX="$BUILD/demo-prefix"
. "$ROOT/tools/wine-env.sh"

if [ "${1:-}" != --steps ]; then
  bash tools/setup.sh || exit 1
  mkdir -p "$OUT"
  echo "== build: windows preset into $BUILD"
  if ! cmake --preset windows -B "$BUILD" >"$OUT/configure.log" 2>&1; then
    tail -30 "$OUT/configure.log"; exit 1
  fi
  if ! cmake --build "$BUILD" -j "${TESVIA_JOBS:-$(nproc)}" >"$OUT/build.log" 2>&1; then
    grep -E "error|Error" "$OUT/build.log" | head -40; exit 1
  fi
  # The 64-bit tree only serves step 6: a failure here leaves that step
  # "not available" and the others run.
  echo "== build: windows64 preset into $BUILD64"
  if cmake --preset windows64 -B "$BUILD64" -DTESVIA_WIN32_BUILD="$BUILD" >"$OUT/configure64.log" 2>&1; then
    cmake --build "$BUILD64" -j "${TESVIA_JOBS:-$(nproc)}" >"$OUT/build64.log" 2>&1 \
      || grep -E "error|Error" "$OUT/build64.log" | head -40
  else
    tail -30 "$OUT/configure64.log"
  fi
  # Every step runs inside one virtual display, and the prefix's wineserver
  # is started inside it: a server keeps the screen size it saw first.
  tools/wine-prefix.sh stop
  xvfb-run -a -s '-screen 0 1280x1024x24' bash "$0" --steps 2>&1 | tee "$OUT/demo.txt"
  exit "${PIPESTATUS[0]}"
fi

# ---------------------------------------------------------------- steps ---
tools/wine-prefix.sh ensure
trap 'tools/wine-prefix.sh stop' EXIT

SUMMARY=()
FAILED=0
short() { printf '%s' "${1#$ROOT/}"; } # a path as the transcript shows it
result() { # step name, status (ok | FAILED | not available), where
  SUMMARY+=("$(printf '  %-34s %-14s %s' "$1" "$2" "$3")")
  [ "$2" = ok ] || FAILED=1
}
win() { winepath -w "$1"; }
# Runs a Windows program, error output included; output without CR. The
# exit code is the program's.
run() { wine "$@" </dev/null 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# Runs DemoCheck.exe, indented under the step; its exit code is its verdict.
check() { run "$BIN/DemoCheck.exe" "$@" | sed 's/^/   /'; return "${PIPESTATUS[0]}"; }
# The same with the 64-bit build's DemoCheck.exe, which sees the registry's
# 64-bit view.
check64() { run "$BIN64/DemoCheck.exe" "$@" | sed 's/^/   /'; return "${PIPESTATUS[0]}"; }
missing() { # prints the first of the given bin/ files that is absent
  for f in "$@"; do [ -e "$BIN/$f" ] || { echo "$f"; return 0; }; done
  return 1
}
runtime_into() { cp "$BIN"/libgcc_s_dw2-1.dll "$BIN"/libstdc++-6.dll "$BIN"/libwinpthread-1.dll "$1"/; }

# 1. The sample host -------------------------------------------------------
step_host() {
  local dir="$OUT/host" m ok=1
  echo; echo "== 1. sample host: a scripted movie through TesviaEngine.dll"
  if m=$(missing TesviaSampleHost.exe TesviaEngine.dll SampleModule.dll DemoCheck.exe); then
    result "sample host" "not available" "$m was not built"; return
  fi
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$BIN"/TesviaSampleHost.exe "$BIN"/TesviaEngine.dll "$BIN"/SampleModule.dll "$dir"/
  runtime_into "$dir"
  # The engine's module log texts are GBK; the rest of the transcript is ASCII.
  (cd "$dir" && run ./TesviaSampleHost.exe) | iconv -f GBK -t UTF-8 -c | tee "$dir/transcript.txt"
  local rc=${PIPESTATUS[0]}
  [ "$rc" = 0 ] || { echo "TesviaSampleHost.exe: exit code $rc"; ok=0; }
  echo "-- the engine's trace (CLogger::SetTrace), one crossing a line:"
  check show "$(win "$dir/log/trace.txt")" 5 || ok=0
  if [ $ok = 1 ]; then
    result "sample host" ok "$(short "$dir")/transcript.txt, log/trace.txt and log/"
  else
    result "sample host" FAILED "see $(short "$dir")/transcript.txt"
  fi
}

# 2. The shell extension -----------------------------------------------------
step_shell() {
  local dir="$OUT/shell" m ok=1
  echo; echo "== 2. shell extension: registration and context menus"
  if m=$(missing TesviaSystem.dll ShellClient.exe ToolTool.exe DemoCheck.exe); then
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
  # selection (files) | item picked | tool it starts | what its command line ends in
  local picks=(
    "photo.jpg holiday.png|1|TesviaBackdrop|#v RunParam=$(win "$dir/files/photo.jpg")|$(win "$dir/files/holiday.png")|"
    "Bells.mp3|0|TesviaTone|#v RunParam=$(win "$dir/files/Bells.mp3")|"
    "game.jar|1|TesviaSync|#v RunParam=$(win "$dir/files/game.jar")|-install"
  )
  for p in "${picks[@]}"; do
    local files pick tool tail
    files="${p%%|*}"; p="${p#*|}"; pick="${p%%|*}"; p="${p#*|}"; tool="${p%%|*}"; tail="${p#*|}"
    local args=()
    for f in $files; do args+=("$(win "$dir/files/$f")"); done
    echo "-- right-click on: $files; pick item $pick"
    rm -f "$dir/suite/$tool.exe.cmdline"
    if ! (cd "$dir/files" && run "$BIN/ShellClient.exe" --invoke "$pick" "${args[@]}") | sed 's/^/   /'; then
      echo "   ShellClient: FAILED"; ok=0; continue
    fi
    check started "$(win "$dir/suite/$tool.exe")" "$tail" || ok=0
  done
  if run regsvr32 /s /u "$(win "$dir/suite/TesviaSystem.dll")"; then
    echo "regsvr32 /u TesviaSystem.dll: unregistered"
  else
    echo "regsvr32 /u TesviaSystem.dll: FAILED"; ok=0
  fi
  if [ $ok = 1 ]; then result "shell extension" ok "$(short "$dir")/suite/*.cmdline"; else result "shell extension" FAILED "see above"; fi
}

# 3. The web object ----------------------------------------------------------
step_web() {
  local dir="$OUT/web" m ok=1
  echo; echo "== 3. web object: a JScript client through cscript"
  if m=$(missing TesviaBarX.dll testkit/web/TesviaPublicFunc.dll DemoCheck.exe); then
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
  if run regsvr32 /s "$(win "$dir/TesviaBarX.dll")"; then
    echo "regsvr32 TesviaBarX.dll: registered"
  else
    echo "regsvr32 TesviaBarX.dll: FAILED"; ok=0
  fi
  run reg add 'HKLM\Software\Tesvia' /v Path /d "$(win "$dir/suite")" /f || ok=0
  echo "HKLM\\Software\\Tesvia Path = $(win "$dir/suite")"
  (cd "$dir" && run cscript //nologo "$(win "$dir/client.js")") | sed 's/^/   /'
  [ "${PIPESTATUS[0]}" = 0 ] || { echo "   cscript: FAILED"; ok=0; }
  echo "-- what reached TesviaPublicFunc.dll (PostTesviaMessageCallByCPP: tool, command, mode):"
  check calls "$(win "$dir/suite/TesviaPublicFunc.calls")" \
    "TesviaFetch.exe=http://media.example/ringtones/Bells.mid" 'TesviaSetupDesk.exe=C:\Apps\theme.sis' || ok=0
  if run regsvr32 /s /u "$(win "$dir/TesviaBarX.dll")"; then
    echo "regsvr32 /u TesviaBarX.dll: unregistered"
  else
    echo "regsvr32 /u TesviaBarX.dll: FAILED"; ok=0
  fi
  run reg delete 'HKLM\Software\Tesvia' /f || ok=0
  if [ $ok = 1 ]; then result "web object" ok "$(short "$dir")/suite/TesviaPublicFunc.calls"; else result "web object" FAILED "see above"; fi
}

# 4. A launcher ----------------------------------------------------------------
step_launcher() {
  local dir="$OUT/launcher" m ok=1
  echo; echo "== 4. launcher: TesviaTether opens its window through the window host"
  if m=$(missing TesviaTether.exe testkit/launchers/TesviaUIFactory.dll testkit/launchers/TesviaPublicFunc.dll DemoCheck.exe); then
    result "launcher" "not available" "$m was not built"; return
  fi
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$BIN/TesviaTether.exe" "$BIN/testkit/launchers/TesviaUIFactory.dll" "$BIN/testkit/launchers/TesviaPublicFunc.dll" "$dir/"
  runtime_into "$dir"
  # No blanks: the value of an option runs to the next '#', so a quote that
  # Wine would add around a blank-holding argument would end up in it.
  local cmd="#c0,0#vRunParam=demo#aTether#f$(win "$dir/Tether.swf")"
  echo "TesviaTether.exe $cmd"
  # It runs until its window is closed below; what it prints is shown then.
  (cd "$dir" && wine ./TesviaTether.exe "$cmd" </dev/null >"$dir/launcher-output.txt" 2>&1) &
  local pid=$!
  echo "-- the window host's record of its window:"
  if check wait "$(win "$dir/TesviaUIFactory.events.txt")" "activate 1"; then
    # The window host says nothing once the window has painted; give it a
    # moment before the picture is taken.
    sleep 1
    if import -window root "$dir/screenshot.png"; then
      echo "screenshot: $(short "$dir")/screenshot.png"
    else
      echo "screenshot: FAILED"; ok=0
    fi
  else
    ok=0
  fi
  echo "-- the window host's record of the call:"
  check show "$(win "$dir/TesviaUIFactory.calls.txt")" 20 || ok=0
  echo "-- the window closed as a user closes it:"
  check close TesviaTether.exe || ok=0
  wait "$pid"
  echo "-- what the launcher printed:"
  tr -d '\r' <"$dir/launcher-output.txt" | sed 's/^/   /'
  if [ $ok = 1 ]; then result "launcher" ok "$(short "$dir")/screenshot.png"; else result "launcher" FAILED "see above"; fi
}

# 5. The Windows Installer package ----------------------------------------------
step_package() {
  local dir="$OUT/package" msi="$BUILD/package/TesviaSuite.msi" m ok=1
  echo; echo "== 5. package: TesviaSuite.msi installed, used and removed"
  if [ ! -f "$msi" ]; then result "package" "not available" "$(short "$msi") was not built"; return; fi
  if m=$(missing PageSiteClient.exe ShellClient.exe ToolTool.exe testkit/web/TesviaPublicFunc.dll DemoCheck.exe); then
    result "package" "not available" "$m was not built"; return
  fi
  rm -rf "$dir"; mkdir -p "$dir"
  local sites="https://www.tesvia.example;https://*.media.tesvia.example"
  echo "msiexec /i TesviaSuite.msi /qn TRUSTEDSITES=\"$sites\""
  run msiexec /i "$(win "$msi")" /qn "TRUSTEDSITES=$sites" || { echo "   msiexec /i: FAILED"; ok=0; }
  run reg query 'HKLM\Software\Tesvia' | grep -v '^ *$' | sed 's/^ */   /'
  local folder; folder="$(run reg query 'HKLM\Software\Tesvia' /v Path | sed -n 's/.*REG_SZ *//p')"
  if [ -z "$folder" ]; then
    echo "   FAILED: the package wrote no HKLM\\Software\\Tesvia Path"
    result "package" FAILED "see above"; return
  fi
  folder="${folder%\\}"
  local unix; unix="$(winepath -u "$folder")"
  echo "-- installed into $folder:"
  check present "$folder\\TesviaEngine.dll" "$folder\\TesviaBarX.dll" "$folder\\TesviaSystem.dll" || ok=0
  # The outside pieces the suite brings, played by the fixtures.
  cp "$BIN/testkit/web/TesviaPublicFunc.dll" "$unix/"
  cp "$BIN/ToolTool.exe" "$unix/TesviaTone.exe"

  echo "-- a desktop script, then two web pages (one listed, one not), call TesviaDownLoad:"
  printf '%s\r\n' 'new ActiveXObject("TesviaBarX.TesviaJSFunc").TesviaDownLoad("from a script");' >"$dir/client.js"
  echo "   cscript client.js"
  check exit 0 cscript //nologo "$(win "$dir/client.js")" || ok=0
  local page listed="https://www.tesvia.example/store/" unlisted="https://pages.elsewhere.example/"
  # PageSiteClient's exit code: 0 the call ran, 1 it was refused.
  echo "   page $listed (listed)"
  check exit 0 "$(win "$BIN/PageSiteClient.exe")" "$listed" "from $listed" || ok=0
  echo "   page $unlisted (not listed)"
  check exit 1 "$(win "$BIN/PageSiteClient.exe")" "$unlisted" "from $unlisted" || ok=0
  echo "-- what reached TesviaPublicFunc.dll: the script's call and the listed page's"
  check calls "$folder\\TesviaPublicFunc.calls" \
    "TesviaFetch.exe=from a script" "TesviaFetch.exe=from $listed" || ok=0

  echo "-- right-click on Bells.mp3, pick item 0 (the installed handler):"
  echo "sample" >"$dir/Bells.mp3"
  run "$BIN/ShellClient.exe" --invoke 0 "$(win "$dir/Bells.mp3")" | sed 's/^/   /'
  [ "${PIPESTATUS[0]}" = 0 ] || { echo "   ShellClient: FAILED"; ok=0; }
  check started "$folder\\TesviaTone.exe" "#v RunParam=$(win "$dir/Bells.mp3")|" || ok=0

  rm -f "$unix/TesviaPublicFunc.dll" "$unix/TesviaPublicFunc.calls" "$unix/TesviaTone.exe" "$unix/TesviaTone.exe."*
  echo "msiexec /x TesviaSuite.msi /qn"
  run msiexec /x "$(win "$msi")" /qn || { echo "   msiexec /x: FAILED"; ok=0; }
  echo "-- after the removal: no program folder, no HKLM\\Software\\Tesvia, no class registration"
  check absent "$folder" 'HKLM\Software\Tesvia' 'HKCR\TesviaBarX.TesviaJSFunc' || ok=0
  if [ $ok = 1 ]; then result "package" ok "$(short "$msi")"; else result "package" FAILED "see above"; fi
}

# 6. The package for 64-bit Windows ---------------------------------------------
# In a 64-bit prefix of its own, whose wineserver runs only for this step.
step_package64() {
  local dir="$OUT/package64" msi="$BUILD64/package/TesviaSuite64.msi" m ok=1
  echo; echo "== 6. package for 64-bit Windows: TesviaSuite64.msi in a 64-bit prefix"
  if [ ! -f "$msi" ]; then result "package (64-bit Windows)" "not available" "$(short "$msi") was not built"; return; fi
  if m=$(missing PageSiteClient.exe ShellClient.exe ToolTool.exe testkit/web/TesviaPublicFunc.dll DemoCheck.exe); then
    result "package (64-bit Windows)" "not available" "$m was not built"; return
  fi
  local f
  for f in PageSiteClient.exe ShellClient.exe DemoCheck.exe; do
    [ -e "$BIN64/$f" ] || { result "package (64-bit Windows)" "not available" "64-bit $f was not built"; return; }
  done
  local prefix32="$WINEPREFIX"
  export WINEPREFIX="$BUILD64/demo-prefix" WINEARCH=win64
  tools/wine-prefix.sh stop
  rm -rf "$WINEPREFIX" "$dir"; mkdir -p "$dir"
  tools/wine-prefix.sh ensure

  local sites="https://www.tesvia.example;https://*.media.tesvia.example"
  echo "msiexec /i TesviaSuite64.msi /qn TRUSTEDSITES=\"$sites\""
  run msiexec /i "$(win "$msi")" /qn "TRUSTEDSITES=$sites" || { echo "   msiexec /i: FAILED"; ok=0; }
  echo "-- HKLM\\Software\\Tesvia in the 32-bit view, where both objects read it:"
  run reg query 'HKLM\Software\Tesvia' /reg:32 | grep -v '^ *$' | sed 's/^ */   /'
  local folder; folder="$(run reg query 'HKLM\Software\Tesvia' /v Path /reg:32 | sed -n 's/.*REG_SZ *//p')"
  folder="${folder%\\}"
  if [ -z "$folder" ]; then
    echo "   FAILED: the package wrote no Path"
    ok=0
  else
    local unix; unix="$(winepath -u "$folder")"
    echo "-- installed into $folder, both bitnesses side by side:"
    check64 present "$folder\\TesviaSystem.dll" "$folder\\TesviaSystem64.dll" "$folder\\TesviaBarX.dll" \
      "$folder\\TesviaBarX64.dll" "$folder\\TesviaBarXCall.exe" "$folder\\TesviaEngine.dll" || ok=0
    echo "-- the handler's class in each view:"
    local view
    for view in 64 32; do
      run reg query 'HKLM\Software\Classes\CLSID\{F1B93542-87C3-4850-A4A8-750D55709A8A}\InprocServer32' /ve /reg:$view \
        | sed -n "s/.*REG_SZ *\(.*\)/   $view-bit view: \1/p"
    done
    cp "$BIN/testkit/web/TesviaPublicFunc.dll" "$unix/"
    cp "$BIN/ToolTool.exe" "$unix/TesviaTone.exe"

    echo "sample" >"$dir/Bells.mp3"
    local bits client
    for bits in 64 32; do
      if [ $bits = 64 ]; then client="$BIN64"; else client="$BIN"; fi
      echo "-- $bits-bit Explorer stand-in: right-click on Bells.mp3, pick item 0:"
      rm -f "$unix/TesviaTone.exe.cmdline"
      run "$client/ShellClient.exe" --invoke 0 "$(win "$dir/Bells.mp3")" | sed 's/^/   /'
      [ "${PIPESTATUS[0]}" = 0 ] || { echo "   ShellClient: FAILED"; ok=0; }
      check started "$folder\\TesviaTone.exe" "#v RunParam=$(win "$dir/Bells.mp3")|" || ok=0
    done

    local listed="https://www.tesvia.example/store/" unlisted="https://pages.elsewhere.example/"
    echo "-- web pages call TesviaDownLoad: the 64-bit object (through TesviaBarXCall.exe), then the 32-bit one:"
    echo "   64-bit page $listed (listed)"
    check64 exit 0 "$(win "$BIN64/PageSiteClient.exe")" "$listed" "64-bit page" || ok=0
    echo "   64-bit page $unlisted (not listed)"
    check64 exit 1 "$(win "$BIN64/PageSiteClient.exe")" "$unlisted" "64-bit unlisted page" || ok=0
    echo "   32-bit page $listed (listed)"
    check exit 0 "$(win "$BIN/PageSiteClient.exe")" "$listed" "32-bit page" || ok=0
    echo "-- what reached the 32-bit TesviaPublicFunc.dll: one call from each listed page"
    check calls "$folder\\TesviaPublicFunc.calls" "TesviaFetch.exe=64-bit page" "TesviaFetch.exe=32-bit page" || ok=0

    rm -f "$unix/TesviaPublicFunc.dll" "$unix/TesviaPublicFunc.calls" "$unix/TesviaTone.exe" "$unix/TesviaTone.exe."*
    echo "msiexec /x TesviaSuite64.msi /qn"
    run msiexec /x "$(win "$msi")" /qn || { echo "   msiexec /x: FAILED"; ok=0; }
    echo "-- after the removal: no program folder, no suite key, no class in either view"
    check absent "$folder" 'HKLM\Software\Tesvia' 'HKCR\CLSID\{F1B93542-87C3-4850-A4A8-750D55709A8A}' || ok=0
    check64 absent 'HKCR\CLSID\{F1B93542-87C3-4850-A4A8-750D55709A8A}' 'HKCR\TesviaBarX.TesviaJSFunc' || ok=0
  fi
  tools/wine-prefix.sh stop
  # A 64-bit prefix takes over a gigabyte: kept only when the step failed.
  [ $ok = 1 ] && rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
  export WINEPREFIX="$prefix32" WINEARCH=win32
  if [ $ok = 1 ]; then result "package (64-bit Windows)" ok "$(short "$msi")"; else result "package (64-bit Windows)" FAILED "see above"; fi
}

step_host
step_shell
step_web
step_launcher
step_package
step_package64

echo
echo "== summary (outputs in $(short "$OUT")/, this transcript in $(short "$OUT")/demo.txt)"
printf '%s\n' "${SUMMARY[@]}"
if [ $FAILED = 0 ]; then echo "every step ran as expected"; else echo "some steps failed or could not run"; fi
exit $FAILED
