#!/usr/bin/env bash
# Installs the Debian packages that building, the game and the tests need (the benchmarks need more:
# scripts/install-bench-deps.sh). Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3 unicode-data
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev zlib1g-dev libjson-c-dev libzip-dev libpcre2-dev
  libpng-dev libjpeg-dev libgif-dev
  libcurl4-openssl-dev openssl
  libfreetype-dev fonts-dejavu-core
  libvorbisidec-dev libogg-dev
  libffi-dev
  libbox2d-dev
  clang libclang-rt-dev
  libgl1-mesa-dri libegl1 libegl-mesa0 libgl-dev
  xvfb xauth xdotool
  python3-websockets
  locales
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
