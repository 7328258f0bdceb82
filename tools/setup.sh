#!/usr/bin/env bash
# Installs everything the builds and tests need on a Debian 12 machine and
# prepares TinyXML 2.6.2 from Debian's source package. Idempotent: when all is
# in place it only checks and returns.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
THIRD="$ROOT/third_party/tinyxml"

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

PKGS=(wine wine32:i386 wine64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
      mingw-w64-tools mingw-w64-i686-dev libwine-dev xvfb xauth dpkg-dev
      clang lld libclang-rt-14-dev cmake ninja-build googletest libbenchmark-dev
      imagemagick x11-apps netpbm locales valgrind)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

need_src=0
[ -f "$THIRD/src/tinyxml.h" ] && [ -f "$THIRD/.prepared" ] || need_src=1

if [ ${#missing[@]} -gt 0 ] || [ $need_src = 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  if [ ! -f /etc/apt/sources.list.d/tesvia-src.sources ]; then
    # Source entries mirroring the binary ones, so apt can fetch tinyxml's source.
    {
      echo "Types: deb-src"
      echo "URIs: http://deb.debian.org/debian"
      echo "Suites: bookworm bookworm-updates"
      echo "Components: main"
      echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
      echo
      echo "Types: deb-src"
      echo "URIs: http://deb.debian.org/debian-security"
      echo "Suites: bookworm-security"
      echo "Components: main"
      echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    } | $SUDO tee /etc/apt/sources.list.d/tesvia-src.sources >/dev/null
  fi
  $SUDO apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

if [ $need_src = 1 ]; then
  work="$(mktemp -d)"
  ( cd "$work" && apt-get source --download-only tinyxml >/dev/null 2>&1 )
  tarball="$(ls "$work"/tinyxml_*.orig.tar.gz | head -1)"
  deb="$(ls "$work"/tinyxml_*.debian.tar.* | head -1)"
  rm -rf "$THIRD/src"; mkdir -p "$THIRD/src"
  tar -xzf "$tarball" -C "$THIRD/src" --strip-components=1
  mkdir -p "$work/deb"; tar -xf "$deb" -C "$work/deb"
  # Debian's security fixes and STL enforcement; never the entity-encoding
  # change, because our wire form copies "&#x..;" references through unchanged.
  for p in enforce-use-stl.patch CVE-2021-42260.patch CVE-2023-34194.patch; do
    ( cd "$THIRD/src" && patch -p1 -s < "$work/deb/debian/patches/$p" )
  done
  touch "$THIRD/.prepared"
  rm -rf "$work"
fi
# Windows tests run some cases in code page 936 (LC_ALL=zh_CN.GBK). Wine
# picks the code page from the name alone, but names files in the Unix
# locale's own charset, which exists only once the locale is generated.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.gbk'; then
  $SUDO localedef -i zh_CN -f GBK zh_CN.GBK
fi
echo "setup: ok"
