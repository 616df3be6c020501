#!/usr/bin/env bash
# The real program on a desktop as laptop players have it: a 1366 x 768
# screen, the openbox window manager and a tint2 panel along the bottom.
# The window with its title bar fits beside the panel, the quit question
# shows above the game (in the game's window without core fonts, in SDL's
# box with them), and a click on the window's close box asks it.
# Usage: desktop_test.sh <build folder>
# With GAMEPLAY_SHOTS=<folder> set, the screenshots are kept there.
set -uo pipefail

build=$(cd "$1" && pwd)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

wm_pid=
panel_pid=
stop_desktop() {
  [ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  panel_pid=
  wm_pid=
}
trap 'stop_desktop; cleanup' EXIT

# start_desktop <fonts>: the display, openbox and the panel, each with the
# configuration it ships with (in a home folder of the test's own).
start_desktop() {
  stop_desktop
  start_display 1366x768 "$1" || return 1
  start_wm || return 1
  HOME="$work/home" tint2 >/dev/null 2>&1 &
  panel_pid=$!
  # The panel is in place when the work area has shrunk.
  for _ in $(seq 1 50); do
    area=$(xprop -root _NET_WORKAREA 2>/dev/null | grep '=' |
      sed 's/.*= //; s/,//g')
    read -r area_x area_y area_w area_h _ <<<"$area"
    [[ "${area_h:-}" =~ ^[0-9]+$ ]] && [ "$area_h" -lt 768 ] && return 0
    sleep 0.1
  done
  return 1
}

for fonts in built-ins corefonts; do
  # Once more on a fresh display: on a busy machine a server has been seen
  # to refuse openbox just after it started.
  if ! start_desktop "$fonts" && ! start_desktop "$fonts"; then
    fail "$fonts: openbox and the panel did not start (work area: $(xprop -root _NET_WORKAREA 2>&1), openbox: $(cat "$work/openbox.log"), Xvfb: $(tail -n 3 "$work/xvfb.log" 2>&1))"
    continue
  fi
  install_copy
  start_game || { fail "$fonts: no window"; continue; }
  sleep 1  # the window is placed again once openbox has told its frame
  geometry=$(xwininfo -id "$main")
  x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
  y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
  w=$(awk '/Width:/ {print $2}' <<<"$geometry")
  h=$(awk '/Height:/ {print $2}' <<<"$geometry")
  read -r left right top bottom < <(xprop -id "$main" _NET_FRAME_EXTENTS |
    sed 's/.*= //; s/,//g')
  frame="frame $((x - left)),$((y - top)) to $((x + w + right)),$((y + h + bottom))"
  if [ "${top:-0}" -gt 0 ] && [ $((y - top)) -ge "$area_y" ] &&
    [ $((x - left)) -ge "$area_x" ] &&
    [ $((y + h + bottom)) -le $((area_y + area_h)) ] &&
    [ $((x + w + right)) -le $((area_x + area_w)) ]; then
    pass "$fonts: the window ${w} x ${h} with its title bar fits the work area ($frame)"
  else
    fail "$fonts: $frame, work area $area_x,$area_y ${area_w} x ${area_h}," \
      "title bar ${top:-none}"
  fi
  timeout -s KILL 10 import -window root "$work/window_$fonts.ppm"

  # Escape: the question, above the game.
  xdo windowfocus --sync "$main" && xdo key Escape
  if wait_question; then
    if [ "$question" = window ]; then
      timeout -s KILL 10 import -window root "$work/screen.ppm"
      if [ "$(count screen "${w}x${h}+${x}+${y}" "$question_bar")" -ge \
        $((w * h / 100)) ]; then
        pass "$fonts: Escape asks in the game's window, on screen"
      else
        fail "$fonts: the question is not visible on the screen"
      fi
      cp "$work/screen.ppm" "$work/question_$fonts.ppm"
      xdo key Escape
    else
      # openbox stacks a new window a moment after it is mapped.
      above=no
      for _ in $(seq 1 30); do
        stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
        above=$(for id in $stacking; do printf '%d\n' "$id"; done | awk \
          -v box="$((question))" -v game="$((main))" '
            $1 == box { b = NR } $1 == game { g = NR }
            END { print (b > g && g > 0) ? "yes" : "no" }')
        [ "$above" = yes ] && break
        sleep 0.1
      done
      if [ "$above" = yes ]; then
        pass "$fonts: Escape asks in SDL's box, stacked above the game"
      else
        fail "$fonts: SDL's box is not above the game (stacking: $stacking)"
      fi
      timeout -s KILL 10 import -window root "$work/question_$fonts.ppm"
      xdo windowfocus --sync "$question" && xdo key Escape
    fi
    sleep 0.5
    kill -0 "$game_pid" 2>/dev/null || fail "$fonts: Cancel ended the game"
  else
    fail "$fonts: Escape did not bring the quit question"
  fi

  # The close box at the right end of the title bar asks the same.
  xdo mousemove $((x + w + right - 10)) $((y - top / 2))
  sleep 0.2
  xdo click 1
  if answer_question Return; then
    wait_exit
    if [ "$status" = 0 ]; then
      pass "$fonts: the close box asks, OK ends with status 0"
    else
      fail "$fonts: exit status after the close box and OK: $status"
    fi
  else
    fail "$fonts: the close box did not bring the quit question"
  fi
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
  game_pid=
  keep_shots desktop
  rm -f "$work"/*.ppm
done

[ "$failures" -eq 0 ]
