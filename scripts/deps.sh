#!/usr/bin/env bash
# Installs the Debian 12 packages Voltara builds and runs with, when any is missing.
# Usage: scripts/deps.sh [game|test|fuzz]   (test adds the display server used by window tests
# and the PostgreSQL server the game server's tests start, fuzz the clang toolchain of scripts/fuzz.sh)
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev libfontconfig-dev
  libbox2d-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libpq-dev
  fonts-dejavu-core fonts-nanum)
if [ "${1:-game}" = test ]; then
  packages+=(xvfb xauth python3 xdotool x11-apps postgresql)
fi
if [ "${1:-game}" = fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev llvm-14)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
