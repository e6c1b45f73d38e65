#!/usr/bin/env bash
# Builds all three targets and runs every test: the native suite (plain and
# under AddressSanitizer + UndefinedBehaviorSanitizer, with the fuzz targets
# replaying their seeds, and the concurrency tests under ThreadSanitizer),
# the 32-bit DLL's
# export table, and the 64-bit DLL under wine64. Ends with one line
# "tests: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
root=${QZDXF_BUILD_ROOT:-build}
jobs=${QZDXF_JOBS:-$(nproc)}

scripts/install-deps.sh || { echo "could not install the build dependencies"; exit 1; }

passed=0
failed=0
status=0

# build DIR CMAKE-ARGS...: configure and build (only $build_target when set);
# a failure counts as one failed test.
build() {
  local dir=$1; shift
  local target_args=()
  [ -n "${build_target:-}" ] && target_args=(--target "$build_target")
  echo "== building $dir"
  if ! cmake -S . -B "$root/$dir" "$@" >"$root/$dir.configure.log" 2>&1; then
    cat "$root/$dir.configure.log"; failed=$((failed + 1)); status=1; return 1
  fi
  if ! cmake --build "$root/$dir" -j"$jobs" "${target_args[@]}" >"$root/$dir.build.log" 2>&1; then
    grep -E 'error|Error' "$root/$dir.build.log" | head -40; failed=$((failed + 1)); status=1; return 1
  fi
}

# run DIR CTEST-ARGS...: run ctest and add its counts.
run() {
  local dir=$1; shift
  echo "== testing $dir"
  local log="$root/$dir.ctest.log"
  (cd "$root/$dir" && ctest --output-on-failure -j"$jobs" "$@") >"$log" 2>&1
  local rc=$?
  grep -E 'tests passed|Failed|\*\*\*' "$log" | tail -20
  local line total bad
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  if [ -z "$line" ]; then
    tail -30 "$log"; failed=$((failed + 1)); status=1; return
  fi
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  [ $rc -ne 0 ] && status=1
}

mkdir -p "$root"

# The benchmarks are built (not run) so that they keep compiling.
build native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZDXF_BENCHMARKS=ON && run native
# The sanitizer build also builds the fuzz targets: ctest replays each one's
# seeds once (regressions only, no open-ended fuzzing here).
build native-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQZDXF_SANITIZE=address,undefined -DQZDXF_FUZZERS=ON &&
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1 run native-asan
# ThreadSanitizer over the tests that run the library on many threads at
# once; only the test program is built, and only those tests run.
build_target=qzdxf_tests build native-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQZDXF_SANITIZE=thread &&
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" run native-tsan -R 'Concurrency|Thread'
build win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release && run win32
build win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DQZDXF_NATIVE_BUILD="$PWD/$root/native" && run win64

echo "tests: $passed passed, $failed failed"
exit $status
