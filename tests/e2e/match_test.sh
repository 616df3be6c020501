#!/usr/bin/env bash
# The is_* screens are called as "is_$screen".
# shellcheck disable=SC2317
# A whole match in the real program in a real window on a virtual X
# display, driven with xdotool: both players renamed, a planning and a
# battle lost, the result screen read, the seats swapped, a level won and
# the next one lost, back to the menu, "ENDE", and the settings file
# checked byte for byte. Every screen is recognised by what the code draws
# at known places (button frames, the bar, the grid lines, text), never by
# waiting long enough; the pictures' content is not relied on.
# Usage: match_test.sh <build folder>
# With GAMEPLAY_SHOTS=<folder> set, the screenshots are kept there.
set -uo pipefail

build=$(cd "$1" && pwd)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
need_imagemagick import convert

# The menu: the red frame of "Kämpfe um den Mars" (320 x 32 about y = 240,
# top edge at y = 224) and the grey frame of "ENDE" (top edge at y = 584).
is_menu() {
  [ "$(count "$1" 330x3+91+223 "$pure_red")" -ge 250 ] &&
    [ "$(count "$1" 330x3+91+583 "$grey200")" -ge 250 ]
}

# The name entry draws nothing but ">name" in yellow at (32, 400).
is_name_entry() {
  [ "$(count "$1" 300x32+28+396 "$yellow")" -ge 20 ] &&
    [ "$(count "$1" 512x380+0+0 'r + g + b > 0')" -eq 0 ] &&
    [ "$(count "$1" 512x360+0+440 'r + g + b > 0')" -eq 0 ]
}

# The planning screen: the white bar along the bottom and the grey grid
# lines (the vertical line at x = 32 runs through the whole grid).
is_planning() {
  [ "$(count "$1" 512x4+0+788 "$white")" -ge 1000 ] &&
    [ "$(count "$1" 1x700+32+20 "$grid")" -ge 500 ]
}

# The result screen: the yellow frame of "Plätze tauschen und weiter
# spielen!" (420 x 32 about y = 480) and the grey frame of "Zum Menu"
# (320 x 32 about y = 640).
is_result() {
  [ "$(count "$1" 430x3+41+463 "$pure_yellow")" -ge 350 ] &&
    [ "$(count "$1" 330x3+91+623 "$grey200")" -ge 250 ]
}

# The battle is the one screen with none of the marks above (and not the
# black frame the name entry leaves when it ends).
is_battle() {
  [ "$(count "$1" 512x4+0+788 "$white")" -lt 50 ] &&
    [ "$(count "$1" 1x700+32+20 "$grid")" -lt 50 ] &&
    ! is_menu "$1" && ! is_result "$1" && ! is_name_entry "$1" && lit "$1"
}

# wait_for <screen> <shot name> <seconds>: screenshots until the screen
# shows; fails the test when it does not within the time.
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

# rename <button y> <name>: the name button, a new name, Enter.
rename() {
  click_at 256 "$1"
  wait_for name_entry "name_$2" 10 || return 1
  xdo key BackSpace
  sleep 0.2
  xdo type --delay 80 "$2"
  sleep 0.3
  xdo key Return
  wait_for menu "menu_after_$2" 10
}

# The scores under the two names at y = 400: a "1" is a narrow upright
# through the middle of its place, a "0" a ring with an empty middle.
score_digit() {
  if [ "$(count "$1" "6x4+$2+398" "$yellow")" -ge 4 ]; then echo 1; else
    echo 0
  fi
}

# The width of the yellow name in the left (attacker) or right (defender)
# column at y = 360.
name_width() {
  case $2 in
    left) extent "$1" 200x32+70+344 "$yellow" ;;
    right) extent "$1" 200x32+238+344 "$yellow" ;;
  esac
}

finish() {
  keep_shots match
  [ "$failures" -eq 0 ]
  exit
}

start_display 1024x1024 || {
  fail "Xvfb did not start"
  finish
}
install_copy
if ! start_game; then
  fail "no window titled Vortanox appeared"
  finish
fi
wait_for menu menu_start 15 || finish

# 1. Both names.
rename 359 Anna || finish
rename 440 Bernd || finish

# 2. Game 1, level 1: five ships right above the gun fire on it until its
#    three lives are gone; the defender does nothing.
click_at 256 240
wait_for planning plan_game1 10 || finish
for cell in "240 736" "272 736" "240 704" "272 704" "240 672"; do
  # shellcheck disable=SC2086
  paint $cell
done
click_at 496 784
wait_for battle battle_game1 10 || finish
# The banner over the battle names the defender.
if [ "$(count battle_game1 200x28+156+226 "$yellow")" -ge 30 ]; then
  pass "the battle opens with the banner"
else
  fail "no banner at the start of the battle"
fi
wait_for result result_game1 60 || finish

# 3. Read the result: Anna attacked and scores 1, Bernd 0; the attacker's
#    column holds the shorter name.
a=$(score_digit result_game1 166)
d=$(score_digit result_game1 335)
if [ "$a$d" = 10 ]; then pass "score 1 : 0 for the attacker"; else
  fail "score reads $a : $d, expected 1 : 0"
fi
left=$(name_width result_game1 left)
right=$(name_width result_game1 right)
if [ "$left" -gt 20 ] && [ "$right" -gt "$left" ]; then
  pass "names: Anna ($left px) left, Bernd ($right px) right"
else
  fail "name widths $left and $right px, expected Anna left, Bernd right"
fi

# 4. Seats swapped: game 2 at level 1 with Bernd planning; one ship above
#    the gun, the up arrow held until the fleet is gone.
click_at 256 480
wait_for planning plan_game2 10 || finish
name_diff=$(mask_diff plan_game1 plan_game2 200x28+156+226)
if [ "$name_diff" -ge 20 ] && [ "$name_diff" != 9999 ]; then
  pass "the planning banner names the other attacker"
else
  fail "planning banner after the swap differs by $name_diff pixels"
fi
paint 240 64
click_at 496 784
wait_for battle battle_game2 10 || finish
xdo windowfocus --sync "$main"
xdo keydown Up
wait_for planning plan_level2 20
xdo keyup Up
digit_diff=$(mask_diff plan_game2 plan_level2 24x24+278+148)
if [ "$digit_diff" -ge 20 ] && [ "$digit_diff" != 9999 ]; then
  pass "the banner names the next level"
else
  fail "level digit in the banner differs by $digit_diff pixels"
fi

# 5. Level 2: five ships over the gun again; four lives this time.
for cell in "240 736" "272 736" "240 704" "272 704" "240 672"; do
  # shellcheck disable=SC2086
  paint $cell
done
click_at 496 784
wait_for battle battle_level2 10 || finish
wait_for result result_game2 60 || finish
a=$(score_digit result_game2 166)
d=$(score_digit result_game2 335)
if [ "$a$d" = 11 ]; then pass "score 1 : 1 after the swap"; else
  fail "score reads $a : $d, expected 1 : 1"
fi
left=$(name_width result_game2 left)
right=$(name_width result_game2 right)
if [ "$right" -gt 20 ] && [ "$left" -gt "$right" ]; then
  pass "names: Bernd ($left px) left, Anna ($right px) right"
else
  fail "name widths $left and $right px, expected Bernd left, Anna right"
fi

# 6. Back to the menu and out with ENDE; the settings file keeps the
#    seating: Bernd attacks, Anna defends, the sound is on.
click_at 256 640
wait_for menu menu_end 10 || finish
click_at 256 600
wait_exit
if [ "$status" = 0 ]; then pass "ENDE ends with status 0"; else
  fail "ENDE: exit status $status"
fi
expected=$(printf 'Bernd\r\nAnna\r\n\001\000\000\000' | od -An -tx1)
actual=$(od -An -tx1 "$work/game/D/S" 2>/dev/null)
if [ "$actual" = "$expected" ]; then
  pass "D/S holds Bernd, Anna and the sound on, byte for byte"
else
  fail "D/S is$actual, expected$expected"
fi
finish
