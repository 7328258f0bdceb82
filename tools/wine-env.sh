# Sourced, never run: the one place that says how this project runs Wine.
# Every script that starts a Wine program sources it after setting
# WINEPREFIX (when it has one to choose).
#
# WINEARCH: a prefix's kind is fixed when it is made, and Wine refuses a
# later start that names the other kind, so a caller's choice is kept;
# without one the prefix is a 32-bit one, the kind the 32-bit product's
# tests were written for. A 64-bit prefix (WINEARCH=win64) runs 64-bit and
# 32-bit (WOW64) programs as 64-bit Windows does.
# WINEDEBUG: no channel output, so test output is the programs' own, except
# the loader's errors: a program whose DLL is missing says which one
# instead of ending with 53 without a word.
# WINEDLLOVERRIDES: Wine never offers to install Mono or Gecko.
export WINEARCH="${WINEARCH:-win32}"
export WINEDEBUG="${WINEDEBUG:--all,err+module}"
export WINEDLLOVERRIDES="mscoree,mshtml="
