#!/usr/bin/env bash
# Prints the CPU share of one core the real program takes under Xvfb: in
# the main menu at full size, in the main menu scaled down on a 1024 x 700
# screen, and in a battle with the whole level-1 fleet while the defender
# fires without pause. Each figure is user + system time over 10 s of
# /proc/<pid>/stat.
# Usage: tools/cpu_share.sh [build folder] [seconds]
# With CPU_SHOTS=<folder> set, a screenshot of each case is kept there.
set -uo pipefail

build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
# shellcheck source=../tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh"

# A private copy, so that no settings file is written into the build.
# Not lib.sh's start_game: that one runs the game under timeout, so its
# game_pid is timeout's. Here game_pid must be the game itself, for
# /proc/<pid>/stat and for stop_game to end it before the next case.
start_measured_game() {
  install_copy
  (cd /tmp && exec env SDL_AUDIODRIVER=dummy "$work/game/vortanox" \
    >/dev/null 2>&1) &
  game_pid=$!
  main=$(wait_windows 1 | head -n 1)
  [ -n "$main" ] || { echo "no window" >&2; exit 1; }
  sleep 1
  xdo windowfocus --sync "$main"
}

stop_game() {
  kill -9 "$game_pid" 2>/dev/null
  wait "$game_pid" 2>/dev/null
  game_pid=
}

ticks() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }

# share <label>: measures the running game for $seconds and prints it.
share() {
  local before after hz
  hz=$(getconf CLK_TCK)
  before=$(ticks)
  sleep "$((seconds / 2))"
  if [ -n "${CPU_SHOTS:-}" ]; then
    mkdir -p "$CPU_SHOTS"
    timeout -s KILL 10 import -window "$main" "$CPU_SHOTS/cpu-$2.png"
  fi
  sleep "$((seconds - seconds / 2))"
  after=$(ticks)
  awk -v l="$1" -v d=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%-44s %5.1f %% of one core\n", l, 100 * d / (hz * s) }'
}

# Game pixel to window pixel in the current (possibly scaled) window.
click_game() {
  local info w h
  info=$(xwininfo -id "$main")
  w=$(awk '/Width:/ {print $2}' <<<"$info")
  h=$(awk '/Height:/ {print $2}' <<<"$info")
  xdo mousemove --window "$main" $(($1 * w / 512)) $(($2 * h / 800))
}

start_display 1024x1024
start_measured_game
share "main menu, 512 x 800 window" menu
stop_game

start_display 1024x700
start_measured_game
share "main menu, scaled into a 1024 x 700 screen" menu-scaled
stop_game

start_display 1024x1024
start_measured_game
click_game 256 240 && sleep 0.2 && xdo click 1
sleep 0.5
# The whole level-1 budget in one row of Aufklärer, painted in one drag.
click_game 16 48 && sleep 0.2 && xdo mousedown 1 && sleep 0.2
for x in 48 80 112 144 176 208 240 272 304 336 368 400; do
  click_game "$x" 48 && sleep 0.1
done
xdo mouseup 1
sleep 0.3
click_game 496 784 && sleep 0.2 && xdo click 1
sleep 1
# The defender fires slanted to the left all the time.
xdo windowfocus --sync "$main"
xdo keydown Control_L
sleep 1
share "battle: 5 ships firing, defender firing nonstop" battle
xdo keyup Control_L
stop_game
