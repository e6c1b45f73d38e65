# Shared by the scenario scripts: $1 the tool, $2 the source tree, $3 a
# scratch folder, emptied first.
set -u
QZDXF=$1
SRC=$2
WORK=$3
HOUSE=$SRC/examples/house.dxf
FIXTURES=$SRC/tests/native/fixtures
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs the tool, keeping its stderr in err.txt; answers its exit status.
run() {
    "$QZDXF" "$@" 2>err.txt
}

expect_status() {
    want=$1
    shift
    run "$@" >out.txt
    got=$?
    [ "$got" -eq "$want" ] || fail "qzdxf $* exited $got, not $want: $(cat err.txt)"
}

# Unsigned little-endian number of $3 bytes at offset $2 of file $1.
le() {
    od -An -tu$3 -j$2 -N$3 "$1" | tr -d ' '
}

# Big-endian 32-bit number at offset $2 of file $1.
be32() {
    od -An -tu1 -j$2 -N4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'
}

finish() {
    [ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
    echo "all checks passed"
}
