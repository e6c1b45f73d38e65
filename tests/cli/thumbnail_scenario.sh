# `qzdxf thumbnail`: the longer side SIZE whatever the drawing's shape, the
# freedesktop thumbnailer entry's command line run as a file manager runs
# it, a drawing too large to draw whole cut short by the budget, and the
# usual refusals. Skipped where the build writes no pictures through cairo.
. "$(dirname "$0")/common.sh"

"$QZDXF" thumbnail -s 8 "$HOUSE" probe.png 2>/dev/null || { echo "no cairo pictures in this build: skipped"; exit 0; }

size() { echo "$(be32 "$1" 16)x$(be32 "$1" 20)"; }

# A rectangle W wide and H high.
frame() {
    printf '  0\nSECTION\n  2\nENTITIES\n'
    for seg in "0 0 $1 0" "$1 0 $1 $2" "$1 $2 0 $2" "0 $2 0 0"; do
        set -- "$1" "$2" $seg
        printf '  0\nLINE\n  8\n0\n 10\n%s\n 20\n%s\n 11\n%s\n 21\n%s\n' "$3" "$4" "$5" "$6"
    done
    printf '  0\nENDSEC\n  0\nEOF\n'
}
frame 200 100 > wide.dxf
frame 100 400 > tall.dxf

# drawing | size | expected picture size (the drawing and its 1% margin)
while IFS="|" read -r drawing side expected; do
    expect_status 0 thumbnail -s "$side" "$drawing" t.png
    [ "$(size t.png)" = "$expected" ] || fail "thumbnail -s $side $drawing gave $(size t.png), not $expected"
done <<TABLE
wide.dxf|256|256x132
tall.dxf|256|70x256
wide.dxf|1|1x1
$HOUSE|128|128x96
TABLE

# The thumbnailer entry's command, with the tool found on PATH as TryExec
# asks and a URI-less path as gdk-pixbuf-thumbnailer passes it.
entry=$SRC/gdkpixbuf/qzdxf.thumbnailer
exec_line=$(sed -n 's/^Exec=//p' "$entry")
tool_dir=$(dirname "$QZDXF")
command=$(echo "$exec_line" | sed "s|%s|96|; s|%i|$WORK/wide.dxf|; s|%o|$WORK/entry.png|")
# shellcheck disable=SC2086
PATH="$tool_dir:$PATH" $command 2>err.txt || fail "the thumbnailer entry's command failed: $(cat err.txt)"
[ "$(size entry.png)" = "96x50" ] || fail "the thumbnailer entry gave $(size entry.png)"

# Forty nested blocks, each inserting the one before twice: 2^40 lines if
# drawn whole. The budget cuts the drawing short and what was drawn is kept.
{
    printf '  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nB0\n 70\n0\n 10\n0\n 20\n0\n'
    printf '  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n  0\nENDBLK\n'
    i=1
    while [ $i -le 40 ]; do
        printf '  0\nBLOCK\n  8\n0\n  2\nB%d\n 70\n0\n 10\n0\n 20\n0\n' $i
        printf '  0\nINSERT\n  8\n0\n  2\nB%d\n 10\n0\n 20\n0\n' $((i - 1))
        printf '  0\nINSERT\n  8\n0\n  2\nB%d\n 10\n1\n 20\n0\n' $((i - 1))
        printf '  0\nENDBLK\n'
        i=$((i + 1))
    done
    printf '  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n'
    printf '  0\nINSERT\n  8\n0\n  2\nB40\n 10\n0\n 20\n0\n  0\nENDSEC\n  0\nEOF\n'
} > bomb.dxf
expect_status 0 thumbnail -s 64 --budget 50 bomb.dxf bomb.png
[ -s bomb.png ] || fail "no thumbnail of the block bomb"

# Refusals: what cannot be read exits 1 naming the drawing and the DXF
# line; a mistaken command line exits 2.
printf '  0\nSECTION\n  2\nENTITIES\nxyz\nLINE\n' > malformed.dxf
expect_status 1 thumbnail malformed.dxf m.png
grep -q "malformed.dxf" err.txt && grep -q "line 5" err.txt || fail "the refusal says: $(cat err.txt)"
expect_status 1 thumbnail missing.dxf m.png
while read -r args; do
    # shellcheck disable=SC2086
    expect_status 2 thumbnail $args
done <<'TABLE'
wide.dxf
-s 0 wide.dxf t.png
-s 4097 wide.dxf t.png
-s 12px wide.dxf t.png
--budget 0 wide.dxf t.png
--bogus wide.dxf t.png
TABLE
expect_status 0 thumbnail --help
finish
