#!/usr/bin/env bash
# Prints the CPU share of one core the real program takes under Xvfb: idle
# in the main menu and on the planning screen, each at full size (512 x
# 800 in a 1024 x 1024 screen) and scaled down into a 1024 x 700 screen,
# and in a battle with the whole level-1 fleet while the defender fires
# without pause. Each figure is user + system time over the given seconds
# of /proc/<pid>/stat; the display server's share (Xvfb's, which takes
# the frames the game sends) is printed beside it.
# Usage: tools/cpu_share.sh [--vs OTHER_BUILD] [build folder] [seconds]
# With --vs, every case is measured for the other build right before this
# one, on the same display, and the ratio of the two is printed.
# With CPU_SHOTS=<folder> set, a screenshot of each case is kept there;
# CPU_CASES="menu battle" measures only those cases.
set -uo pipefail

other=
if [ "${1:-}" = --vs ]; then
  other=$(cd "$2" && pwd)
  shift 2
fi
this=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
build=$this
# shellcheck source=../tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh"

# A private copy, so that no settings file is written into the build.
# Not lib.sh's start_game: that one runs the game under timeout, so its
# game_pid is timeout's. Here game_pid must be the game itself, for
# /proc/<pid>/stat and for stop_game to end it before the next case.
start_measured_game() {
  install_copy
  (cd /tmp && exec env SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user-data" \
    "$work/game/vortanox" >/dev/null 2>&1) &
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

ticks() { awk '{ print $14 + $15 }' "/proc/${1:-$game_pid}/stat"; }

# measure <shot name>: the running game's share of one core over $seconds,
# in per cent; sets share.
measure() {
  local before after hz
  hz=$(getconf CLK_TCK)
  before=$(ticks)
  xbefore=$(ticks "$xvfb_pid")
  sleep "$((seconds / 2))"
  if [ -n "${CPU_SHOTS:-}" ]; then
    mkdir -p "$CPU_SHOTS"
    timeout -s KILL 10 import -window "$main" "$CPU_SHOTS/cpu-$1.png"
  fi
  sleep "$((seconds - seconds / 2))"
  after=$(ticks)
  xafter=$(ticks "$xvfb_pid")
  share=$(awk -v d=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%.1f", 100 * d / (hz * s) }')
  # The display server's share: what the frames sent to it cost there.
  xshare=$(awk -v d=$((xafter - xbefore)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%.1f", 100 * d / (hz * s) }')
}

# Game pixel to window pixel in the current (possibly scaled) window.
click_game() {
  local info w h
  info=$(xwininfo -id "$main")
  w=$(awk '/Width:/ {print $2}' <<<"$info")
  h=$(awk '/Height:/ {print $2}' <<<"$info")
  xdo mousemove --window "$main" $(($1 * w / 512)) $(($2 * h / 800))
}

# The cases: each starts the game, brings it where it is measured, and
# leaves the pointer still.
menu() { :; }
planning() {
  click_game 256 240 && sleep 0.2 && xdo click 1
  # The pointer off the grid, so that no cell is lit under it.
  click_game 256 10
  sleep 1
}
battle() {
  planning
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
}

# run_case <label> <screen> <case> <shot name>; CPU_CASES=<shot names>
# picks some of them.
run_case() {
  local label=$1 screen=$2 setup=$3 shot=$4 base= xbase=
  [[ " ${CPU_CASES:-$4} " == *" $4 "* ]] || return 0
  start_display "$screen"
  if [ -n "$other" ]; then
    build=$other
    start_measured_game
    "$setup"
    measure "$shot-other"
    base=$share
    xbase=$xshare
    xdo keyup Control_L 2>/dev/null
    stop_game
  fi
  build=$this
  start_measured_game
  "$setup"
  measure "$shot"
  xdo keyup Control_L 2>/dev/null
  stop_game
  if [ -n "$base" ]; then
    awk -v l="$label" -v a="$base" -v b="$share" -v xa="$xbase" -v xb="$xshare" 'BEGIN {
      printf "%-42s %5.1f %%  (other build %5.1f %%, ratio %s; display server %.1f %% against %.1f %%)\n",
        l, b, a, (a > 0 ? sprintf("%.2f", b / a) : "-"), xb, xa }'
  else
    printf "%-42s %5.1f %% of one core (display server %.1f %%)\n" "$label" \
      "$share" "$xshare"
  fi
}

run_case "idle main menu, 512 x 800 window" 1024x1024 menu menu
run_case "idle main menu, scaled into 1024 x 700" 1024x700 menu menu-scaled
run_case "idle planning, 512 x 800 window" 1024x1024 planning planning
run_case "idle planning, scaled into 1024 x 700" 1024x700 planning planning-scaled
run_case "battle: 5 ships firing, defender nonstop" 1024x1024 battle battle
