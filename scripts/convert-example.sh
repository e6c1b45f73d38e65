#!/usr/bin/env bash
# Builds the command-line tool and turns the bundled house drawing into a
# picture, out/house.png, beside a look at the drawing's raster size.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$(nproc)" --target qzdxf_cli >/dev/null
build/native/bin/qzdxf info examples/house.dxf
mkdir -p out
build/native/bin/qzdxf convert examples/house.dxf -o out/house.png
echo "wrote $(pwd)/out/house.png"
