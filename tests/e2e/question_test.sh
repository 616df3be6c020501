#!/usr/bin/env bash
# The quit question the game asks in its own window (on a server without
# core fonts, as on many desktops) leaves the game exactly as it was: on
# the planning screen, a click on Cancel held as people hold a click paints
# nothing into the grid under the button, and the screen after the answer
# is the screen before the Escape, pixel for pixel.
# Usage: question_test.sh <build folder>
# With QUESTION_SHOTS=<folder> set, the screenshots are kept there as PNG.
set -uo pipefail

build=$(cd "$1" && pwd)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
need_imagemagick import compare
settle=0.5

# The centre of the question's Cancel button in the 512 x 800 picture: over
# the grid's cell (10, 14).
cancel_x=331
cancel_y=455

start_display 1024x1024 || { fail "no display"; exit 1; }
install_copy
if ! start_game; then
  fail "no window titled Vortanox appeared"
  exit 1
fi

# "Kämpfe um den Mars", then a few ships away from the button.
click_at 256 240
sleep 0.5
for x in 48 80 112; do paint "$x" 48; done
paint 432 720
# The pointer rests where Cancel will show; the banner fades and the sparks
# of the painting die away.
xdo mousemove --window "$main" "$cancel_x" "$cancel_y"
sleep 4.5
shot before

xdo windowfocus --sync "$main" && xdo key Escape
if ! wait_question; then
  fail "Escape did not bring the quit question"
elif [ "$question" != window ]; then
  fail "the question came in SDL's box: this server has core fonts"
else
  shot question
  xdo mousedown 1
  sleep 0.4
  xdo mouseup 1
  sleep 0.6
  kill -0 "$game_pid" 2>/dev/null || fail "Cancel ended the game"
  shot after
  differing=$(compare -metric AE "$work/before.ppm" "$work/after.ppm" \
    null: 2>&1)
  if [ "$differing" = 0 ]; then
    pass "after a Cancel click held 0.4 s the planning screen is as before"
  else
    fail "after Cancel, $differing pixels differ from the screen before"
  fi
fi

if [ -n "${QUESTION_SHOTS:-}" ]; then
  mkdir -p "$QUESTION_SHOTS"
  for name in before question after; do
    [ -e "$work/$name.ppm" ] && convert "$work/$name.ppm" "$QUESTION_SHOTS/$name.png"
  done
fi

# Escape and OK end the game as ever.
xdo windowfocus --sync "$main" && xdo key Escape
answer_question Return
wait_exit
[ "$status" = 0 ] || fail "exit status after Escape and OK: $status"

[ "$failures" = 0 ] || exit 1
echo "all question checks passed"
