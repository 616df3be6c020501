#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Vortanox and then either starts
# it (play) or runs every test (test).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-play}
case "$mode" in
  play | test) ;;
  *)
    echo "usage: $0 [play|test]" >&2
    exit 2
    ;;
esac

packages=(cmake ninja-build g++ pkg-config
  libsdl2-dev libsdl2-mixer-dev libpng-dev zlib1g-dev
  libogg-dev libvorbis-dev libfreetype-dev libfontconfig-dev fonts-liberation2
  libgtest-dev libgmock-dev libbenchmark-dev)
if [ "$mode" = test ]; then
  # The end-to-end tests drive the real window on a virtual display; the
  # desktop's own tools check the launcher and the metainfo file.
  packages+=(xvfb xauth xdotool x11-utils imagemagick
    desktop-file-utils appstream)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
    grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
    --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja
cmake --build build

if [ "$mode" = play ]; then
  exec build/vortanox
fi
ctest --test-dir build --output-on-failure --timeout 600 -j "$(nproc)"
