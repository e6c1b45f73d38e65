#!/usr/bin/env bash
# Times `qzdxf convert` of every drawing in the corpus with --jobs 1 and
# --jobs 2 (best of N runs each, PNG output) and prints the speed-up; checks
# that both runs wrote the same bytes. Drawings the library refuses count as
# converted: the work up to the refusal was still done.
#   bench/convert_jobs.sh [TOOL] [CORPUS] [RUNS]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$here/build/native/bin/qzdxf}
corpus=${2:-$here/../shared/corpus/dxf}
runs=${3:-3}
[ -x "$tool" ] || { echo "no tool at $tool (build the qzdxf_cli target)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob
drawings=("$corpus"/*.dxf "$corpus"/*.DXF)

# Seconds of wall time for the best of $runs runs at $1 jobs.
best_time() {
    local best="" start end t
    for ((r = 0; r < runs; ++r)); do
        rm -rf "$work/j$1" && mkdir "$work/j$1"
        start=$(date +%s.%N)
        "$tool" convert --quiet --jobs "$1" "${drawings[@]}" -o "$work/j$1/{name}.png" 2>/dev/null
        [ $? -le 1 ] || { echo "qzdxf convert refused the command line" >&2; exit 2; }
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
    done
    echo "$best"
}

echo "corpus: ${#drawings[@]} drawings in $corpus; best of $runs runs"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
one=$(best_time 1)
two=$(best_time 2)
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
printf -- "--jobs 1: %.2f s\n--jobs 2: %.2f s\nspeed-up: %.2f\n" "$one" "$two" "$(echo "$one / $two" | bc -l)"
if diff -r "$work/j1" "$work/j2" >/dev/null; then
    echo "outputs: identical ($(ls "$work/j1" | wc -l) files)"
else
    echo "outputs: DIFFER between --jobs 1 and --jobs 2" >&2
    exit 1
fi
