#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the unit tests under the sanitizers first,
# then every test (unit and real-window) of the normal build. Exits non-zero on any failure,
# and on any run that finds no test (a tree configured without GoogleTest or with
# QOVRA_BUILD_TESTS=OFF), so that a suite left out of the build can never pass unnoticed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

"$here/tools/deps.sh" test || exit 1

# run_tests TITLE BUILD_DIR CTEST_ARGS...: prints how many tests the run selects, then runs them.
run_tests() {
  local title=$1 dir=$2
  shift 2
  local count
  count=$(ctest --test-dir "$dir" -N "$@" | sed -n 's/^Total Tests: //p')
  echo "== $title: ${count:-0} tests"
  ctest --test-dir "$dir" --no-tests=error --output-on-failure -j "$jobs" "$@"
}

status=0
# tools/build.sh configures again every time, so a tree first configured without GoogleTest
# (by run.sh on a fresh machine) picks the suites up once it is installed.
"$here/tools/build.sh" "$here/build-sanitize" -DQOVRA_SANITIZE=ON -DQOVRA_UNIT_TESTS_ONLY=ON \
  -DCMAKE_BUILD_TYPE=Debug || exit 1
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_tests "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
  "$here/build-sanitize" -L unit || status=1

# Clang 16: libFuzzer, and std::expected from libstdc++ 12 (clang 14 cannot compile it).
CC=clang-16 CXX=clang++-16 cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DQOVRA_FUZZ=ON \
  -DQOVRA_UNIT_TESTS_ONLY=ON -DQOVRA_BUILD_BENCH=OFF >/dev/null || exit 1
cmake --build "$here/build-fuzz" --target qovra_fuzz_targets --parallel "$jobs" || exit 1
run_tests "fuzz targets, each for a bounded time, in parallel" "$here/build-fuzz" -L fuzz ||
  status=1

"$here/tools/build.sh" "$here/build" || exit 1
run_tests "the whole suite" "$here/build" "$@" || status=1
exit $status
