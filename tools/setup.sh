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

# Every tool the scripts call that a minimal Debian may lack is named here:
# patch, tar's xz and sha256sum prepare TinyXML; xvfb-run (xvfb, xauth) gives
# the virtual display; import (imagemagick) takes the demonstration's
# screenshot; iconv and localedef come with libc-bin, flock with util-linux,
# awk with mawk.
PKGS=(wine wine32:i386 wine64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
      mingw-w64-tools mingw-w64-i686-dev libwine-dev xvfb xauth dpkg-dev
      clang lld libclang-rt-14-dev cmake ninja-build googletest libbenchmark-dev
      imagemagick x11-apps netpbm locales wixl msitools valgrind
      patch xz-utils coreutils util-linux libc-bin findutils mawk)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# TinyXML as prepared, pinned: this revision of Debian's source package,
# whose upstream tarball must have this checksum; Debian's patches named
# here, then ours from third_party/tinyxml/patches/series, in order. The
# marker records all of it, so a tree prepared from anything else (an older
# set of patches among them) is prepared again.
TIXML_DEBIAN_VERSION="2.6.2-6+deb12u1"
TIXML_ORIG_SHA256="15bdfdcec58a7da30adc87ac2b078e4417dbe5392f3afb719f9ba6d062645593"
# Debian's security fixes and STL enforcement; never its entity-encoding
# change, because our wire form copies "&#x..;" references through unchanged.
DEBIAN_PATCHES=(enforce-use-stl.patch CVE-2021-42260.patch CVE-2023-34194.patch)
mapfile -t OUR_PATCHES < <(grep -v '^[[:space:]]*\(#\|$\)' "$THIRD/patches/series")

marker="tinyxml $TIXML_DEBIAN_VERSION
orig $TIXML_ORIG_SHA256"
for p in "${DEBIAN_PATCHES[@]}"; do marker+=$'\n'"debian $p"; done
for p in "${OUR_PATCHES[@]}"; do
  marker+=$'\n'"ours $(cd "$THIRD/patches" && sha256sum "$p")"
done

need_src=0
[ -f "$THIRD/src/tinyxml.h" ] && [ -f "$THIRD/.prepared" ] &&
  [ "$(cat "$THIRD/.prepared")" = "$marker" ] || need_src=1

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
  fail() { echo "setup: $*" >&2; exit 1; }
  rm -f "$THIRD/.prepared"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  ( cd "$work" && apt-get source --download-only "tinyxml=$TIXML_DEBIAN_VERSION" >"$work/apt.log" 2>&1 ) ||
    fail "Debian's archive does not serve tinyxml $TIXML_DEBIAN_VERSION, the revision this tree is pinned to" \
         "(apt-get source: $(tail -1 "$work/apt.log")); check the new revision and its patches, then update the pin in tools/setup.sh"
  served="$(sed -n 's/^Version: *//p' "$work"/tinyxml_*.dsc)"
  [ "$served" = "$TIXML_DEBIAN_VERSION" ] ||
    fail "the archive served tinyxml $served, not the pinned $TIXML_DEBIAN_VERSION"
  tarball="$work/tinyxml_2.6.2.orig.tar.gz"
  deb="$(ls "$work"/tinyxml_"$TIXML_DEBIAN_VERSION".debian.tar.*)"
  [ -f "$tarball" ] || fail "the archive served no upstream tarball tinyxml_2.6.2.orig.tar.gz"
  got="$(sha256sum "$tarball" | cut -d' ' -f1)"
  [ "$got" = "$TIXML_ORIG_SHA256" ] ||
    fail "the upstream tarball's SHA-256 is $got, not the pinned $TIXML_ORIG_SHA256"
  rm -rf "$THIRD/src"; mkdir -p "$THIRD/src"
  tar -xzf "$tarball" -C "$THIRD/src" --strip-components=1
  mkdir -p "$work/deb"; tar -xf "$deb" -C "$work/deb"
  for p in "${DEBIAN_PATCHES[@]}"; do
    ( cd "$THIRD/src" && patch -p1 -s < "$work/deb/debian/patches/$p" ) || fail "Debian's $p does not apply"
  done
  for p in "${OUR_PATCHES[@]}"; do
    ( cd "$THIRD/src" && patch -p1 -s < "$THIRD/patches/$p" ) || fail "our $p does not apply"
  done
  printf '%s\n' "$marker" > "$THIRD/.prepared"
fi
# Windows tests run some cases in code page 936 (LC_ALL=zh_CN.GBK). Wine
# picks the code page from the name alone, but names files in the Unix
# locale's own charset, which exists only once the locale is generated.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.gbk'; then
  $SUDO localedef -i zh_CN -f GBK zh_CN.GBK
fi
echo "setup: ok"
