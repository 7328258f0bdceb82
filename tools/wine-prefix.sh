#!/usr/bin/env bash
# ensure: make the private prefix (of the kind WINEARCH names, 32-bit by
#         default) if missing and start a persistent
#         wineserver for it (stdio detached so nothing waits on its output).
# stop:   end that wineserver.
# WINEPREFIX must be set.
set -e
: "${WINEPREFIX:?}"
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
case "$1" in
  ensure)
    # The first boot marks the prefix as being made until it is done. A
    # prefix still so marked is what an interrupted boot left (a system.reg
    # without kernel32.dll, say): it is ended and made again.
    booting="$WINEPREFIX/.tesvia-booting"
    if [ -f "$booting" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      # Serialise the first boot between parallel test processes.
      exec 9>"$WINEPREFIX.lock"
      flock 9
      if [ -f "$booting" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
        if [ -f "$booting" ]; then
          echo "wine-prefix.sh: $WINEPREFIX was left half made; making it again" >&2
          wineserver -k </dev/null >/dev/null 2>&1 || true
          rm -rf "$WINEPREFIX"
          mkdir -p "$WINEPREFIX"
        fi
        touch "$booting"
        wineboot -i </dev/null >/dev/null 2>&1 || true
        wineserver -w </dev/null >/dev/null 2>&1 || true
        # No crash dialogs or debugger dumps; fast close of visible windows.
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d 'no-such-debugger.exe' /f </dev/null >/dev/null 2>&1 || true
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 || true
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1 || true
        # Done only when the boot wrote the registry; otherwise the next
        # ensure tries again.
        [ ! -f "$WINEPREFIX/system.reg" ] || rm -f "$booting"
      fi
      flock -u 9
    fi
    # A new server (exit 0; 2 means one runs already) gets the prefix's
    # services started at once with detached stdio: otherwise the first Wine
    # program starts them and they keep that program's stderr open, so a
    # caller reading it (ctest's test discovery) waits until its time-out.
    if wineserver -p </dev/null >/dev/null 2>&1; then
      wine wineboot </dev/null >/dev/null 2>&1 || true
    fi
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
