#!/usr/bin/env bash
# Two real windows on one display play one network match over 127.0.0.1,
# and a third watches it: the host paints a fleet, the joiner's and the
# watcher's windows show the same planning screen pixel for pixel (but for
# the corner that says who watches), the joiner fights the battle (all
# windows show it, photographed at the same moment), all reach the same
# result screen, and Escape and OK on the host end the match everywhere:
# the joiner and the watcher are back in their menus, still running.
# Usage: network_test.sh <build folder>
# With NETWORK_SHOTS=<folder> set, the screenshots are kept there as PNG.
set -uo pipefail

# The games ask the local network for games and the router for a port: in
# a network namespace of their own (loopback alone) nothing they send
# leaves the machine. Without root, in a user namespace.
if [ -z "${VORTANOX_ISOLATED:-}" ]; then
  isolate=(unshare -n)
  [ "$(id -u)" = 0 ] || isolate=(unshare -rn)
  VORTANOX_ISOLATED=1 exec "${isolate[@]}" \
    bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

build=$(cd "$1" && pwd)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
need_imagemagick import convert compare

host_pid=
join_pid=
watch_pid=
cleanup_both() {
  [ -n "$host_pid" ] && kill -9 "$host_pid" 2>/dev/null
  [ -n "$join_pid" ] && kill -9 "$join_pid" 2>/dev/null
  [ -n "$watch_pid" ] && kill -9 "$watch_pid" 2>/dev/null
  cleanup
}
trap cleanup_both EXIT

# Side by side: the host's window at x 0, the joiner's at x 560, the
# watcher's at x 1120.
join_x=560
watch_x=1120
start_display 1650x850 || { fail "no display"; exit 1; }

# Each game its own copy, so each keeps its own settings file.
for side in host join watch; do
  mkdir -p "$work/$side"
  cp "$build/vortanox" "$work/$side/"
  cp -r "$build/D" "$work/$side/D"
  rm -f "$work/$side/D/S" "$work/$side/D/S.tmp"
done
port=$(python3 -c 'import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])')

launch() { # side, arguments...
  local side=$1
  shift
  (cd /tmp && exec timeout -s KILL 600 env SDL_AUDIODRIVER=dummy \
    XDG_DATA_HOME="$work/$side-data" "$work/$side/vortanox" "$@" \
    >"$work/$side.out" 2>"$work/$side.err") &
}
# The shown window of the game started as process $1 (its time limit,
# whose child the game is).
window_of() {
  local id game
  for _ in $(seq 1 100); do
    game=$(pgrep -P "$1" | head -n 1)
    for id in $(xdo search --pid "${game:-0}" 2>/dev/null); do
      if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}
# All windows at the same moment: one picture of the screen, cut in three.
shot_both() {
  timeout -s KILL 10 import -window root "$work/$1_screen.ppm" &&
    convert "$work/$1_screen.ppm" -crop 512x800+0+0 +repage "$work/$1_host.ppm" &&
    convert "$work/$1_screen.ppm" -crop "512x800+$join_x+0" +repage \
      "$work/$1_join.ppm" &&
    convert "$work/$1_screen.ppm" -crop "512x800+$watch_x+0" +repage \
      "$work/$1_watch.ppm"
}
differing() {
  compare -metric AE "$work/$1.ppm" "$work/$2.ppm" null: 2>&1
}
# The same below the corner marker ("Zuschauer: 1" for the players,
# "Zuschauen" for the watcher), which stands in the top 30 rows.
below_corner() {
  convert "$work/$1.ppm" -crop 512x770+0+30 +repage "$work/$1_low.ppm"
  convert "$work/$2.ppm" -crop 512x770+0+30 +repage "$work/$2_low.ppm"
  differing "$1_low" "$2_low"
}
is_planning() {
  [ "$(count "$1" 512x4+0+788 "$white")" -ge 1000 ] &&
    [ "$(count "$1" 1x700+32+20 "$grid")" -ge 500 ]
}
is_battle() {
  [ "$(count "$1" 512x4+0+788 "$white")" -lt 50 ] &&
    [ "$(count "$1" 1x700+32+20 "$grid")" -lt 50 ] &&
    [ "$(count "$1" 80x14+216+769 "$red")" -ge 50 ]
}
is_result() {
  [ "$(count "$1" 320x32+96+224 "$red")" -ge 300 ] &&
    [ "$(count "$1" 100x28+206+306 "$yellow")" -ge 60 ]
}
is_menu() {
  [ "$(count "$1" 330x3+91+223 "$pure_red")" -ge 250 ] &&
    [ "$(count "$1" 330x3+91+583 "$grey200")" -ge 250 ]
}

launch host --host "$port"
host_pid=$!
host_win=$(window_of "$host_pid") || { fail "the host showed no window"; exit 1; }
launch join --join "127.0.0.1:$port"
join_pid=$!
join_win=$(window_of "$join_pid") || { fail "the joiner showed no window"; exit 1; }
xdo windowmove --sync "$host_win" 0 0
xdo windowmove --sync "$join_win" "$join_x" 0
launch watch --watch "127.0.0.1:$port"
watch_pid=$!
watch_win=$(window_of "$watch_pid") || { fail "the watcher showed no window"; exit 1; }
xdo windowmove --sync "$watch_win" "$watch_x" 0

# The match starts on both: the host attacks, the planning screen shows.
found=
for _ in $(seq 1 50); do
  sleep 0.2
  shot_both start
  if is_planning start_host && is_planning start_join; then
    found=1
    break
  fi
done
[ -n "$found" ] && pass "both windows show the planning screen" ||
  fail "the match did not start on both (host: $(cat "$work/host.err"); joiner: $(cat "$work/join.err"))"

# The host paints one ship at the left edge and one beside it; the
# joiner's pointer rests away from everything.
xdo mousemove --window "$join_win" 10 10
main=$host_win
xdo windowfocus --sync "$host_win"
paint 16 400
paint 48 400
# The mouse leaves the grid, the sparks of the painting die away.
xdo mousemove --window "$host_win" 256 700
sleep 2
shot_both painted
if is_planning painted_join && [ "$(differing painted_host painted_join)" = 0 ]; then
  pass "the joiner's planning screen is the host's, pixel for pixel"
else
  fail "the planning screens differ in $(differing painted_host painted_join) pixels"
fi
if is_planning painted_watch && [ "$(below_corner painted_host painted_watch)" = 0 ]; then
  pass "the watcher's planning screen is the host's, pixel for pixel below the corner"
else
  fail "the watcher's planning screen differs in $(below_corner painted_host painted_watch) pixels"
fi
# The corners say who watches: the players' and the watcher's differ.
corner_diff=$(convert "$work/painted_host.ppm" -crop 120x30+0+0 +repage "$work/ch.ppm" &&
  convert "$work/painted_watch.ppm" -crop 120x30+0+0 +repage "$work/cw.ppm" &&
  differing ch cw)
if [ "$(count painted_watch 120x30+0+0 'r + g + b > 300')" -ge 20 ] &&
  [ "${corner_diff:-0}" -ge 20 ]; then
  pass "the corners say Zuschauer and Zuschauen"
else
  fail "the corner markers: $corner_diff differing pixels"
fi

click_at 496 784
sleep 1.5
# The joiner defends: a few shots straight up, then it lets the fleet land.
xdo mousemove --window "$join_win" 10 10
xdo windowfocus --sync "$join_win"
xdo keydown Left
sleep 0.3
xdo keyup Left
xdo keydown Up
sleep 0.8
shot_both battle
xdo keyup Up
if is_battle battle_host && is_battle battle_join && is_battle battle_watch; then
  pass "all three windows show the battle the joiner fights"
else
  fail "not a battle on both windows"
fi
# The same battle, at most a few frames apart: most pixels agree.
battle_diff=$(differing battle_host battle_join)
if [ "$battle_diff" -lt 20000 ]; then
  pass "the two battle pictures differ in $battle_diff of 409600 pixels"
else
  fail "the two battle pictures differ in $battle_diff pixels"
fi

found=
for _ in $(seq 1 150); do
  sleep 0.3
  shot_both result
  if is_result result_host && is_result result_join; then
    found=1
    break
  fi
done
if [ -n "$found" ]; then
  sleep 1
  shot_both result
  result_diff=$(differing result_host result_join)
  if [ "$result_diff" = 0 ]; then
    pass "both windows show the same result screen"
  else
    fail "the result screens differ in $result_diff pixels"
  fi
  watch_diff=$(below_corner result_host result_watch)
  if [ "$watch_diff" = 0 ]; then
    pass "the watcher shows the same result screen"
  else
    fail "the watcher's result screen differs in $watch_diff pixels"
  fi
else
  fail "no result screen on both windows"
fi

# Escape and OK on the host: it ends; the joiner is told and back in its
# menu.
xdo windowfocus --sync "$host_win" && xdo key Escape
sleep 0.8
xdo windowfocus --sync "$host_win" && xdo key Return
for _ in $(seq 1 50); do
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$host_pid" 2>/dev/null; then
  fail "Escape and OK did not end the host"
else
  wait "$host_pid"
  status=$?
  host_pid=
  [ "$status" = 0 ] && pass "the host ended with status 0" ||
    fail "the host ended with status $status"
fi
sleep 1.5
shot_both after
if kill -0 "$join_pid" 2>/dev/null && is_menu after_join; then
  pass "the joiner is back in its menu"
else
  fail "the joiner is not in its menu"
fi
grep -q "Verbindung beendet" "$work/join.err" &&
  pass "the joiner was told: Verbindung beendet" ||
  fail "the joiner's messages: $(cat "$work/join.err")"
# The watcher saw the last frames and is back in its menu.
for _ in $(seq 1 30); do
  shot_both after_watch
  is_menu after_watch_watch && break
  sleep 0.3
done
if kill -0 "$watch_pid" 2>/dev/null && is_menu after_watch_watch; then
  pass "the watcher is back in its menu"
else
  fail "the watcher is not in its menu ($(cat "$work/watch.err"))"
fi

if [ -n "${NETWORK_SHOTS:-}" ]; then
  mkdir -p "$NETWORK_SHOTS"
  for f in "$work"/*_host.ppm "$work"/*_join.ppm "$work"/*_watch.ppm \
    "$work"/*_screen.ppm; do
    [ -e "$f" ] && convert "$f" "$NETWORK_SHOTS/$(basename "$f" .ppm).png"
  done
fi

xdo windowfocus --sync "$join_win" && xdo key Escape
sleep 0.8
xdo windowfocus --sync "$join_win" && xdo key Return
sleep 1
kill -0 "$join_pid" 2>/dev/null && fail "the joiner did not end"

[ "$failures" = 0 ] || exit 1
echo "all network checks passed"
