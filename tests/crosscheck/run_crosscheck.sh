#!/bin/sh
# run_crosscheck.sh NATIVE_BIN WINDOWS_BIN OUTDIR WINEPREFIX [DRAWING...]
# Runs the crosscheck cases natively and under wine64, then compares.
set -e
native_bin=$1 windows_bin=$2 out=$3 prefix=$4
shift 4
rm -rf "$out" && mkdir -p "$out/native" "$out/windows"
"$native_bin/crosscheck" "$out/native" "$@"
wine_paths=""
for f in "$@"; do wine_paths="$wine_paths Z:$f"; done
cd "$windows_bin"
# shellcheck disable=SC2086
env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all /usr/lib/wine/wine64 ./crosscheck.exe "Z:$out/windows" $wine_paths
"$native_bin/crosscheck_compare" "$out/native" "$out/windows"
