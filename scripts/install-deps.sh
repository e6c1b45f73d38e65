#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need, when missing.
# Run as root (or with sudo available). Nothing is fetched but Debian packages.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  googletest libbenchmark-dev
  libfreetype-dev libfontconfig-dev libpng-dev
  libdeflate-dev                              # deflating PNG image data
  libcairo2-dev                               # PNG, SVG and PDF pictures of any size
  libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin   # the gdk-pixbuf loader module; its tests run gdk-pixbuf-thumbnailer and -query-loaders
  librsvg2-bin poppler-utils                  # the tests read the SVG and PDF back (rsvg-convert, pdftoppm)
  fonts-liberation2                           # "Arial" resolves to Liberation Sans, natively and under wine64
  fonts-wqy-microhei                          # a face holding CJK characters, for text in those scripts
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine64
  libwmf-bin fonts-urw-base35                 # a second WMF reader for the metafile tests
  clang libclang-rt-14-dev                    # fuzz targets (libFuzzer) in regression mode
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
