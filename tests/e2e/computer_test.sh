#!/usr/bin/env bash
# The is_* screens are called as "is_$screen".
# shellcheck disable=SC2317
# The computer in a seat, in the real program in a real window on a
# virtual X display without core fonts:
#  1. --computer attacker: the person starts the match and then idles; the
#     computer paints a fleet (over a second or more, not at once), starts
#     the battle, and the idle defender loses.
#  2. --computer defender: the person paints two ships at level 1; the
#     computer shoots them down and the planning of level 2 opens.
#  3. --computer both: nobody touches anything; the game starts a match
#     from the menu, plays it to the result screen and comes back.
#  4. The menu's control beside the defender's name hands the seat to the
#     computer and back, and the choice is kept for the next start.
# Screens are recognised by what the code draws at known places.
# Usage: computer_test.sh <build folder>
# With GAMEPLAY_SHOTS=<folder> set, the screenshots are kept there.
set -uo pipefail

build=$(cd "$1" && pwd)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
need_imagemagick import convert

is_menu() {
  [ "$(count "$1" 330x3+91+223 "$pure_red")" -ge 250 ] &&
    [ "$(count "$1" 330x3+91+583 "$grey200")" -ge 250 ]
}
is_planning() {
  [ "$(count "$1" 512x4+0+788 "$white")" -ge 1000 ] &&
    [ "$(count "$1" 1x700+32+20 "$grid")" -ge 500 ]
}
is_result() {
  [ "$(count "$1" 430x3+41+463 "$pure_yellow")" -ge 350 ] &&
    [ "$(count "$1" 330x3+91+623 "$grey200")" -ge 250 ]
}
is_battle() {
  [ "$(count "$1" 512x4+0+788 "$white")" -lt 50 ] &&
    [ "$(count "$1" 1x700+32+20 "$grid")" -lt 50 ] &&
    ! is_menu "$1" && ! is_result "$1" && lit "$1"
}

# wait_for <screen> <shot name> <seconds>
wait_for() {
  local screen=$1 name=$2 limit=$3 start=$SECONDS
  while [ $((SECONDS - start)) -lt "$limit" ]; do
    shot "$name"
    if "is_$screen" "$name"; then
      pass "$screen screen ($name) after $((SECONDS - start)) s"
      return 0
    fi
    sleep 0.2
  done
  fail "no $screen screen ($name) within $limit s"
  return 1
}

# Ships in the grid below the banner: bright pixels (the grid lines and
# the stars of the turned background are dim).
ships_painted() {
  count "$1" 512x500+0+268 'r + g + b > 360'
}

# The grey frame of the control beside a name (80 x 32 about x = 464).
control_framed() {
  [ "$(count "$1" 3x26+423+$(($2 - 13)) "$grey200")" -ge 20 ]
}

# Ends the game as a logout does (SIGTERM) and waits until its window is
# gone, so that the next game's window is not mistaken for it.
stop_game() {
  [ -n "$game_pid" ] || return 0
  kill -TERM "$game_pid" 2>/dev/null
  wait_exit
  [ "$status" = 0 ] || fail "the game ended with status $status"
  for _ in $(seq 1 50); do
    [ -z "$(vortanox_windows)" ] && return 0
    sleep 0.1
  done
}

finish() {
  stop_game
  keep_shots computer
  [ "$failures" -eq 0 ]
  exit
}

start_display 1024x1024 || {
  fail "Xvfb did not start"
  finish
}
install_copy

# 1. The computer attacks; the person starts the match and idles.
start_game --computer attacker --strength leicht || {
  fail "no window titled Vortanox appeared"
  finish
}
wait_for menu att_menu 15 || finish
if control_framed att_menu 359 && control_framed att_menu 440; then
  pass "a control beside each name"
else
  fail "no control beside the names"
fi
click_at 256 240
wait_for planning att_plan 10 || finish
# The fleet appears over time: shots in quick succession while it paints
# (their lit cells counted afterwards) grow from one to the next, and the
# computer starts the battle itself.
for n in $(seq 1 16); do
  shot "att_paint$n"
  sleep 0.1
done
counts=()
battle=
for n in $(seq 1 16); do
  if is_planning "att_paint$n"; then
    counts+=("$(ships_painted "att_paint$n")")
  elif [ -z "$battle" ] && is_battle "att_paint$n"; then
    battle=att_paint$n
  fi
done
growth=0
for ((i = 1; i < ${#counts[@]}; i++)); do
  [ "${counts[i]}" -gt "${counts[i - 1]}" ] && growth=$((growth + 1))
done
if [ "$growth" -ge 2 ]; then
  pass "the fleet appeared over time (lit pixels: ${counts[*]})"
else
  fail "the fleet did not appear over time (lit pixels: ${counts[*]})"
fi
if [ -n "$battle" ]; then
  pass "the computer started the battle ($battle)"
else
  wait_for battle att_battle 20 || finish
fi
# The person never touches the keys: the defence falls.
wait_for result att_result 120 || finish
stop_game

# 2. The computer defends two ships the person painted.
start_game --computer defender --strength mittel || finish
wait_for menu def_menu 15 || finish
click_at 256 240
wait_for planning def_plan 10 || finish
paint 240 80
paint 272 80
click_at 496 784
wait_for battle def_battle 10 || finish
# Won: the next planning (the grid and the bar), its banner for level 2.
# The banner fades over three seconds and a loaded machine takes its time
# to take the shot: its yellow is looked for down to about a third.
wait_for planning def_level2 60 || finish
fading_yellow='r > 80 && g > 80 && 2 * b < r && r - g < 40 && g - r < 40'
if [ "$(count def_level2 300x30+106+146 "$fading_yellow")" -ge 30 ]; then
  pass "the next planning opens with its banner"
else
  fail "no banner over the next planning"
fi
stop_game

# 3. Both seats: nobody touches anything.
start_game --computer both --strength leicht || finish
wait_for menu both_menu 15 || finish
wait_for planning both_plan 20 || finish
wait_for result both_result1 240 || finish
wait_for planning both_plan2 20 || finish
wait_for result both_result2 240 || finish
wait_for menu both_back 20 || finish
stop_game

# 4. The control: the defender's seat to the computer, kept for the next
#    start; a run with --computer keeps nothing.
start_game || finish
wait_for menu ctl_menu 15 || finish
click_at 464 440
sleep 0.5
chosen="$work/user-data/Vortanox/computer"
if [ "$(cat "$chosen" 2>/dev/null)" = "$(printf 'attacker person\ndefender leicht')" ]; then
  pass "the choice is kept in the player's own file"
else
  fail "the kept choice reads: $(cat "$chosen" 2>/dev/null)"
fi
shot ctl_chosen
click_ende
wait_exit
# The names as the match of run 3 left them, swapped once.
if bytes_are "$work/game/D/S" 'Spieler 2\r\nSpieler 1\r\n\001\000\000\000'; then
  pass "the shared settings file holds the names and the sound only"
else
  fail "the shared settings file holds: $actual"
fi
finish
