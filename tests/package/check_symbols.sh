#!/bin/sh
# check_symbols.sh LIBRARY
# The native shared library exports the 32 functions, the picture writer
# of qzdxf/picture.h, the platform calls a host needs for what it is
# handed, and Qz-prefixed hooks; no other Win32 name of the platform subset
# may leave it.
set -e
lib=$1
names=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBVWR]$/ {print $3}' | sed 's/@.*//' | sort -u)
allowed='InitDLL readdxftowmf readdxftoddb readdxftodib getdxfinfo readdxftowmfstream
readdxftoddbstream readdxftodibstream getdxfinfostream GetColorsInPalette DIB1to4 DIB4To8
DIB8To24 DIB1To24 DIB4To24 DIB1To8 DIB24To1 DIB8To1 DIB4To1 ImgIncreaseColors ImgReduceColors
DitherToBW ReduceColorToColor ColorToGrayscale GetPalette ConvertDib ConvertDib2 ReduceDib2
ReduceDib GetDxfLastError FormatDxfLastError ConvertDxf WriteDxfPicture GlobalAlloc GlobalReAlloc GlobalFree GlobalLock
GlobalUnlock GlobalSize GlobalHandle GlobalFlags DeleteObject GetObjectA GetDC ReleaseDC
GetDIBits SelectPalette RealizePalette GetPaletteEntries DeleteMetaFile GetMetaFileBitsEx
SetMetaFileBitsEx'
status=0
exports=0
for n in $names; do
  case " $(echo $allowed) " in
    *" $n "*) exports=$((exports + 1)); continue ;;
  esac
  case $n in
    Qz*) continue ;;
  esac
  echo "exported but not allowed: $n"
  status=1
done
for n in InitDLL FormatDxfLastError ConvertDxf GlobalAlloc SetMetaFileBitsEx; do
  echo "$names" | grep -qx "$n" || { echo "missing: $n"; status=1; }
done
[ $status -eq 0 ] && echo "exported symbols: $exports allowed names and the Qz hooks, nothing else"
exit $status
