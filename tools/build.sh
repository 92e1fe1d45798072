#!/usr/bin/env bash
# Configures and builds incrementally. The configure step runs every time (it is quick on a
# configured tree), so that what was missing at the first configure, GoogleTest for instance,
# is found once it is installed, and new CMake arguments take effect.
#   tools/build.sh BUILD_DIR [CMAKE_ARGS...]
# CMAKE_BUILD_PARALLEL_LEVEL, when set, caps the build jobs (default: one per core).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift
cmake -S "$here" -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
