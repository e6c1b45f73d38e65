#!/usr/bin/env bash
# The classic path's speed table: each row runs its two commands in turn,
# RUNS times, and compares the medians of their CPU seconds (user + system,
# so a shared machine's neighbours do not count). The reference of a parse
# is bench/bare_scan.cpp (compiled here): one read of the file, then each
# group found and its numbers converted with std::from_chars; the reference
# of a conversion is the parse (`qzdxf info --classic`) of the same drawing.
# Peak memory is the conversion's maximum resident size per DXF byte.
#
#   bench/speed_table.sh [TOOL] [DRAWING] [TEXT_ONLY] [CIRCLE_ONLY] [RUNS]
#
# DRAWING is a mixed text R12 drawing made by make_dxf.py (its binary twin
# STEM.bin.dxf beside it); TEXT_ONLY and CIRCLE_ONLY come from
# bench/entity_kind_dxf.py (text|circle 175000: about 10 MB each).
#
# Figures on a shared 2-core machine (d50m: make_dxf.py --size 50M --seed 1;
# 9 runs a pair). The machine's neighbours move CPU seconds by a fifth or
# more from one run of this script to the next (see the references), so
# compare tools in runs taken one after the other, and trust the
# instruction counts below for small changes. Subject seconds, ratio to
# the reference, peak; the earlier tool is commit 9218eb4, run just before
# this one:
#
#   row                                   earlier tool         this one
#   parse text vs bare scan               0.133 1.06x 24.9 MB  0.119 1.07x 24.9 MB
#   parse binary vs bare scan             0.076 1.72x          0.077 1.70x
#   convert to PNG vs parse               0.386 3.18x 36.7 MB  0.377 3.10x 36.8 MB
#   --classic 8-bit BMP vs parse          0.342 2.54x 25.5 MB  0.319 2.59x 25.5 MB
#   --classic WMF vs parse                0.219 1.76x 30.2 MB  0.225 1.77x 30.1 MB
#   binary --classic BMP vs parse         0.258 3.39x          0.265 3.45x
#   TEXT only --classic BMP vs parse      0.188 3.35x 31.2 MB  0.186 3.27x 31.2 MB
#   CIRCLE only --classic BMP vs parse    0.111 2.61x 22.8 MB  0.107 2.51x 22.8 MB
#   800 x 600 PNG, whole process          0.307                0.300
#   peak memory per DXF byte (BMP)        0.52                 0.52
#
# The same two tools' libraries under one program, in turn, 15 runs each
# (medians): PNG 0.400 -> 0.383 s, TEXT only 0.185 -> 0.180, classic BMP
# 0.303 -> 0.306 (no change: its texts are mostly turned).
#
# Instructions (valgrind --tool=callgrind), earlier -> this tool, on d5m
# (make_dxf.py --size 5M --seed 1) and 20000-entity drawings of
# entity_kind_dxf.py: parse 157.1 M -> 157.1 M, binary parse 69.5 M ->
# 69.5 M; to BMP 391.3 M -> 390.1 M, binary to BMP 303.5 M -> 302.6 M, to
# WMF 227.0 M -> 227.0 M; texts to BMP 295.1 M -> 283.9 M; circles to BMP
# 153.8 M -> 153.8 M; to PNG 781.4 M -> 749.1 M. The 10 MB TEXT drawing:
# 2,058 M -> 1,958 M.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$here/build/native/bin/qzdxf}
drawing=${2:-/work/gen/d50m.dxf}
texts=${3:-/work/gen/text10m.dxf}
circles=${4:-/work/gen/circle10m.dxf}
runs=${5:-5}
binary=${drawing%.dxf}.bin.dxf
[ -x "$tool" ] || { echo "no tool at $tool (build the qzdxf_cli target)" >&2; exit 2; }
for f in "$drawing" "$binary" "$texts" "$circles"; do
    [ -f "$f" ] || { echo "no drawing $f" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++20 -o "$work/bare_scan" "$here/bench/bare_scan.cpp" || exit 2
bare=$work/bare_scan
python=$(command -v /usr/bin/python3 || command -v python3)

# CPU seconds and peak KiB of one run of the command: "SECONDS KIB", from
# the child's resource usage, which counts microseconds (GNU time rounds to
# hundredths, too coarse for the short rows).
measure() {
    "$python" -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.4f %d" % (u.ru_utime + u.ru_stime, u.ru_maxrss))' "$@"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# pair NAME -- REFERENCE... -- SUBJECT...: runs both in turn; prints the row.
pair() {
    local name=$1 ref=() sub=() side=0 a
    shift
    for a in "$@"; do
        if [ "$a" = "--" ]; then side=$((side + 1)); continue; fi
        if [ $side = 1 ]; then ref+=("$a"); else sub+=("$a"); fi
    done
    : >"$work/ref" && : >"$work/sub" && : >"$work/mem"
    for ((r = 0; r < runs; ++r)); do
        measure "${ref[@]}" | cut -d' ' -f1 >>"$work/ref"
        measure "${sub[@]}" >"$work/one"
        cut -d' ' -f1 "$work/one" >>"$work/sub"
        cut -d' ' -f2 "$work/one" >>"$work/mem"
    done
    local rt st mem
    rt=$(median <"$work/ref")
    st=$(median <"$work/sub")
    mem=$(sort -g "$work/mem" | tail -1)
    printf "| %-44s | %7.3f | %7.3f | %5.2fx | %6.1f MB |\n" "$name" "$st" "$rt" \
        "$(echo "$st / ($rt + 0.0005)" | bc -l)" "$(echo "$mem / 1024" | bc -l)"
    echo "$mem" >"$work/lastmem"
}

size_mb() { echo "$(stat -c %s "$1") / 1000000" | bc -l; }

info() { echo "$tool" info --classic "$1"; }

echo "tool: $tool; $runs runs a pair, medians of CPU seconds; load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
printf "drawing: %s (%.1f MB), %s (%.1f MB), %s (%.1f MB), %s (%.1f MB)\n" \
    "$drawing" "$(size_mb "$drawing")" "$binary" "$(size_mb "$binary")" \
    "$texts" "$(size_mb "$texts")" "$circles" "$(size_mb "$circles")"
echo "| what (subject vs reference)                  | subj s  | ref s   | ratio  | subj peak |"
echo "|---|---|---|---|---|"
pair "parse text (info --classic) vs bare scan" -- "$bare" "$drawing" -- $(info "$drawing")
pair "parse binary (info --classic) vs bare scan" -- "$bare" "$binary" -- $(info "$binary")
pair "convert to PNG vs parse" -- $(info "$drawing") -- "$tool" convert -q "$drawing" -o "$work/x.png"
pair "convert --classic to 8-bit BMP vs parse" -- $(info "$drawing") -- "$tool" convert -q --classic "$drawing" -o "$work/x.bmp"
pair "convert --classic to WMF vs parse" -- $(info "$drawing") -- "$tool" convert -q --classic "$drawing" -o "$work/x.wmf"
pair "convert binary --classic to BMP vs parse" -- $(info "$binary") -- "$tool" convert -q --classic "$binary" -o "$work/x.bmp"
pair "TEXT only --classic to BMP vs parse" -- $(info "$texts") -- "$tool" convert -q --classic "$texts" -o "$work/x.bmp"
pair "CIRCLE only --classic to BMP vs parse" -- $(info "$circles") -- "$tool" convert -q --classic "$circles" -o "$work/x.bmp"
pair "800 x 600 PNG, whole process vs bare scan" -- "$bare" "$drawing" -- "$tool" convert -q --width 800 --height 600 "$drawing" -o "$work/x.png"
pair "peak: convert --classic to BMP (vs bare scan)" -- "$bare" "$drawing" -- "$tool" convert -q --classic "$drawing" -o "$work/x.bmp"
printf "peak memory of the --classic BMP conversion per DXF byte: %.2f\n" \
    "$(echo "$(cat "$work/lastmem") * 1024 / $(stat -c %s "$drawing")" | bc -l)"
