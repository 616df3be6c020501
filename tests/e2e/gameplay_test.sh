#!/usr/bin/env bash
# Plays the real program in a real window on a virtual X display with
# xdotool, as new players would: names and settings in the main menu, a
# level lost by an idle defender, and a level won by shooting the fleet.
# What the screen shows is checked on screenshots of the window.
# Usage: gameplay_test.sh <build folder>
# With GAMEPLAY_SHOTS=<folder> set, the screenshots are kept there.
set -uo pipefail

build=$(cd "$1" && pwd)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
need_imagemagick import convert
# The game takes a moment after its window shows before it reads input.
settle=0.5

# Ends a game that is still running: Escape, then OK in the quit question.
quit_game() {
  xdo windowfocus --sync "$main" && xdo key Escape
  answer_question Return
  wait_exit
  if [ "$status" = 0 ]; then pass "$1: Escape and OK end with status 0"; else
    fail "$1: exit status after Escape and OK: $status"
    [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
    game_pid=
  fi
}

# The planning screen: the white bar along the bottom and the grey grid
# lines (the vertical line at x = 32 runs through the whole grid).
is_planning() {
  [ "$(count "$1" 512x4+0+788 "$white")" -ge 1000 ] &&
    [ "$(count "$1" 1x700+32+20 "$grid")" -ge 500 ]
}

# The battle: no bar, no grid, the gun at (256, 736) with the red pips of
# the defender's lives below it.
is_battle() {
  [ "$(count "$1" 512x4+0+788 "$white")" -lt 50 ] &&
    [ "$(count "$1" 1x700+32+20 "$grid")" -lt 50 ] &&
    [ "$(count "$1" 40x30+236+721 'b > r + 20 && b > 90')" -ge 200 ] &&
    [ "$(count "$1" 80x14+216+769 "$red")" -ge 50 ]
}

# The result screen: the red line "<defender> Verlor in Level <n>!" at
# y = 240, the yellow "Stand:" at y = 320, no bar.
is_result() {
  [ "$(count "$1" 320x32+96+224 "$red")" -ge 300 ] &&
    [ "$(count "$1" 100x28+206+306 "$yellow")" -ge 60 ] &&
    [ "$(count "$1" 512x4+0+788 "$white")" -lt 50 ]
}

# The planning banner: "Level: <n>" at y = 160 (the word, then the digit)
# and "<attacker> ist dran" at y = 240.
banner_word=60x24+214+148
banner_digit=24x24+278+148
banner_name=200x28+156+226

start_display 1024x1024 || { fail "no display"; exit 1; }

# 1. Menu and names: a new attacker name with an umlaut, the seats swapped,
#    the sound off, ENDE; the settings file keeps all three.
install_copy
if ! start_game; then
  fail "menu: no window titled Vortanox appeared"
else
  xdo mousemove --window "$main" 256 359
  sleep 0.4
  shot menu_hover
  xdo click 1
  sleep 0.4
  xdo key BackSpace
  sleep 0.2
  # xdotool types the ü through a key it maps for the moment and maps back
  # afterwards; a long delay gives the game time to read the key first.
  xdo type --delay 60 "J"
  xdo type --delay 400 "ü"
  xdo type --delay 60 "rgen"
  sleep 0.5
  shot name_entry
  # ">Jürgen" in yellow from x = 32 at y = 400; the old name is gone.
  name_pixels=$(count name_entry 200x40+30+384 "$yellow")
  far_pixels=$(count name_entry 300x40+180+384 "$yellow")
  if [ "$name_pixels" -ge 80 ] && [ "$far_pixels" -eq 0 ]; then
    pass "name entry shows the short new name only"
  else
    fail "name entry: $name_pixels text pixels, $far_pixels beyond the name"
  fi
  xdo key Return
  sleep 0.3
  click_at 256 400
  sleep 0.3
  click_at 256 519
  sleep 0.3
  shot menu_after
  click_at 256 600
  wait_exit
  if [ "$status" = 0 ]; then pass "ENDE ends with status 0 and no question"; else
    fail "ENDE: exit status $status"
    [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
    game_pid=
  fi
  expected=$(printf 'Spieler 2\r\nJ\374rgen\r\n\000\000\000\000' | od -An -tx1)
  actual=$(od -An -tx1 "$work/game/D/S" 2>/dev/null)
  if [ "$actual" = "$expected" ]; then
    pass "D/S holds the swapped names, ü as FC, sound off"
  else
    fail "D/S is$actual, expected$expected"
  fi
fi

# 2. A lost level: one Aufklärer at the left edge, the defender idle; the
#    ship lands after about 31 s, the result screen shows, the swap leads to
#    a new planning with the other attacker.
install_copy
if ! start_game; then
  fail "lost level: no window"
else
  click_at 256 240
  sleep 0.5
  shot plan1
  paint 16 400
  xdo mousemove --window "$main" 112 784
  sleep 0.4
  shot plan1_tooltip
  # The light hull of the ship now fills the cell at (16, 400).
  light='g > 150 && b > 150'
  if is_planning plan1 && [ "$(count plan1 32x32+0+384 "$light")" -lt 10 ] &&
    [ "$(count plan1_tooltip 32x32+0+384 "$light")" -ge 40 ]; then
    pass "planning screen with a painted Aufklärer"
  else
    fail "no planning screen or no ship at (16, 400)"
  fi
  click_at 496 784
  started=$SECONDS
  sleep 1
  shot battle_start
  if is_battle battle_start; then pass "finish button starts the battle"; else
    fail "no battle after the finish button"
  fi
  sleep 26
  shot battle_late
  if is_battle battle_late; then
    pass "the battle still runs after 27 s"
  else
    fail "the battle ended before 27 s: the ship is too fast"
  fi
  found=
  for _ in $(seq 1 60); do
    shot result
    if is_result result; then
      found=$((SECONDS - started))
      break
    fi
    sleep 0.3
  done
  if [ -n "$found" ]; then
    pass "result screen after about $found s of an idle defender"
  else
    fail "no result screen 45 s after the battle began"
  fi
  # The score under the attacker's name is 1, under the defender's 0: the
  # "1" is a narrow upright, the "0" a ring with an empty middle.
  one=$(count result 6x4+166+398 "$yellow")
  zero=$(count result 6x4+335+398 "$yellow")
  if [ "$one" -ge 4 ] && [ "$zero" -eq 0 ]; then
    pass "score 1 : 0 for the attacker"
  else
    fail "score digits look wrong ($one, $zero)"
  fi
  click_at 256 480
  sleep 0.5
  shot plan_swapped
  if is_planning plan_swapped; then
    pass "Plätze tauschen opens the planning screen"
  else
    fail "no planning screen after Plätze tauschen"
  fi
  # Still level 1, but the other player attacks now.
  level_diff=$(mask_diff plan1 plan_swapped "$banner_digit")
  name_diff=$(mask_diff plan1 plan_swapped "$banner_name")
  if [ "$level_diff" -le 12 ] && [ "$name_diff" -ge 20 ] &&
    [ "$name_diff" != 9999 ]; then
    pass "banner: level 1 again, the other attacker"
  else
    fail "banner after the swap: level differs by $level_diff, name by $name_diff pixels"
  fi
  quit_game "lost level"
fi

# 3. A won level: one Aufklärer in the gun's column, the up arrow held; the
#    two hits destroy it and the planning of level 2 opens.
install_copy
if ! start_game; then
  fail "won level: no window"
else
  click_at 256 240
  sleep 0.5
  shot plan_level1
  paint 240 64
  click_at 496 784
  sleep 0.8
  shot won_battle
  is_battle won_battle || fail "no battle after the finish button"
  xdo windowfocus --sync "$main"
  xdo keydown Up
  found=
  for _ in $(seq 1 40); do
    sleep 0.3
    shot level2
    if is_planning level2; then
      found=1
      break
    fi
  done
  xdo keyup Up
  if [ -n "$found" ]; then
    pass "destroying the fleet opens the planning screen again"
  else
    fail "no planning screen within 15 s of shooting"
  fi
  word_diff=$(mask_diff plan_level1 level2 "$banner_word")
  digit_diff=$(mask_diff plan_level1 level2 "$banner_digit")
  if [ "$word_diff" -le 12 ] && [ "$digit_diff" -ge 20 ] &&
    [ "$digit_diff" != 9999 ]; then
    pass "the banner names another level"
  else
    fail "banner: \"Level:\" differs by $word_diff, the number by $digit_diff pixels"
  fi
  quit_game "won level"
fi

keep_shots gameplay
[ "$failures" -eq 0 ]
