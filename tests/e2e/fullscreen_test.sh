#!/usr/bin/env bash
# The real program on a 1920 x 1080 screen with a window manager: F11 turns
# the window into the desktop's fullscreen with the picture letterboxed
# into it (the mouse still hits the buttons), the quit question shows there
# too, the choice is remembered for the next start, Alt+Enter goes back to
# the window at its size, and a damaged file of the window's state means
# the defaults.
# Usage: fullscreen_test.sh <build folder>
# With GAMEPLAY_SHOTS=<folder> set, the screenshots are kept there.
set -uo pipefail

build=$(cd "$1" && pwd)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
settle=0.7
state_file="$work/user-data/Vortanox/window"

trap '[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; cleanup' EXIT

# Sets win_w, win_h from the game's window.
geometry() {
  local info
  info=$(xwininfo -id "$main")
  win_w=$(awk '/Width:/ {print $2}' <<<"$info")
  win_h=$(awk '/Height:/ {print $2}' <<<"$info")
}

# wait_size <WxH>: until the window has that size (the window manager
# takes a moment, on a busy machine seconds).
wait_size() {
  for _ in $(seq 1 100); do
    geometry
    [ "${win_w}x${win_h}" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# The window pixel of a game pixel in the 1920 x 1080 letterbox: the
# picture is 691 x 1080 at x 614, 1.35 window pixels per game pixel.
to_screen() {
  awk -v x="$1" -v y="$2" 'BEGIN { print int(614 + (x + 0.5) * 1.35), int((y + 0.5) * 1.35) }'
}

quit_with_end() {
  local x y
  read -r x y < <(to_screen 256 600)
  xdo mousemove --window "$main" "$x" "$y" && sleep 0.3 && xdo click 1
  wait_exit
}

start_display 1920x1080 || { fail "no display"; exit 1; }
start_wm || { fail "no window manager"; exit 1; }

# 1. F11: fullscreen, letterboxed, the mouse still on the buttons.
install_copy
if ! start_game; then
  fail "no window titled Vortanox appeared"
  exit 1
fi
wait_size 512x800 || fail "the window opened at ${win_w}x${win_h}, not 512x800"
# The key goes to the focused window: under a window manager the focus may
# come a moment after the window shows.
xdo windowfocus --sync "$main"
xdo key F11
if wait_size 1920x1080; then
  pass "F11: the window fills the 1920 x 1080 screen"
else
  fail "F11: the window is ${win_w}x${win_h} (openbox $(kill -0 "$wm_pid" 2>/dev/null && echo running || echo ended): $(tail -n 3 "$work/openbox.log"))"
fi
sleep 0.5
timeout -s KILL 10 import -window root "$work/fullscreen.ppm"
# The 1-pixel grey line, filtered into its neighbours by the scaling
# (fainter the smaller the scale): grey and lighter than the dark blue
# background, unlike the orange planet.
grey='r + g + b > 150 && r - b < 40 && b - r < 40 && g - b < 40 && b - g < 40'
lit='r + g + b > 30'
read -r x top < <(to_screen 256 584)
read -r _ bottom < <(to_screen 256 615)
edges="$(count fullscreen "1x5+$x+$((top - 2))" "$grey") $(count fullscreen "1x5+$x+$((bottom - 2))" "$grey")"
bars="$(count fullscreen "613x1080+0+0" "$lit") $(count fullscreen "612x1080+1308+0" "$lit")"
inside=$(count fullscreen "691x1080+614+0" "$lit")
if [ "$edges" != "0 0" ] && [[ ! "$edges" =~ (^0 | 0$) ]] &&
  [ "$bars" = "0 0" ] && [ "$inside" -ge $((691 * 1080 / 4)) ]; then
  pass "fullscreen: the picture 691 x 1080 between black bars, ENDE where the scale puts it"
else
  fail "fullscreen: ENDE's edges $edges, lit pixels on the bars $bars, in the picture $inside"
fi

# The quit question shows in fullscreen (here in the game's own window:
# the server has no core fonts for SDL's box); Cancel goes on.
xdo key Escape
shown=0
for _ in $(seq 1 20); do
  sleep 0.2
  timeout -s KILL 10 import -window root "$work/fullscreen_question.ppm"
  shown=$(count fullscreen_question "691x1080+614+0" "$question_bar")
  [ "$shown" -ge 2000 ] && break
done
if [ "$shown" -ge 2000 ]; then
  pass "the quit question shows over the fullscreen picture"
else
  fail "the quit question is not on the fullscreen screen ($shown pixels)"
fi
xdo key Escape
sleep 0.5
kill -0 "$game_pid" 2>/dev/null || fail "Cancel ended the game"

quit_with_end
if [ "$status" = 0 ] && grep -qx 'fullscreen 1' "$state_file" 2>/dev/null; then
  pass "a click on ENDE in fullscreen ends with status 0; fullscreen is remembered"
else
  fail "ENDE in fullscreen: status $status, state: $(cat "$state_file" 2>&1)"
fi

# 2. The next start opens fullscreen; Alt+Enter goes back to the window.
install_copy
start_game || fail "no window at the second start"
if wait_size 1920x1080; then
  pass "the next start opens fullscreen"
else
  fail "the next start opened at ${win_w}x${win_h}"
fi
xdo key alt+Return
if wait_size 512x800; then
  pass "Alt+Enter: back to the window at 512 x 800"
else
  fail "Alt+Enter: the window is ${win_w}x${win_h}"
fi
sleep 0.3
# Windowed at 512 x 800 again: ENDE at its own place.
xdo mousemove --window "$main" 256 600 && sleep 0.3 && xdo click 1
wait_exit
if [ "$status" = 0 ] && grep -qx 'fullscreen 0' "$state_file"; then
  pass "back in the window: remembered for the next start"
else
  fail "after Alt+Enter: status $status, state: $(cat "$state_file" 2>&1)"
fi

# 3. A damaged file: the defaults (a window at the usual size), silently.
printf 'vortanox window 1\nfullscreen 1\nsize 99 x\n' >"$state_file"
install_copy
start_game || fail "no window with a damaged state file"
if wait_size 512x800 && [ ! -s "$work/stderr" ]; then
  pass "a damaged state file: the window at its usual size, nothing said"
else
  fail "damaged state file: ${win_w}x${win_h}, stderr: $(cat "$work/stderr")"
fi
xdo mousemove --window "$main" 256 600 && sleep 0.3 && xdo click 1
wait_exit
[ "$status" = 0 ] || fail "ENDE with a damaged state file: status $status"

keep_shots fullscreen
[ "$failures" -eq 0 ]
