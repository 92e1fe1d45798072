#!/usr/bin/env bash
# Sets up, builds and starts the program; arguments go to the program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/deps.sh" run
"$here/tools/build.sh" "$here/build" -DQOVRA_BUILD_TESTS=OFF -DQOVRA_BUILD_BENCH=OFF >&2
exec "$here/build/bin/qovra-quran" "$@"
