#!/bin/sh
# Plays the win32-thread variant of the compiler: the posix compiler under
# another banner, so only the thread model the configuration reads differs.
if [ "$*" = "-v" ]; then
  i686-w64-mingw32-g++-posix -v 2>&1 | sed 's/Thread model: posix/Thread model: win32/' >&2
  exit 0
fi
exec i686-w64-mingw32-g++-posix "$@"
