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

"$here/tools/build.sh" "$here/build" || exit 1
echo "== the whole suite"
ctest --test-dir "$here/build" --output-on-failure -j "$jobs" "$@" || status=1
exit $status
