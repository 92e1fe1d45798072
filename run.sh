#!/usr/bin/env bash
# Sets up, builds and starts the program; arguments go to the program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/deps.sh" run
# The same build tree as the tests; only the program (and its web-process extension) is built.
# Configured here without GoogleTest, the tree has no tests until test.sh configures it again.
if [ ! -f "$here/build/build.ninja" ]; then
  cmake -S "$here" -B "$here/build" -G Ninja >&2
fi
cmake --build "$here/build" --target qovra-quran --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2
exec "$here/build/bin/qovra-quran" "$@"
