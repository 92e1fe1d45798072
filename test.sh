#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the unit tests under the sanitizers first,
# then every test (unit and real-window) of the normal build. Exits non-zero on any failure.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc)

"$here/tools/deps.sh" test || exit 1

status=0
"$here/tools/build.sh" "$here/build-sanitize" -DQOVRA_SANITIZE=ON -DQOVRA_UNIT_TESTS_ONLY=ON \
  -DCMAKE_BUILD_TYPE=Debug || exit 1
echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$here/build-sanitize" -L unit --output-on-failure -j "$jobs" || status=1

# Clang 16: libFuzzer, and std::expected from libstdc++ 12 (clang 14 cannot compile it).
CC=clang-16 CXX=clang++-16 cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DQOVRA_FUZZ=ON \
  -DQOVRA_UNIT_TESTS_ONLY=ON -DQOVRA_BUILD_BENCH=OFF >/dev/null || exit 1
cmake --build "$here/build-fuzz" --target qovra_fuzz_targets --parallel "$jobs" || exit 1
echo "== fuzz targets, each for a bounded time, in parallel"
ctest --test-dir "$here/build-fuzz" -L fuzz --output-on-failure -j "$jobs" || status=1

"$here/tools/build.sh" "$here/build" || exit 1
echo "== the whole suite"
ctest --test-dir "$here/build" --output-on-failure -j "$jobs" "$@" || status=1
exit $status
