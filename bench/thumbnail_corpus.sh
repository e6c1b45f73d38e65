#!/usr/bin/env bash
# Times `qzdxf thumbnail -s SIZE` of every drawing in the corpus (best of N
# runs each: a file manager asks again for a thumbnail it lost) and prints
# each drawing's time, the slowest and how many exceed the goal of one
# second. Drawings the library refuses count too: a file manager waits for
# the refusal as it waits for a picture.
#   bench/thumbnail_corpus.sh [TOOL] [CORPUS] [SIZE] [RUNS]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$here/build/native/bin/qzdxf}
corpus=${2:-$here/../shared/corpus/dxf}
size=${3:-256}
runs=${4:-3}
goal_ms=1000
[ -x "$tool" ] || { echo "no tool at $tool (build the qzdxf_cli target)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob
drawings=("$corpus"/*.dxf "$corpus"/*.DXF)
[ ${#drawings[@]} -gt 0 ] || { echo "no drawings in $corpus" >&2; exit 2; }

now_ns() { date +%s%N; }

worst=0 worst_name="" over=0 total=0 refused=0
printf '%-50s %10s %s\n' drawing ms result
for d in "${drawings[@]}"; do
    best=""
    for ((r = 0; r < runs; ++r)); do
        start=$(now_ns)
        "$tool" thumbnail -s "$size" "$d" "$work/t.png" 2>/dev/null
        status=$?
        ms=$(( ($(now_ns) - start) / 1000000 ))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    result=written
    [ "$status" -eq 0 ] || { result=refused; refused=$((refused + 1)); }
    printf '%-50s %10d %s\n' "$(basename "$d")" "$best" "$result"
    total=$((total + best))
    [ "$best" -gt "$goal_ms" ] && over=$((over + 1))
    if [ "$best" -gt "$worst" ]; then worst=$best worst_name=$(basename "$d"); fi
done
echo
echo "drawings: ${#drawings[@]} (${refused} refused), ${size} px, best of ${runs}"
echo "total: ${total} ms, mean: $((total / ${#drawings[@]})) ms"
echo "slowest: ${worst_name} ${worst} ms; over ${goal_ms} ms: ${over}"
