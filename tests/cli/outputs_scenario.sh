# Each output format and depth, one drawing and many, standard input, and
# parallel jobs giving the same bytes as one.
. "$(dirname "$0")/common.sh"

# PNG: signature, then IHDR width and height (big-endian) at 16 and 20;
# 800 x 600 unless another size (or "any") is named.
check_png() {
    [ "$(od -An -tx1 -N8 "$1" | tr -d ' ')" = "89504e470d0a1a0a" ] || { fail "$1 is no PNG"; return; }
    want=${2:-800x600}
    [ "$want" = any ] || [ "$(be32 "$1" 16)x$(be32 "$1" 20)" = "$want" ] || fail "$1 is not $want"
}
# BMP: "BM", width, height and bits per pixel from the info header;
# 800 x 600 unless another size is named.
check_bmp() {
    [ "$(head -c2 "$1")" = "BM" ] || { fail "$1 is no BMP"; return; }
    got="$(le "$1" 18 4)x$(le "$1" 22 4)x$(le "$1" 28 2)"
    [ "$got" = "${3:-800x600}x$2" ] || fail "$1 is $got, not ${3:-800x600}x$2"
}
# The first pixel of a 24-bit BMP's bottom row, as "B G R".
first_pixel() { od -An -tu1 -j54 -N3 "$1" | awk '{ print $1, $2, $3 }'; }
# Placeable metafile: its key, then the metafile header's type 1 or 2.
check_wmf() {
    [ "$(le "$1" 0 4)" = "2596720087" ] || { fail "$1 has no placeable header"; return; }
    case "$(le "$1" 22 2)" in 1|2) ;; *) fail "$1 holds no metafile after its header" ;; esac
}

# output name | extra options | check
while read -r out options check; do
    [ "$options" = "-" ] && options=""
    # shellcheck disable=SC2086
    expect_status 0 convert "$HOUSE" -o "$out" $options
    [ -f "$out" ] && $check "$out" || fail "convert -o $out $options wrote nothing"
done <<'TABLE'
house.wmf - check_wmf
house.png --classic check_png
house8.png --bits=8 check_png
TABLE

# An empty drawing converts to a metafile whose placeable box and window
# are no empty box, so that a real reader plays it. (wmf2gd; libwmf's SVG
# output sizes its picture by what is drawn and refuses any file that
# draws nothing.)
: >empty.dxf
expect_status 0 convert empty.dxf -o empty.wmf
check_wmf empty.wmf
[ "$(le empty.wmf 10 2)x$(le empty.wmf 12 2)" = "1x1" ] || fail "empty.wmf has an empty placeable box"
if command -v wmf2gd >/dev/null 2>&1; then
    wmf2gd -o empty.png empty.wmf >wmf2gd.txt 2>&1 && ! grep -q ERROR wmf2gd.txt \
        || fail "wmf2gd does not play empty.wmf: $(cat wmf2gd.txt)"
fi

# BMP at each depth keeps that depth.
for bits in 1 4 8 24; do
    for dither in "" --dither; do
        expect_status 0 convert "$HOUSE" -o "b$bits$dither.bmp" --bits "$bits" $dither
        check_bmp "b$bits$dither.bmp" "$bits"
    done
done
expect_status 0 convert "$HOUSE" -o plain.bmp
check_bmp plain.bmp 24

# Bitmaps of any size, letterboxed on white by default; stretched with
# --stretch; the classic picture (stretched, on black) with --classic.
# options | size | first pixel
while IFS="|" read -r options expected pixel; do
    # shellcheck disable=SC2086
    expect_status 0 convert "$HOUSE" -o sized.bmp $options
    check_bmp sized.bmp 24 "$expected"
    [ "$(first_pixel sized.bmp)" = "$pixel" ] || fail "convert -o sized.bmp $options: first pixel $(first_pixel sized.bmp), not $pixel"
done <<'TABLE'
--width=640|640x477|255 255 255
--height=300|403x300|255 255 255
--width=500 --height=100|500x100|255 255 255
--width=500 --height=100 --background=black|500x100|0 0 0
--width=64 --height=48 --stretch|64x48|255 255 255
--classic|800x600|0 0 0
TABLE
expect_status 0 convert "$HOUSE" -o classic24.bmp --classic --bits 24
expect_status 0 convert "$HOUSE" -o modern24.bmp --bits 24
cmp -s classic24.bmp modern24.bmp && fail "the modern bitmap on white is the classic one"

# Standard input converts like the file itself.
for ext in png bmp wmf; do
    "$QZDXF" convert - -o "stdin.$ext" <"$HOUSE" 2>err.txt || fail "convert - -o stdin.$ext: $(cat err.txt)"
    "$QZDXF" convert "$HOUSE" -o "file.$ext" 2>err.txt
    cmp -s "stdin.$ext" "file.$ext" || fail "standard input gave other $ext bytes than the file"
done
"$QZDXF" convert --bits 4 - -o stdin4.bmp <"$HOUSE" 2>err.txt && cmp -s stdin4.bmp b4.bmp \
    || fail "standard input at 4 bits differs from the file"

# Many drawings: into a folder (made when named with a trailing slash) and
# by a pattern; --jobs 2 writes the same bytes as --jobs 1.
set -- "$HOUSE" "$FIXTURES/capture_colours.dxf" "$FIXTURES/model_survey_wide.dxf" "$FIXTURES/reader_unpadded.dxf"
expect_status 0 convert "$@" -o one/ --jobs 1
expect_status 0 convert "$@" -o two/ --jobs=2
expect_status 0 convert -j2 --format=bmp "$@" -o bmp/
expect_status 0 convert "$@" -o "pattern-{name}.wmf" -j 2
for name in house capture_colours model_survey_wide reader_unpadded; do
    check_png "one/$name.png" any
    cmp -s "one/$name.png" "two/$name.png" || fail "$name.png differs between --jobs 1 and 2"
    check_bmp "bmp/$name.bmp" 24
    check_wmf "pattern-$name.wmf"
done
expect_status 0 convert "$HOUSE" -o alone.png
cmp -s one/house.png alone.png || fail "a drawing among many gave other bytes than alone"

finish
