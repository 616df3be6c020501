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
if [ "$mode" = play ]; then
  install_missing "${packages[@]}"
  cmake -S . -B build -G Ninja
  cmake --build build
  exec build/vortanox
fi

# The test run, timed: it ends by printing where the minutes went.
times=$(mktemp)
side_log=$(mktemp)
trap 'rm -f "$times" "$side_log"' EXIT
# timed <name> COMMAND...: runs it and notes its minutes; its status.
timed() {
  local name=$1 start code
  shift
  start=$(date +%s)
  "$@"
  code=$?
  printf '%s\t%s\t%s\n' "$name" "$(($(date +%s) - start))" "$code" >>"$times"
  return "$code"
}
run_start=$(date +%s)

timed "packages" install_missing "${packages[@]}"
# The ARM step's packages download while the native build computes.
timed "ARM packages (beside the build)" bash tools/arm_build.sh packages \
  >"$side_log" 2>&1 &
arm_packages_pid=$!
timed "native build" bash -c 'cmake -S . -B build -G Ninja && cmake --build build'
wait "$arm_packages_pid" || {
  cat "$side_log"
  exit 1
}
cat "$side_log"

# The sanitizer build and the ARM cross build with its tests under qemu only
# compute; most native tests (real windows, network and computer matches
# in real time) mostly wait. So the two run side by side, the computing
# side at the lowest priority: whenever a native test wants the processor
# it gets it first.
side() {
  renice -n 19 -p "$BASHPID" >/dev/null
  local side_status=0
  # A second build with AddressSanitizer, LeakSanitizer and
  # UndefinedBehaviorSanitizer: a short soak of whole matches played
  # headless, a network match, the computer against itself, and short
  # fuzzing runs of the settings reader and the network decoder.
  # Line tables are all a sanitizer's report needs of the debug information.
  timed "sanitizer build" bash -c 'CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORTANOX_SANITIZE=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
    -DVORTANOX_TESTS=OFF -DVORTANOX_BENCHMARKS=OFF &&
    cmake --build build-san --target assets play_matches net_match \
      strength_table settings_fuzz net_decode_fuzz net_match_fuzz' ||
    side_status=1
  timed "sanitizer tests" ctest --test-dir build-san --output-on-failure ||
    side_status=1
  # ARM step: the aarch64 cross build (build-arm/) with its headless tests,
  # pixel comparisons and replays run under qemu-user.
  echo "== ARM (aarch64) cross build and headless tests under qemu-user"
  timed "ARM build and tests" bash tools/arm_build.sh ||
    side_status=1
  return "$side_status"
}
side >"$side_log" 2>&1 &
side_pid=$!

status=0
timed "native tests" ctest --test-dir build --output-on-failure --timeout 600 \
  -j "$(nproc)" || status=1
echo "== The native tests are done; the sanitizer and ARM steps beside them:"
wait "$side_pid" || status=1
cat "$side_log"

echo "== Where the minutes went (the native tests and the sanitizer and ARM"
echo "   steps ran side by side)"
while IFS=$'\t' read -r name seconds code; do
  awk -v n="$name" -v s="$seconds" -v c="$code" 'BEGIN {
    printf "  %-32s %5.1f min%s\n", n, s / 60, c == 0 ? "" : "  (failed)" }'
done <"$times"
awk -v s="$(($(date +%s) - run_start))" \
  'BEGIN { printf "  %-32s %5.1f min\n", "whole run", s / 60 }'
exit "$status"
