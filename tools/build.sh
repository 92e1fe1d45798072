#!/usr/bin/env bash
# Configures (once) and builds incrementally.
#   tools/build.sh BUILD_DIR [CMAKE_ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$here" -B "$build_dir" -G Ninja "$@"
fi
cmake --build "$build_dir" --parallel "$(nproc)"
