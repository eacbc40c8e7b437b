#!/usr/bin/env bash
# Installs what the build needs, builds the program runner in the normal optimised configuration and
# runs the example program with it (three steps of update and draw). Any arguments replace the
# runner's arguments, e.g. `bash scripts/run-example.sh my_program.morb --steps 10`.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/dorevu-ccache}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)" --target morb-run

if [ $# -eq 0 ]; then
  set -- game/assets/examples/hello.morb --steps 3
fi
exec build/release/tools/morb_run/morb-run "$@"
