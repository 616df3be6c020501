#!/usr/bin/env bash
# A host name whose look-up takes long: the game runs in a network
# namespace of its own whose name server (192.0.2.53) lies behind an
# interface that swallows every packet, so the question is never answered.
# `--join spiel.example` shows the window at once with the search and
# "Abbrechen", the game asks its quit question meanwhile as ever, and
# "Abbrechen" leads back to the menu at once; ENDE still ends the game.
# Needs root for the namespace; skipped (status 77) where none can be made.
# The namespace and its /etc/netns entry are removed on every way out.
# Usage: lookup_test.sh <build folder>
# With LOOKUP_SHOTS=<folder> set, the screenshots are kept there as PNG.
set -uo pipefail

build=$(cd "$1" && pwd)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
need_imagemagick import convert

ns=vortanox-lookup-$$
ns_made=
cleanup_lookup() {
  # The game itself, a child of its time limit.
  if [ -n "$game_pid" ]; then
    kill -9 $(pgrep -P "$game_pid") "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
  fi
  game_pid=
  [ -n "$ns_made" ] && ip netns del "$ns" 2>/dev/null
  rm -rf "/etc/netns/$ns"
  cleanup
}
trap cleanup_lookup EXIT

if [ "$(id -u)" != 0 ] || ! ip netns add "$ns" 2>/dev/null; then
  echo "SKIP: no network namespace can be made here (it needs root)"
  exit 77
fi
ns_made=1
ip -n "$ns" link set lo up
# Packets to the name server go into an interface that never answers: a
# dummy one where the kernel has it, else a tun device nobody reads.
if ! ip -n "$ns" link add sink type dummy 2>/dev/null; then
  ip netns exec "$ns" ip tuntap add dev sink mode tun ||
    { fail "no interface to swallow the name server's packets"; exit 1; }
fi
if ! ip -n "$ns" addr add 192.0.2.1/24 dev sink ||
  ! ip -n "$ns" link set sink up; then
  fail "the namespace's interface could not be set up"
  exit 1
fi
mkdir -p "/etc/netns/$ns"
# One try of 30 seconds: the search outlasts the test.
printf 'nameserver 192.0.2.53\noptions timeout:30 attempts:1\n' \
  >"/etc/netns/$ns/resolv.conf"

# The search as drawn: its yellow line under the title and the grey frame
# of "Abbrechen", and not the address field of the screen after a failed
# search.
is_search() {
  [ "$(count "$1" 512x28+0+162 "$yellow")" -ge 150 ] &&
    [ "$(count "$1" 330x1+91+543 "$grey200")" -ge 250 ] &&
    [ "$(count "$1" 400x1+56+312 "$pure_yellow")" -lt 50 ]
}
is_menu() {
  [ "$(count "$1" 330x3+91+223 "$pure_red")" -ge 250 ] &&
    [ "$(count "$1" 330x3+91+583 "$grey200")" -ge 250 ]
}
# Takes screenshots until `check` holds for one, at most `tries` times a
# tenth of a second apart.
await() { # check, shot name, tries
  for _ in $(seq 1 "$3"); do
    shot "$2" && "$1" "$2" && return 0
    sleep 0.1
  done
  return 1
}
# The whole display, as a player sees it.
shot_root() {
  timeout -s KILL 10 import -window root "$work/$1.ppm"
}

start_display 1024x1024 || { fail "no display"; exit 1; }
install_copy
# The X server's socket in /tmp/.X11-unix is reached from the namespace
# (its abstract socket is not): waited for before the game starts.
for _ in $(seq 1 50); do
  ip netns exec "$ns" xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
(cd /tmp && exec ip netns exec "$ns" timeout -s KILL 600 env \
  SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user-data" \
  "$work/game/vortanox" --join spiel.example >"$work/stdout" 2>"$work/stderr") &
game_pid=$!
if ! focus_main; then
  fail "the game showed no window: $(cat "$work/stderr")"
  exit 1
fi

if await is_search searching 50; then
  pass "the window shows the search for spiel.example at once"
else
  fail "no search shown (messages: $(cat "$work/stderr"))"
fi
sleep 2
shot_root searching_root
if shot still && is_search still; then
  pass "two seconds on, it still searches and draws every frame"
else
  fail "the search did not last: the name server answered after all?"
fi

# The quit question, drawn in the window (this server has no core fonts),
# and Cancel: the search is shown again.
xdo windowfocus --sync "$main" && xdo key Escape
if ! wait_question || [ "$question" != window ]; then
  fail "Escape did not bring the quit question into the window"
else
  shot_root question_root
  xdo windowfocus --sync "$main" && xdo key Escape
  if await is_search after_question 30; then
    pass "the quit question came and went while it searched"
  else
    fail "after Cancel the search is not shown"
  fi
fi

# "Abbrechen": the menu within a second, the look-up left to itself.
click_at 256 559
if await is_menu menu 10; then
  pass "Abbrechen leads back to the menu at once"
else
  fail "Abbrechen did not lead back to the menu"
fi
shot_root menu_root
kill -0 "$game_pid" 2>/dev/null || fail "the game ended"

if [ -n "${LOOKUP_SHOTS:-}" ]; then
  mkdir -p "$LOOKUP_SHOTS"
  for f in "$work"/*.ppm; do
    [ -e "$f" ] && convert "$f" "$LOOKUP_SHOTS/$(basename "$f" .ppm).png"
  done
fi

click_ende
wait_exit
if [ "$status" = 0 ]; then
  pass "ENDE ends the game"
else
  fail "ENDE: exit status $status"
fi

[ "$failures" = 0 ] || exit 1
echo "all look-up checks passed"
