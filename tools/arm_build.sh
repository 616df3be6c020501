#!/usr/bin/env bash
# The aarch64 cross build and its headless tests under qemu-user: the cross
# compilers, Debian's arm64 libraries beside the build machine's (multiarch),
# a build in build-arm/ and ctest there. Run as root or through sudo.
# `arm_build.sh packages` only installs what it needs (the test run does
# that while the native build computes).
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

packages=(g++-aarch64-linux-gnu qemu-user qemu-user-binfmt
  libsdl2-dev:arm64 libsdl2-mixer-dev:arm64 libpng-dev:arm64 zlib1g-dev:arm64
  libogg-dev:arm64 libvorbis-dev:arm64 libfreetype-dev:arm64
  libfontconfig-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libhwy-dev:arm64 libenet-dev:arm64
  libminiupnpc-dev:arm64 libnatpmp-dev:arm64)
# SDL2_mixer's development files need JACK's; apt does not find the arm64
# twin of the installed one on its own.
if dpkg-query -W -f='${Status}' libjack-jackd2-dev:amd64 2>/dev/null |
  grep -q "install ok installed"; then
  packages+=(libjack-jackd2-dev:arm64)
else
  packages+=(libjack-dev:arm64)
fi

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo[@]}" dpkg --add-architecture arm64
  "${sudo[@]}" apt-get update -q
fi
# shellcheck source=install_missing.sh
source tools/install_missing.sh
install_missing "${packages[@]}"

# The kernel hands arm64 programs to qemu, so that a test that starts a
# program (gtest's death tests re-run their own executable, the damaged-data
# test starts the game) works as natively. Without systemd nobody registers
# it at install time.
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/qemu-aarch64" ]; then
  [ -e "$binfmt/register" ] ||
    "${sudo[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
  "${sudo[@]}" sh -c "cat /usr/lib/binfmt.d/qemu-aarch64.conf > $binfmt/register"
fi

[ "${1:-}" = packages ] && exit 0

# Optimised as the native build, without its debug information: nobody
# debugs these binaries, and writing and linking it is a third of the build.
cmake -S . -B build-arm -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORTANOX_BENCHMARKS=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
cmake --build build-arm
ctest --test-dir build-arm --output-on-failure --timeout 900 -j "$(nproc)"
