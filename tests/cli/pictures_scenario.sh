# Pictures of any size: the aspect ratio kept whichever side is given, the
# longer side 1600 by default, paper pages, backgrounds, SVG and PDF files
# a reader opens, and --classic giving the 800 x 600 picture of the
# classic exports. Skipped where the build writes no pictures through cairo.
. "$(dirname "$0")/common.sh"

"$QZDXF" convert "$HOUSE" -o probe.svg 2>/dev/null || { echo "no cairo pictures in this build: skipped"; exit 0; }

size() { echo "$(be32 "$1" 16)x$(be32 "$1" 20)"; }

# The house is 1600 x 1191 at its default size: each request keeps that shape.
# options | expected size
while IFS="|" read -r options expected; do
    [ "$options" = "-" ] && options=""
    # shellcheck disable=SC2086
    expect_status 0 convert "$HOUSE" -o p.png $options
    [ "$(size p.png)" = "$expected" ] || fail "convert $options gave $(size p.png), not $expected"
done <<'TABLE'
-|1600x1191
--width=800|800x595
--height=300|403x300
--width=640 --height=640|640x640
--paper=A4 --dpi=50|585x413
--classic|800x600
TABLE

# The classic picture is the one the classic bitmap path gives.
expect_status 0 convert "$HOUSE" -o classic.png --classic
expect_status 0 convert "$HOUSE" -o dib.png --bits 24 --classic
cmp -s classic.png dib.png || fail "--classic differs from the 24-bit DIB picture"

# Backgrounds: the top-left pixel is the background (the margin is blank).
corner() { python3 -c "
import struct, zlib, sys
d = open(sys.argv[1], 'rb').read()
w, h, depth, kind = struct.unpack('>IIBB', d[16:26])
raw, at = b'', 8
while at < len(d):
    n, t = struct.unpack('>I4s', d[at:at + 8])
    if t == b'IDAT': raw += d[at + 8:at + 8 + n]
    at += 12 + n
row = zlib.decompress(raw)
print(*row[1:1 + (4 if kind == 6 else 3)])" "$1"; }
if command -v python3 >/dev/null; then
    for case in "white:255 255 255" "black:0 0 0" "#336699:51 102 153"; do
        expect_status 0 convert "$HOUSE" -o bg.png --background="${case%%:*}"
        got=$(corner bg.png)
        case "$got" in "${case#*:}"*) ;; *) fail "--background=${case%%:*} gave a corner of $got" ;; esac
    done
    expect_status 0 convert "$HOUSE" -o clear.png --background=transparent
    [ "$(corner clear.png | awk '{ print $4 }')" = 0 ] || fail "--background=transparent left the corner opaque"
fi

# SVG and PDF that their readers take; a PDF on paper has that paper's size.
expect_status 0 convert "$HOUSE" -o house.svg
expect_status 0 convert "$HOUSE" -o house.pdf --paper=A4
grep -q "<svg" house.svg || fail "house.svg is no SVG"
[ "$(head -c5 house.pdf)" = "%PDF-" ] || fail "house.pdf is no PDF"
if command -v pdfinfo >/dev/null; then
    pdfinfo house.pdf | grep -q "Page size: *841.89 x 595.276 pts" || fail "house.pdf is not a landscape A4 page: $(pdfinfo house.pdf | grep 'Page size')"
fi
if command -v rsvg-convert >/dev/null; then
    rsvg-convert -o svg.png house.svg 2>err.txt || fail "rsvg-convert refused house.svg: $(cat err.txt)"
fi

# --scale 1:N: a drawing unit is a millimetre at 1:N. A line of 100 units
# at 1:10 is 10 mm long: 100 pixels at 254 dpi, on a page of its own size
# and 10 mm margins (300 x 200 pixels, or that many points at 72 dpi); on
# A4 the PDF keeps the paper's size. The drawing's ink is read back by
# pdftoppm where it is installed.
printf '0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n5\n20\n5\n11\n105\n21\n5\n0\nENDSEC\n0\nEOF\n' >line.dxf
while IFS="|" read -r options expected; do
    # shellcheck disable=SC2086
    expect_status 0 convert line.dxf -o scaled.png $options
    [ "$(size scaled.png)" = "$expected" ] || fail "convert line.dxf $options gave $(size scaled.png), not $expected"
done <<'TABLE'
--scale=1:10 --dpi=254|300x200
--scale 2:1 --dpi=25.4|220x20
--scale=1:10 --paper=A4 --dpi=254|2970x2100
TABLE
expect_status 0 convert line.dxf -o scaled.pdf --scale 1:10
if command -v pdfinfo >/dev/null; then
    pdfinfo scaled.pdf | grep -q "Page size: *85.03.* x 56.69.* pts" || fail "scaled.pdf: $(pdfinfo scaled.pdf | grep 'Page size')"
fi
expect_status 0 convert line.dxf -o a4.pdf --scale 1:10 --paper A4 --dpi 254 --line-width 2
if command -v pdftoppm >/dev/null && command -v python3 >/dev/null; then
    pdftoppm -r 254 -gray -singlefile a4.pdf a4 || fail "pdftoppm refused a4.pdf"
    # left right top bottom of the dark pixels of the 2970 x 2100 page
    got=$(python3 -c "
import sys
d = open('a4.pgm', 'rb').read().split(b'\n', 3)
w, h = map(int, d[1].split()); px = d[3]
xs = [i % w for i in range(w * h) if px[i] < 128]; ys = [i // w for i in range(w * h) if px[i] < 128]
print(min(xs), max(xs) + 1, min(ys), max(ys) + 1)")
    [ "$got" = "1435 1535 1049 1051" ] || fail "the 10 mm line on A4 is not 100 pixels long and centred: $got"
fi

# --png-level: every level is a PNG of the same size; 0 stores the pixels
# (the largest file), 9 is no larger than the default. Bitmap PNGs take it too.
for level in 0 2 9; do
    expect_status 0 convert "$HOUSE" -o "level$level.png" --png-level "$level"
    [ "$(size "level$level.png")" = "1600x1191" ] || fail "--png-level $level gave $(size "level$level.png")"
done
expect_status 0 convert "$HOUSE" -o default.png
cmp -s default.png level2.png || fail "the default PNG is not --png-level 2"
[ "$(wc -c <level0.png)" -gt "$(wc -c <level2.png)" ] || fail "--png-level 0 is not the largest"
[ "$(wc -c <level9.png)" -le "$(wc -c <level2.png)" ] || fail "--png-level 9 is larger than the default"
expect_status 0 convert "$HOUSE" -o bits0.png --bits 8 --png-level 0
expect_status 0 convert "$HOUSE" -o bits.png --bits 8
[ "$(wc -c <bits0.png)" -gt "$(wc -c <bits.png)" ] || fail "--png-level 0 left a bitmap PNG compressed"

# Standard input and a folder of many work as for the classic outputs.
"$QZDXF" convert - -o stdin.svg <"$HOUSE" 2>err.txt || fail "convert - -o stdin.svg: $(cat err.txt)"
cmp -s stdin.svg house.svg || fail "standard input gave another SVG than the file"
expect_status 0 convert -j 2 --format=pdf "$HOUSE" "$FIXTURES/capture_colours.dxf" -o pdfs/
[ -s pdfs/house.pdf ] && [ -s pdfs/capture_colours.pdf ] || fail "--format=pdf into a folder wrote nothing"

finish
