# Drawings that cannot be converted are named with the reason, the others
# are still written, and the exit status is 1.
. "$(dirname "$0")/common.sh"

printf '0\nSECTION\n2\nENTITIES\n0\nLINE\nxyz\n1\n' >broken.dxf

# drawing | words its message must hold
while read -r drawing words; do
    for jobs in 1 2; do
        expect_status 1 convert "$HOUSE" "$drawing" "$FIXTURES/capture_colours.dxf" -o "out$jobs/" -j "$jobs"
        grep -q "$drawing: $words" err.txt || fail "no clear message for $drawing: $(cat err.txt)"
        [ -s "out$jobs/house.png" ] && [ -s "out$jobs/capture_colours.png" ] \
            || fail "the good drawings beside $drawing were not converted"
        rm -rf "out$jobs"
    done
    expect_status 1 info "$HOUSE" "$drawing"
    grep -q "$drawing: $words" err.txt || fail "info gives no clear message for $drawing"
done <<TABLE
missing.dxf cannot open
$FIXTURES/model_malformed_line121.dxf DXF line 121: malformed group code
broken.dxf DXF line 7: malformed group code
TABLE

# A line beyond the reader's ceiling of 64 MiB is refused, and the message
# says that such a line is a reason.
{
    printf '  0\nSECTION\n  2\nENTITIES\n999\n'
    head -c $((65 << 20)) /dev/zero | tr '\0' x
    printf '\n  0\nENDSEC\n  0\nEOF\n'
} >longline.dxf
expect_status 1 info longline.dxf
grep -q "longline.dxf: .*a line over 64 MiB" err.txt || fail "no clear message for a 65 MiB line: $(cat err.txt)"
rm -f longline.dxf

# Standard input's failure is named as such.
"$QZDXF" convert - -o stdin.png <broken.dxf 2>err.txt
[ $? -eq 1 ] && grep -q "standard input: DXF line" err.txt || fail "broken standard input: $(cat err.txt)"

# No message is a bare number.
grep -Eq ': [0-9]+$' err.txt && fail "a bare error number: $(cat err.txt)"

# info --json: one array, an error object for the failed drawing.
expect_status 1 info --json "$HOUSE" "$FIXTURES/model_malformed_line121.dxf"
tr -d '\n ' <out.txt >flat.txt
grep -q '^\[{"file":"[^"]*house.dxf","width":[0-9]*,"height":[0-9]*,"bits":[0-9]*},{"file":"[^"]*model_malformed_line121.dxf","error":[0-9]*,"line":121,"message":"malformedgroupcode"}\]$' flat.txt \
    || fail "info --json printed $(cat out.txt)"

finish
