#!/usr/bin/env bash
# Friends find the game: on a home network in miniature (network
# namespaces: a LAN with two machines behind a router that runs miniupnpd,
# and a machine on the internet side), with the game's own network code in
# tools/net_side.
#  1. UPnP on: the opened game shows the router's outer address within
#     3 s, the router maps its port, a player on the internet joins through
#     that address and a whole match is played; the mapping is renewed
#     while the game is open, gone once the game closed, and once the lease
#     of a killed game ran out.
#  2. NAT-PMP alone: the same.
#  3. Neither: within 5 s the game says no router answered and names the
#     port to open by hand.
#  4. The router's outer address is the provider's (100.64/10): it says so.
#  5. LAN: the other LAN machine lists the opened game within 2 s and a
#     click joins it; a closed game leaves the list within 5 s.
# Every address lives inside the test's namespaces; they and the daemons
# are removed on every way out. Without root no namespace can be made:
# that is a failure, not a skip.
# Usage: router_test.sh <build folder>
set -uo pipefail

build=$(cd "$1" && pwd)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=router_net.sh
source "$(dirname "$0")/router_net.sh"

pids=()
stop_sides() {
  local pid
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  pids=()
}
trap 'stop_sides; routernet_cleanup; cleanup' EXIT

if [ "$(id -u)" != 0 ]; then
  echo "FAIL: the test's network namespaces need root"
  exit 1
fi
side=("$build/tools/net_side" --data "$build/D")
port=24816
lease=10

# start_side <log> <machine> ARGS...: one side in the background, its pid
# in side_pid (it ends itself after four minutes at most).
start_side() {
  local log=$1 machine=$2
  shift 2
  # ip execs the side: $! is the side itself, to kill as a crash would.
  ip netns exec "$(routernet_ns "$machine")" "${side[@]}" --limit-s 240 "$@" \
    >"$work/$log" 2>&1 &
  side_pid=$!
  pids+=("$side_pid")
}

# await_line <log> <regex> <seconds>: until the log holds a matching line
# (printed then); 1 after the time.
await_line() {
  local i
  for i in $(seq 1 $(($3 * 10))); do
    if grep -E -m 1 "$2" "$work/$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# The number before the colon of a notice line: ms since the game opened.
ms_of() { sed -E 's/^[a-z]+ ([0-9]+).*/\1/' <<<"$1"; }

# await_mapping <present|gone> <seconds>
await_mapping() {
  local i found
  for i in $(seq 1 $(($2 * 10))); do
    found=$(routernet_udp_mappings | grep -c "^$port $routernet_host:$port$")
    if [ "$1" = present ] && [ "$found" -gt 0 ]; then return 0; fi
    if [ "$1" = gone ] && [ "$found" = 0 ]; then return 0; fi
    sleep 0.1
  done
  return 1
}

# mapped_match <way>: the whole way through a router that maps by <way>.
mapped_match() {
  local way=$1 line ms
  start_side host-$way.log host --host "$port" --router --lease "$lease"
  local host_pid=$side_pid
  if line=$(await_line host-$way.log "^router [0-9]+: Übers Internet: $routernet_outer " 5); then
    ms=$(ms_of "$line")
    echo "figure: $way: the address for the internet shown after $ms ms"
    if [ "$ms" -le 3000 ] && grep -q "($way)" <<<"$line"; then
      pass "$way: the waiting game shows $routernet_outer within 3 s"
    else
      fail "$way: $line"
    fi
  else
    fail "$way: no address for the internet: $(cat "$work/host-$way.log")"
  fi
  await_mapping present 3 || fail "$way: the router has no mapping of port $port"
  # Renewed while the game is open: still there after a whole lease.
  sleep $((lease + 2))
  if await_mapping present 1; then
    pass "$way: the mapping is renewed while the game waits"
  else
    fail "$way: the mapping lapsed with its first lease"
  fi

  start_side join-$way.log internet --join "$routernet_outer:$port" --seed 7
  local join_pid=$side_pid
  wait "$join_pid"
  local join_status=$?
  # A joiner that got nowhere leaves the host waiting: not for minutes.
  [ "$join_status" = 0 ] || kill -9 "$host_pid" 2>/dev/null
  wait "$host_pid"
  local host_status=$?
  if [ "$join_status" = 0 ] && [ "$host_status" = 0 ]; then
    pass "$way: a player on the internet joined through the router; a whole match played ($(grep '^end' "$work/join-$way.log"))"
  else
    fail "$way: the match: joiner $join_status ($(tail -n 2 "$work/join-$way.log")), host $host_status ($(tail -n 2 "$work/host-$way.log"))"
  fi
  if await_mapping gone 3; then
    pass "$way: the mapping is gone once the game closed"
  else
    fail "$way: the mapping outlived the game: $(routernet_udp_mappings)"
  fi

  # Killed: nothing removes the mapping but its lease.
  start_side host-$way-killed.log host --host "$port" --router --lease "$lease"
  await_line host-$way-killed.log "Übers Internet" 5 >/dev/null ||
    fail "$way: the second game got no mapping"
  await_mapping present 3 || fail "$way: no mapping for the second game"
  kill -9 "$side_pid"
  local killed
  killed=$(date +%s)
  if await_mapping gone $((lease + 30)); then
    echo "figure: $way: a killed game's mapping gone $(($(date +%s) - killed)) s after, with a lease of $lease s"
    pass "$way: a killed game's mapping ends with its lease"
  else
    fail "$way: a killed game's mapping is still there $((lease + 30)) s on"
  fi
}

# --- 1. and 2.
if ! routernet_make public; then
  fail "the test's network could not be made"
  exit 1
fi
if routernet_router_start yes no; then
  mapped_match UPnP
else
  fail "miniupnpd (UPnP) did not start"
fi
routernet_router_stop
if routernet_router_start no yes; then
  mapped_match NAT-PMP
else
  fail "miniupnpd (NAT-PMP) did not start"
fi
routernet_router_stop

# --- 3. Nobody answers.
start_side host-none.log host --host "$port" --router --wait-ms 6000
if line=$(await_line host-none.log "^router [0-9]+: (Kein Router hat geantwortet|Der Router antwortet nicht) \| .*UDP-Port $port " 8); then
  ms=$(ms_of "$line")
  echo "figure: no router: said after $ms ms"
  if [ "$ms" -le 5000 ]; then
    pass "no router: said within 5 s, with the port to open by hand"
  else
    fail "no router: said only after $ms ms"
  fi
else
  fail "no router: not said: $(cat "$work/host-none.log")"
fi
wait "$side_pid"

# --- 5. The LAN (the router plays no part). The join screen is up first;
# the game opens a moment later (its process start counted against it).
start_side lan-join.log lan2 --find-lan --click --seed 9
lan_join=$side_pid
looked=$(date +%s%3N)
sleep 1.5
opened=$(date +%s%3N)
start_side lan-host.log host --host "$port" --lan
lan_host=$side_pid
if line=$(await_line lan-join.log "^found [0-9]+ .* $routernet_host:$port$" 5); then
  ms=$(($(ms_of "$line") + looked - opened))
  echo "figure: LAN: listed $ms ms after the game was started"
  if [ "$ms" -le 2000 ]; then
    pass "LAN: the other machine lists the game within 2 s"
  else
    fail "LAN: listed only after $ms ms"
  fi
else
  fail "LAN: the game was not listed: $(cat "$work/lan-join.log")"
fi
# While that match is played, a third machine lists it to watch.
start_side lan-watchable.log lan2 --find-watch --limit-s 15
if line=$(await_line lan-watchable.log "^playing [0-9]+ .* $routernet_host:$port$" 16); then
  pass "LAN: the match being played is listed to watch"
else
  fail "LAN: the match being played was not listed to watch: $(cat "$work/lan-watchable.log")"
fi
wait "$side_pid"
wait "$lan_join"
join_status=$?
[ "$join_status" = 0 ] || kill -9 "$lan_host" 2>/dev/null
wait "$lan_host"
host_status=$?
if [ "$join_status" = 0 ] && [ "$host_status" = 0 ]; then
  pass "LAN: a click joined and a whole match was played"
else
  fail "LAN: joiner $join_status ($(tail -n 2 "$work/lan-join.log")), host $host_status"
fi
# Closed after 3 s: gone from the list within 5 s of that.
start_side lan-close-host.log host --host "$port" --lan --wait-ms 3000
start_side lan-watch.log lan2 --find-lan --limit-s 12
watch_pid=$side_pid
if line=$(await_line lan-watch.log "^gone [0-9]+ " 12); then
  ms=$(ms_of "$line")
  echo "figure: LAN: a game closed after about 3000 ms left the list at $ms ms"
  if [ "$ms" -le 8000 ]; then
    pass "LAN: a closed game leaves the list within 5 s"
  else
    fail "LAN: the closed game stayed listed until $ms ms"
  fi
else
  fail "LAN: the closed game never left the list: $(cat "$work/lan-watch.log")"
fi
kill -9 "$watch_pid" 2>/dev/null

# --- 4. The provider's NAT in front.
routernet_cleanup
if ! routernet_make provider; then
  fail "the provider's network could not be made"
elif ! routernet_router_start yes yes; then
  fail "miniupnpd (provider) did not start"
else
  start_side host-provider.log host --host "$port" --router --wait-ms 6000
  if line=$(await_line host-provider.log "^router [0-9]+: Der Router hat keine eigene Internetadresse \(100\.64\.0\.1\)" 8); then
    ms=$(ms_of "$line")
    echo "figure: provider's NAT: said after $ms ms"
    [ "$ms" -le 5000 ] && pass "provider's NAT: said within 5 s" ||
      fail "provider's NAT: said only after $ms ms"
  else
    fail "provider's NAT: not said: $(cat "$work/host-provider.log")"
  fi
  wait "$side_pid"
fi

[ "$failures" = 0 ] || exit 1
echo "all router and LAN checks passed"
