#!/usr/bin/env bash
# The real program in a real window on a virtual X display, driven with
# xdotool as a player would: the window, the quit question with Cancel and
# with OK, the settings file written on the way out, and the start-up
# failures (a missing data file, no display).
# Usage: window_test.sh <build folder>
set -uo pipefail

build=$(cd "$1" && pwd)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

# The quit question is a second window titled like the game's.
answer_question() {
  local key=$1 main=$2 ids box
  ids=$(wait_windows 2) || return 1
  box=$(printf '%s\n' "$ids" | grep -v "^$main$" | head -n 1)
  xdotool windowfocus --sync "$box" && xdotool key "$key"
}

start_display 1024x1024

# 1. The window, Cancel, then OK.
install_copy
start_game
if [ -z "$main" ]; then
  fail "no window titled Vortanox appeared"
else
  geometry=$(xwininfo -id "$main")
  width=$(awk '/Width:/ {print $2}' <<<"$geometry")
  height=$(awk '/Height:/ {print $2}' <<<"$geometry")
  if [ "$width" = 512 ] && [ "$height" = 800 ]; then
    pass "window titled Vortanox, 512 x 800"
  else
    fail "window is ${width} x ${height}, expected 512 x 800"
  fi
  sleep 0.5
  xdotool windowfocus --sync "$main" && xdotool key Escape
  if answer_question Escape "$main"; then
    sleep 1
    if kill -0 "$game_pid" 2>/dev/null; then
      pass "Cancel keeps the game running"
    else
      fail "the game ended after Cancel"
    fi
  else
    fail "Escape did not bring the quit question"
  fi
  xdotool windowfocus --sync "$main" && xdotool key Escape
  answer_question Return "$main" || fail "second Escape did not ask"
  wait_exit
  if [ "$status" = 0 ]; then pass "OK ends with status 0"; else
    fail "exit status after OK: $status"
  fi
  expected=$(printf 'Spieler 1\r\nSpieler 2\r\n\001\000\000\000' | od -An -tx1)
  actual=$(od -An -tx1 "$work/game/D/S" 2>/dev/null)
  if [ "$actual" = "$expected" ]; then
    pass "D/S holds the 26 default bytes"
  else
    fail "D/S is not the default file: $actual"
  fi
fi

# 2. A missing data file is named, and nothing is written.
install_copy
rm "$work/game/D/as.png"
start_game
# The error box, beside the game's window, waits for the player.
if wait_windows 2 >/dev/null; then
  box=$(xwininfo -root -tree | awk '/"Vortanox"/ && !/512x800/ {print $1}' |
    head -n 1)
  xdotool windowfocus --sync "$box" && xdotool key Return
fi
wait_exit
if [ "$status" = 1 ] && grep -q 'D/as.png' "$work/stderr"; then
  pass "a missing D/as.png is named, status 1"
else
  fail "missing data file: status $status, stderr: $(cat "$work/stderr")"
fi
[ -e "$work/game/D/S" ] && fail "D/S was written although start-up failed"

# 3. No display at all.
install_copy
(cd /tmp && exec timeout -s KILL 20 env -u DISPLAY -u WAYLAND_DISPLAY \
  SDL_AUDIODRIVER=dummy "$work/game/vortanox" >"$work/stdout" 2>"$work/stderr")
status=$?
if [ "$status" = 1 ] && grep -q 'display' "$work/stderr"; then
  pass "no display: a message and status 1"
else
  fail "no display: status $status, stderr: $(cat "$work/stderr")"
fi

[ "$failures" -eq 0 ]
