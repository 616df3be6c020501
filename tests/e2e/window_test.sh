#!/usr/bin/env bash
# The real program in a real window on a virtual X display, driven with
# xdotool as a player would: the window, the quit question with Cancel and
# with OK (in the game's window and in SDL's box), the settings file
# written on the way out and on SIGTERM, SIGHUP and SIGINT, a read-only
# data folder, and the start-up failures (a missing data file, no
# display).
# Usage: window_test.sh <build folder>
set -uo pipefail

build=$(cd "$1" && pwd)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

default_settings='Spieler 1\r\nSpieler 2\r\n\001\000\000\000'

# 1. The window, Cancel, then OK: on a server without core fonts the game
#    asks in its own window; with them, in SDL's own box.
for fonts in built-ins corefonts; do
  if [ "$fonts" = corefonts ] && [ ! -e /usr/share/fonts/X11/misc/6x13.pcf.gz ]; then
    fail "the X core fonts are missing (package xfonts-base, which" \
      "tools/bootstrap.sh installs): SDL's own box cannot be tested"
    continue
  fi
  start_display 1024x1024 "$fonts" || { fail "$fonts: no display"; continue; }
  install_copy
  start_game
  if [ -z "$main" ]; then
    fail "$fonts: no window titled Vortanox appeared"
    continue
  fi
  geometry=$(xwininfo -id "$main")
  width=$(awk '/Width:/ {print $2}' <<<"$geometry")
  height=$(awk '/Height:/ {print $2}' <<<"$geometry")
  if [ "$width" = 512 ] && [ "$height" = 800 ]; then
    pass "$fonts: window titled Vortanox, 512 x 800"
  else
    fail "$fonts: window is ${width} x ${height}, expected 512 x 800"
  fi
  sleep 0.5
  expected=window
  [ "$fonts" = corefonts ] && expected="SDL's box"
  xdo windowfocus --sync "$main" && xdo key Escape
  if wait_question; then
    shown=$question
    [ "$shown" = window ] || shown="SDL's box"
    if [ "$shown" = "$expected" ]; then
      pass "$fonts: Escape asks in $shown"
    else
      fail "$fonts: Escape asked in $shown, expected $expected"
    fi
    if [ "$question" = window ]; then
      cp "$work/question.ppm" "$work/question_$fonts.ppm"
      xdo key Escape
    else
      xdo windowfocus --sync "$question" && xdo key Escape
    fi
    sleep 1
    if ! kill -0 "$game_pid" 2>/dev/null; then
      fail "$fonts: the game ended after Cancel"
    elif shot after_cancel && [ "$(count after_cancel 512x800+0+0 \
      "$question_bar")" -lt 100 ]; then
      pass "$fonts: Cancel keeps the game running, the question gone"
    else
      fail "$fonts: the question is still shown after Cancel"
    fi
  else
    fail "$fonts: Escape did not bring the quit question"
  fi
  xdo windowfocus --sync "$main" && xdo key Escape
  answer_question Return || fail "$fonts: second Escape did not ask"
  wait_exit
  if [ "$status" = 0 ]; then pass "$fonts: OK ends with status 0"; else
    fail "$fonts: exit status after OK: $status"
  fi
  if bytes_are "$work/game/D/S" "$default_settings"; then
    pass "$fonts: D/S holds the 26 default bytes"
  else
    fail "$fonts: D/S is not the default file: $actual"
  fi
  if [ -n "${GAMEPLAY_SHOTS:-}" ] && [ -e "$work/question_$fonts.ppm" ]; then
    mkdir -p "$GAMEPLAY_SHOTS"
    convert "$work/question_$fonts.ppm" "$GAMEPLAY_SHOTS/question.png"
  fi
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
  game_pid=
done

start_display 1024x1024 || { fail "no display"; exit 1; }

# 1a. A logout or kill ends the game as ENDE does: a name typed in the
#     menu is in D/S afterwards. The same for a closed terminal (SIGHUP)
#     and Ctrl+C (SIGINT).
for signal in TERM HUP INT; do
  install_copy
  settle=0.5
  start_game || { fail "SIG$signal: no window"; continue; }
  xdo mousemove --window "$main" 256 359 && sleep 0.2 && xdo click 1
  sleep 0.4
  xdo key BackSpace && sleep 0.2 && xdo type --delay 60 "Rot"
  sleep 0.2
  xdo key Return && sleep 0.4
  kill "-$signal" "$game_pid"
  wait_exit
  if bytes_are "$work/game/D/S" 'Rot\r\nSpieler 2\r\n\001\000\000\000' &&
    [ "$status" = 0 ]; then
    pass "SIG$signal: status 0, the new name in D/S"
  else
    fail "SIG$signal: status $status, D/S: $actual"
  fi
  settle=0
done

# 1b. A read-only data folder whose D/S holds "Rot" and "Blau": the first
#     start takes those names (ENDE then saves them in the per-user file),
#     and nothing is written into the data folder. Root may write into any
#     folder, so as root the game runs as an unprivileged user.
install_copy
printf 'Rot\r\nBlau\r\n\001\000\000\000' >"$work/game/D/S"
mkdir -p "$work/home"
run_as=()
if [ "$(id -u)" = 0 ]; then
  if id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
    chown nobody "$work/home"
    chmod 755 "$work" "$work/game"
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
fi
chmod a-w "$work/game/D"
if [ "$(id -u)" = 0 ] && [ ${#run_as[@]} = 0 ]; then
  echo "skipped: the read-only data folder needs setpriv and the user nobody"
else
  (cd /tmp && exec timeout -s KILL 600 "${run_as[@]}" env SDL_AUDIODRIVER=dummy \
    HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
    "$work/game/vortanox" >"$work/stdout" 2>"$work/stderr") &
  game_pid=$!
  main=$(wait_windows 1 | head -n 1)
  sleep 0.5
  click_ende
  wait_exit
  if bytes_are "$work/home/data/Vortanox/S" 'Rot\r\nBlau\r\n\001\000\000\000' &&
    [ "$status" = 0 ]; then
    pass "read-only data folder: Rot and Blau came along to the user's file"
  else
    fail "read-only data folder: status $status, user file: $actual," \
      "stderr: $(cat "$work/stderr")"
  fi
fi
chmod u+w "$work/game/D"

# 2. A missing data file is named, and nothing is written.
install_copy
rm "$work/game/D/as.png"
start_game
# Where it can be shown (core fonts), an error box waits for the player;
# without core fonts the message goes to standard error alone.
for _ in $(seq 1 30); do
  kill -0 "$game_pid" 2>/dev/null || break
  box=$(xwininfo -root -tree | awk '/"Vortanox"/ && !/512x800/ {print $1}' |
    head -n 1)
  if [ -n "$box" ]; then
    xdo windowfocus --sync "$box" && xdo key Return
    break
  fi
  sleep 0.1
done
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
