#!/usr/bin/env bash
# Installs what the build needs, builds the program `dorevu` with M-ORB's game data beside it in the
# normal optimised configuration, and starts the game in a window. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/dorevu-ccache}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)" --target dorevu_program

exec build/release/game/dorevu "$@"
