#!/usr/bin/env bash
# Builds the command-line tool and runs it on a drawing bundled in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$(nproc)" --target qzdxf_cli >/dev/null
build/native/bin/qzdxf info examples/house.dxf
