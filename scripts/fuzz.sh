#!/usr/bin/env bash
# Builds every libFuzzer target (clang, AddressSanitizer + UndefinedBehavior-
# Sanitizer) and runs each one in turn for SECONDS seconds on one job, from
# its seeds, with the drawing dictionary for the drawing targets. New inputs
# go to $QZDXF_FUZZ_WORK/<target>/corpus (outside the repository), crashes to
# $QZDXF_FUZZ_WORK/<target>/. Usage: scripts/fuzz.sh SECONDS [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
build=$(realpath -m "${QZDXF_FUZZ_BUILD:-build-fuzz}")
work=${QZDXF_FUZZ_WORK:-/tmp/qzdxf-fuzz}
corpus=$(realpath -m ../shared/corpus/dxf)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DQZDXF_FUZZERS=ON -DQZDXF_SANITIZE=address,undefined \
  -DQZDXF_TESTS=OFF >/dev/null || exit 1

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null || exit 1

# fontconfig keeps caches it makes on first need until the process ends;
# the leak check after each input would take them for leaks, so it skips
# them as the tests do.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

status=0
for t in "${targets[@]}"; do
  out=$work/$t
  mkdir -p "$out/corpus"
  seeds=()
  extra=()
  case $t in
    group_reader_fuzz|dxf_exports_fuzz)
      [ -d "$corpus" ] && seeds+=("$corpus")
      seeds+=("$PWD/tests/native/fixtures")
      extra+=(-dict="$PWD/fuzz/dxf.dict") ;;
  esac
  [ -d "fuzz/seeds/$t" ] && seeds+=("$PWD/fuzz/seeds/$t")
  echo "== $t for ${seconds}s"
  # With -jobs the fuzzer runs in a child and logs to fuzz-0.log in the
  # working directory, so it runs from its own folder.
  (cd "$out" && "$build/bin/$t" -jobs=1 -workers=1 -max_total_time="$seconds" \
    -rss_limit_mb=4096 -artifact_prefix="$out/" -print_final_stats=1 "${extra[@]}" \
    "$out/corpus" "${seeds[@]}" >"$out/driver.log" 2>&1)
  rc=$?
  grep -E '^(#[0-9]+.*(DONE|pulse)|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' \
    "$out/fuzz-0.log" | tail -4
  [ $rc -ne 0 ] && { echo "$t: finding, see $out/fuzz-0.log"; status=1; }
done
exit $status
