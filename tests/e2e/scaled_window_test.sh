#!/usr/bin/env bash
# The real program on a small virtual screen (1024 x 700, no window
# manager): the window opens scaled down and whole, the picture is scaled
# into it, and after resizing to a wide and to a tall shape it is
# letterboxed; in every case a click on "ENDE" where the scaled button
# shows ends the program with status 0.
# Usage: scaled_window_test.sh <build folder>
# With SCALED_SHOTS=<folder> set, the screenshots are kept there as PNG.
set -uo pipefail

build=$(cd "$1" && pwd)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
shots_dir=${SCALED_SHOTS:-}
# The game takes a moment after its window shows before it draws.
settle=0.7

# Sets win_x, win_y, win_w, win_h from the game's window.
geometry() {
  local info
  info=$(xwininfo -id "$main")
  win_x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  win_y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
  win_w=$(awk '/Width:/ {print $2}' <<<"$info")
  win_h=$(awk '/Height:/ {print $2}' <<<"$info")
}

# Sets box_x, box_y, box_w, box_h and scale (as awk expression input) for
# the 512 x 800 picture letterboxed into the current window.
letterbox() {
  read -r scale box_w box_h box_x box_y < <(awk -v w="$win_w" -v h="$win_h" \
    'BEGIN { s = w / 512; if (h / 800 < s) s = h / 800
      bw = int(512 * s + 0.001); bh = int(800 * s + 0.001)
      print s, bw, bh, int((w - bw) / 2), int((h - bh) / 2) }')
}

# The window pixel of a game pixel: prints "x y".
to_window() {
  awk -v s="$scale" -v bx="$box_x" -v by="$box_y" -v x="$1" -v y="$2" \
    'BEGIN { print int(bx + (x + 0.5) * s), int(by + (y + 0.5) * s) }'
}

# The outline of the ENDE button (grey 200, 320 x 32 about (256, 600)):
# its top and bottom edges must cross the middle column of the picture
# where the scale puts them, and not where an unscaled picture would.
check_end_button() {
  local name=$1 x top bottom y_top y_bottom
  read -r x y_top < <(to_window 256 584)
  read -r _ y_bottom < <(to_window 256 615)
  # The 1-pixel grey line, filtered into its neighbours by the scaling
  # (fainter the smaller the scale): grey and lighter than the dark blue
  # background, unlike the orange planet.
  grey='r + g + b > 150 && r - b < 40 && b - r < 40 && g - b < 40 && b - g < 40'
  # A busy machine may take a moment to draw the new size.
  for _ in $(seq 1 20); do
    shot "$name"
    top=$(count "$name" "1x5+$x+$((y_top - 2))" "$grey")
    bottom=$(count "$name" "1x5+$x+$((y_bottom - 2))" "$grey")
    [ "$top" -ge 1 ] && [ "$bottom" -ge 1 ] && break
    sleep 0.25
  done
  if [ "$top" -ge 1 ] && [ "$bottom" -ge 1 ]; then
    pass "$name: the ENDE button is drawn scaled by $scale"
  else
    fail "$name: no ENDE outline at the scaled place ($top, $bottom)"
  fi
}

# Clicks the middle of ENDE as the scaled window shows it.
click_end() {
  local name=$1 x y
  read -r x y < <(to_window 256 600)
  xdo mousemove --window "$main" "$x" "$y" && sleep 0.3 && xdo click 1
  wait_exit
  if [ "$status" = 0 ] && [ -s "$work/game/D/S" ]; then
    pass "$name: a click on ENDE at ($x, $y) ends with status 0"
  else
    fail "$name: click on ENDE at ($x, $y): status $status"
    [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
    game_pid=
  fi
}

keep() {
  [ -n "$shots_dir" ] || return 0
  mkdir -p "$shots_dir"
  convert "$work/$1.ppm" "$shots_dir/$2.png"
}

start_display 1024x700 || { fail "no display"; exit 1; }

# 1. Opens scaled down to fit the screen, whole.
install_copy
if ! start_game; then
  fail "no window titled Vortanox appeared"
else
  geometry
  letterbox
  if [ "$win_h" -lt 800 ] && [ "$win_x" -ge 0 ] && [ "$win_y" -ge 0 ] &&
    [ $((win_x + win_w)) -le 1024 ] && [ $((win_y + win_h)) -le 700 ] &&
    [ "$box_x" -le 1 ] && [ "$box_y" -le 1 ]; then
    pass "window ${win_w} x ${win_h} at ($win_x, $win_y): whole and at the game's aspect"
  else
    fail "window ${win_w} x ${win_h} at ($win_x, $win_y) on a 1024 x 700 screen"
  fi
  check_end_button opened
  # The whole screen, to show the window whole and scaled.
  timeout -s KILL 10 import -window root "$work/screen.ppm"
  keep screen scaled-1024x700
  click_end opened
fi

# 2 and 3. Resized wide, then tall: bars beside or above and below the
# picture, which stays whole and keeps its aspect.
for shape in wide:900x500 tall:300x680; do
  name=${shape%%:*}
  size=${shape#*:}
  install_copy
  if ! start_game; then
    fail "$name: no window"
    continue
  fi
  # Moved to the corner first, so that the whole window is on the screen.
  xdo windowmove --sync "$main" 0 0
  xdo windowsize --sync "$main" "${size%x*}" "${size#*x}"
  for _ in $(seq 1 20); do
    geometry
    [ "${win_w}x${win_h}" = "$size" ] && break
    sleep 0.1
  done
  letterbox
  if [ "${win_w}x${win_h}" != "$size" ] || [ "$win_x" != 0 ]; then
    fail "$name: the window is ${win_w}x${win_h} at $win_x, not $size at 0"
  fi
  check_end_button "$name"
  keep "$name" "scaled-$name-$size"
  lit='r + g + b > 30'
  if [ "$name" = wide ]; then
    bar1="$((box_x - 1))x${win_h}+0+0"
    bar2="$((win_w - box_x - box_w - 1))x${win_h}+$((box_x + box_w + 1))+0"
  else
    bar1="${win_w}x$((box_y - 1))+0+0"
    bar2="${win_w}x$((win_h - box_y - box_h - 1))+0+$((box_y + box_h + 1))"
  fi
  inside="${box_w}x${box_h}+${box_x}+${box_y}"
  if [ "$(count "$name" "$bar1" "$lit")" -eq 0 ] &&
    [ "$(count "$name" "$bar2" "$lit")" -eq 0 ] &&
    [ "$(count "$name" "$inside" "$lit")" -ge $((box_w * box_h / 4)) ]; then
    pass "$name: picture ${box_w} x ${box_h} at ($box_x, $box_y) between black bars"
  else
    fail "$name: bars not black or picture missing ($bar1, $bar2, $inside)"
  fi
  click_end "$name"
done

[ "$failures" -eq 0 ]
