#!/usr/bin/env bash
# Installs the Debian packages that only the benchmarks need, besides those of scripts/install-deps.sh:
# Lua 5.4 for the peer benchmarks and bench/lang_programs.py, LOVE 11.4 for the LOVE peers
# (bench/*_peer.py, bench/idle_cpu.py, bench/frame_cost.py), GNU time for the memory figures of
# bench/lang_programs.py, OpenAL Soft for the mixing benchmark's peer (bench/audio_mix.cpp) and xclip
# for bench/frame_cost.py. Building and testing never need them. Safe to run again.
set -euo pipefail

packages=(
  liblua5.4-dev lua5.4 time love libopenal-dev xclip
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
