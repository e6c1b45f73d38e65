# Help answers 0 on stdout; mistakes in the command line answer 2 with a
# short usage on stderr, before anything is converted.
. "$(dirname "$0")/common.sh"

# status | arguments
while read -r want args; do
    # shellcheck disable=SC2086
    expect_status "$want" $args
    if [ "$want" -eq 0 ]; then
        grep -q "usage\|qzdxf" out.txt || fail "qzdxf $args printed no help"
    else
        grep -q "usage" err.txt || fail "qzdxf $args gave no usage: $(cat err.txt)"
        [ -e x.png ] || [ -d many ] && fail "qzdxf $args wrote output despite the mistake"
    fi
done <<TABLE
0 --help
0 --version
0 convert --help
0 convert -h
0 info --help
0 dib --help
2
2 frobnicate
2 convert
2 convert $HOUSE
2 convert -o x.png
2 convert $HOUSE -o
2 convert $HOUSE -o x.png --bogus
2 convert $HOUSE -o x.png --bits 3
2 convert $HOUSE -o x.png --bits=abc
2 convert $HOUSE -o x.png --jobs 0
2 convert $HOUSE -o x.png --jobs=-1
2 convert $HOUSE -o x.png --format=gif
2 convert $HOUSE -o x.gif
2 convert $HOUSE $HOUSE -o x.png
2 convert $HOUSE $HOUSE -o many/
2 convert - - -o many/
2 convert --dither=1 $HOUSE -o x.png
2 convert $HOUSE -o x.png --width 0
2 convert $HOUSE -o x.png --width=1000000
2 convert $HOUSE -o x.png --height=-5
2 convert $HOUSE -o x.png --dpi 0
2 convert $HOUSE -o x.png --paper B9
2 convert $HOUSE -o x.png --paper A4 --width 500
2 convert $HOUSE -o x.pdf --scale 0
2 convert $HOUSE -o x.pdf --scale=1:0
2 convert $HOUSE -o x.pdf --scale=1:-10
2 convert $HOUSE -o x.pdf --scale=-1:10
2 convert $HOUSE -o x.pdf --scale abc
2 convert $HOUSE -o x.pdf --scale=1:abc
2 convert $HOUSE -o x.pdf --scale=1:10:2
2 convert $HOUSE -o x.png --scale 1:10 --width 500
2 convert $HOUSE -o x.bmp --scale 1:10
2 convert $HOUSE -o x.png --classic --scale 1:10
2 convert $HOUSE -o x.png --png-level 10
2 convert $HOUSE -o x.png --png-level=-1
2 convert $HOUSE -o x.png --png-level=fast
2 convert $HOUSE -o x.pdf --png-level 3
2 convert $HOUSE -o x.png --background=purple
2 convert $HOUSE -o x.png --line-width=0
2 convert $HOUSE -o x.png --classic=1
2 convert $HOUSE -o x.svg --classic
2 convert $HOUSE -o x.pdf --bits 8
2 convert $HOUSE -o x.png --classic --width 640
2 convert $HOUSE -o x.bmp --background=#336699
2 convert $HOUSE -o x.bmp --background=transparent
2 convert $HOUSE -o x.bmp --dpi 300
2 convert $HOUSE -o x.bmp --width 20000 --height 20000
2 convert $HOUSE -o x.wmf --width 640
2 convert $HOUSE -o x.svg --stretch
2 convert $HOUSE -o x.bmp --classic --stretch
2 convert $HOUSE -o x.bmp --classic --background black
2 info --classic=1 $HOUSE
2 convert $HOUSE -o no/such/folder/x.png
2 info
2 info --xml $HOUSE
TABLE

# "--" ends the options: a drawing whose name starts with a dash.
cp "$HOUSE" ./-house.dxf
expect_status 0 convert -o dash.png -- -house.dxf
[ -s dash.png ] || fail "-- did not end the options"
expect_status 0 convert --output=eq.png "$HOUSE"
[ -s eq.png ] || fail "--output=FILE was not taken"

finish
