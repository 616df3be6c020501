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
  libhwy-dev libenet-dev libminiupnpc-dev libnatpmp-dev
  libgtest-dev libgmock-dev libbenchmark-dev)
if [ "$mode" = test ]; then
  # The end-to-end tests drive the real window on a virtual display, with
  # and without the X server's core fonts (which SDL's own message box
  # needs) and under a window manager with a panel; the desktop's own tools
  # check the launcher and the metainfo file; the sanitizer soak and the
  # fuzzing of the settings reader need clang with its sanitizer and
  # libFuzzer runtimes.
  packages+=(xvfb xauth xdotool x11-utils imagemagick xfonts-base openbox tint2
    desktop-file-utils appstream clang libclang-rt-14-dev)
  # The name look-up test makes a network namespace of its own; the router
  # test a home network of them, with a real router daemon.
  packages+=(iproute2 nftables miniupnpd)
  # The Debian package: cpack needs dpkg-shlibdeps and file; lintian checks it.
  packages+=(dpkg-dev file lintian)
fi

# shellcheck source=install_missing.sh
source tools/install_missing.sh
install_missing "${packages[@]}"

cmake -S . -B build -G Ninja
cmake --build build

if [ "$mode" = play ]; then
  exec build/vortanox
fi
status=0
ctest --test-dir build --output-on-failure --timeout 600 -j "$(nproc)" ||
  status=1

# A second build with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer: a short soak of whole matches played headless,
# a network match, the computer against itself, and short fuzzing runs of
# the settings reader and the network decoder.
CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORTANOX_SANITIZE=ON \
  -DVORTANOX_TESTS=OFF -DVORTANOX_BENCHMARKS=OFF
cmake --build build-san --target assets play_matches net_match strength_table \
  settings_fuzz net_decode_fuzz net_match_fuzz
ctest --test-dir build-san --output-on-failure || status=1

# ARM step: the aarch64 cross build (build-arm/) with its headless tests,
# pixel comparisons and replays run under qemu-user.
echo "== ARM (aarch64) cross build and headless tests under qemu-user"
bash tools/arm_build.sh || status=1
exit "$status"
