# shellcheck shell=bash disable=SC2034
# (The sourcing script reads the addresses and names it sets.)
# A home network behind a router with UPnP IGD and NAT-PMP (miniupnpd), in
# network namespaces of its own, for the end-to-end scripts that check how
# the game opens its port. Needs root, iproute2, nftables, miniupnpd (with
# the nftables backend) and the build's tools/stun_responder.
#
#   host      192.0.2.10/24, eth0   \
#   lan2      192.0.2.20/24, eth0    }- bridge br-lan in the router
#   router    br-lan 192.0.2.1/24 (the LAN's default gateway; its ports
#             are lan-host and lan-lan2), wan: the outer address,
#             default route to the internet machine
#   internet  eth0: the outer network's other end, with the STUN server
#
#   outer     router's wan     internet's eth0
#   public    198.51.100.1/24  198.51.100.2/24   an address of its own
#   provider  100.64.0.1/24    100.64.0.2/24     behind the provider's NAT
#
# The internet machine has no route to the LAN: it reaches a LAN machine
# only through the router's outer address and a mapping. The router
# forwards and masquerades LAN -> outer, passes traffic between the two LAN
# machines (the bridge's traffic crosses its forward chain), and lets in
# only answers to the LAN's own traffic and what miniupnpd mapped. A
# mapping is reached from the outer side only (no hairpin from the LAN).
#
# Source it; set `work` first to the test's folder (lib.sh does), or a
# folder of its own is made and removed. It installs no trap: the sourcing
# script calls routernet_cleanup from its own EXIT trap, e.g.
#   trap 'routernet_cleanup; cleanup' EXIT
# The STUN server is $ROUTERNET_STUN if set, else $build/tools/stun_responder.
#
#   routernet_make public|provider      makes the namespaces (1 on failure)
#   routernet_in host|lan2|router|internet CMD...   runs CMD there
#   routernet_router_start yes|no yes|no            UPnP, NAT-PMP
#   routernet_router_stop
#   routernet_udp_mappings      "EXTPORT ADDRESS:PORT" per UDP mapping
#   routernet_cleanup           everything away; safe to call again
#
# After routernet_make: routernet_outer (the router's outer address),
# routernet_internet (the internet machine's), routernet_host,
# routernet_lan2, routernet_gateway, and routernet_ns_<name> for each
# namespace. Files (configuration, logs) are in $routernet_dir.

routernet_host=192.0.2.10
routernet_lan2=192.0.2.20
routernet_gateway=192.0.2.1
routernet_outer=
routernet_internet=
routernet_ns_host=
routernet_ns_lan2=
routernet_ns_router=
routernet_ns_internet=
routernet_dir=
routernet_own_work=
routernet_miniupnpd_pid=
routernet_stun_pid=
# The port the STUN server answers on (in the internet namespace).
routernet_stun_port=3478
# The nftables table in the router, holding its own chains and miniupnpd's.
routernet_table=routernet

# routernet_ns <name>: the namespace of that machine.
routernet_ns() {
  case ${1:-} in
    host) echo "$routernet_ns_host" ;;
    lan2) echo "$routernet_ns_lan2" ;;
    router) echo "$routernet_ns_router" ;;
    internet) echo "$routernet_ns_internet" ;;
    *) return 1 ;;
  esac
}

routernet_in() {
  local ns
  ns=$(routernet_ns "${1:-}")
  if [ -z "$ns" ]; then
    echo "routernet_in: no machine '${1:-}' (host, lan2, router, internet)" >&2
    return 1
  fi
  shift
  ip netns exec "$ns" "$@"
}

routernet_make() {
  local outer=${1:-} prefix r
  case $outer in
    public) prefix=198.51.100 ;;
    provider) prefix=100.64.0 ;;
    *)
      echo "routernet_make: the outer side is public or provider, not '$outer'" >&2
      return 1
      ;;
  esac
  if [ -n "$routernet_ns_router" ]; then
    echo "routernet_make: a network was made already" >&2
    return 1
  fi
  if [ -z "${work:-}" ]; then
    routernet_own_work=$(mktemp -d) || return 1
    routernet_dir=$routernet_own_work
  else
    routernet_dir=$work/router-net
  fi
  mkdir -p "$routernet_dir" || return 1
  routernet_outer=$prefix.1
  routernet_internet=$prefix.2
  routernet_ns_host=vx$$-host
  routernet_ns_lan2=vx$$-lan2
  routernet_ns_router=vx$$-router
  routernet_ns_internet=vx$$-internet
  # Each name is recorded before its namespace is made, so that a cleanup
  # after a failure removes what was made.
  for r in "$routernet_ns_router" "$routernet_ns_host" "$routernet_ns_lan2" \
    "$routernet_ns_internet"; do
    if ! ip netns add "$r" 2>"$routernet_dir/netns.err"; then
      echo "routernet_make: cannot make the network namespace $r" \
        "(root is needed): $(cat "$routernet_dir/netns.err")" >&2
      routernet_cleanup
      return 1
    fi
  done
  if ! routernet_wire "$prefix" >"$routernet_dir/make.log" 2>&1; then
    echo "routernet_make: cannot set up the network: $(tail -n 5 \
      "$routernet_dir/make.log")" >&2
    routernet_cleanup
    return 1
  fi
}

# The links, addresses, routes and the router's firewall; stops at the
# first failure.
routernet_wire() {
  local prefix=$1 r=$routernet_ns_router h=$routernet_ns_host
  local l=$routernet_ns_lan2 i=$routernet_ns_internet m
  for m in "$r" "$h" "$l" "$i"; do
    ip -n "$m" link set lo up || return 1
  done
  ip -n "$r" link add br-lan type bridge &&
    ip -n "$r" link add lan-host type veth peer name eth0 netns "$h" &&
    ip -n "$r" link add lan-lan2 type veth peer name eth0 netns "$l" &&
    ip -n "$r" link add wan type veth peer name eth0 netns "$i" &&
    ip -n "$r" link set lan-host master br-lan &&
    ip -n "$r" link set lan-lan2 master br-lan &&
    ip -n "$r" addr add "$routernet_gateway/24" dev br-lan &&
    ip -n "$r" addr add "$prefix.1/24" dev wan || return 1
  for m in br-lan lan-host lan-lan2 wan; do
    ip -n "$r" link set "$m" up || return 1
  done
  ip -n "$r" route add default via "$prefix.2" dev wan &&
    ip -n "$h" addr add "$routernet_host/24" dev eth0 &&
    ip -n "$l" addr add "$routernet_lan2/24" dev eth0 &&
    ip -n "$i" addr add "$prefix.2/24" dev eth0 &&
    ip -n "$i" link set eth0 up || return 1
  for m in "$h" "$l"; do
    ip -n "$m" link set eth0 up &&
      ip -n "$m" route add default via "$routernet_gateway" dev eth0 ||
      return 1
  done
  ip netns exec "$r" sysctl -qw net.ipv4.ip_forward=1 || return 1
  # With br_netfilter loaded, the packets between the two LAN machines
  # cross the router's forward chain, which accepts them below.
  if [ -e /proc/sys/net/bridge/bridge-nf-call-iptables ]; then
    ip netns exec "$r" sysctl -qw net.bridge.bridge-nf-call-iptables=1 ||
      return 1
  fi
  # miniupnpd adds its rules to the chains named miniupnpd,
  # prerouting_miniupnpd and postrouting_miniupnpd of this table.
  ip netns exec "$r" nft -f - <<EOF
table inet $routernet_table {
  chain forward {
    type filter hook forward priority 0; policy drop;
    iifname "br-lan" oifname "br-lan" accept
    ct state established,related accept
    iifname "br-lan" oifname "wan" accept
    jump miniupnpd
  }
  chain miniupnpd {
  }
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    jump prerouting_miniupnpd
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    jump postrouting_miniupnpd
    oifname "wan" ip saddr 192.0.2.0/24 masquerade
  }
  chain prerouting_miniupnpd {
  }
  chain postrouting_miniupnpd {
  }
}
EOF
}

# routernet_udp_bound <machine> <port>: whether a UDP socket is bound to
# the port there.
routernet_udp_bound() {
  [ -n "$(routernet_in "$1" ss -Hlun "sport = :$2" 2>/dev/null)" ]
}

routernet_router_start() {
  local upnp=${1:-} natpmp=${2:-} stun conf log i
  case "$upnp $natpmp" in
    "yes yes" | "yes no" | "no yes" | "no no") ;;
    *)
      echo "routernet_router_start: yes|no yes|no, not '$upnp $natpmp'" >&2
      return 1
      ;;
  esac
  if [ -z "$routernet_ns_router" ]; then
    echo "routernet_router_start: no network (routernet_make first)" >&2
    return 1
  fi
  routernet_router_stop
  # Neither: no miniupnpd, nothing answers.
  [ "$upnp $natpmp" != "no no" ] || return 0
  stun=${ROUTERNET_STUN:-${build:-}/tools/stun_responder}
  if [ ! -x "$stun" ]; then
    echo "routernet_router_start: no STUN server at '$stun'" \
      "(set build or ROUTERNET_STUN)" >&2
    return 1
  fi
  if ! command -v miniupnpd >/dev/null; then
    echo "routernet_router_start: miniupnpd is not installed" >&2
    return 1
  fi
  # Started directly (not through a function) so that $! is the process.
  ip netns exec "$routernet_ns_internet" "$stun" "$routernet_internet" \
    "$routernet_stun_port" >"$routernet_dir/stun.log" 2>&1 &
  routernet_stun_pid=$!
  # Bound before miniupnpd asks (it would ask again only 3 s later).
  for i in $(seq 1 50); do
    routernet_udp_bound internet "$routernet_stun_port" && break
    if ! kill -0 "$routernet_stun_pid" 2>/dev/null || [ "$i" = 50 ]; then
      echo "routernet_router_start: the STUN server did not start:" \
        "$(cat "$routernet_dir/stun.log")" >&2
      routernet_router_stop
      return 1
    fi
    sleep 0.1
  done

  conf=$routernet_dir/miniupnpd.conf
  log=$routernet_dir/miniupnpd.log
  # The outer addresses here are ones miniupnpd takes for private: it maps
  # nothing and reports no external address unless STUN tells it its
  # address and that nothing filters in front of it.
  cat >"$conf" <<EOF
ext_ifname=wan
listening_ip=br-lan
ipv6_disable=yes
enable_upnp=$upnp
enable_natpmp=$natpmp
secure_mode=yes
system_uptime=no
uuid=3f6c6a2e-5b1d-4c1e-9a57-7e0d1c2b3a40
friendly_name=Test router
http_port=0
notify_interval=60
ext_perform_stun=yes
ext_stun_host=$routernet_internet
ext_stun_port=$routernet_stun_port
upnp_table_name=$routernet_table
upnp_nat_table_name=$routernet_table
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 192.0.2.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
EOF
  ip netns exec "$routernet_ns_router" miniupnpd -d -f "$conf" \
    -P "$routernet_dir/miniupnpd.pid" >"$log" 2>&1 &
  routernet_miniupnpd_pid=$!

  # Ready once it listens where asked and its STUN check enabled mapping.
  for i in $(seq 1 150); do
    if ! kill -0 "$routernet_miniupnpd_pid" 2>/dev/null; then
      echo "routernet_router_start: miniupnpd ended: $(tail -n 5 "$log")" >&2
      routernet_router_stop
      return 1
    fi
    # The STUN check failed or found filtering in front: no mapping works.
    if grep -qE 'Port forwarding is now disabled|STUN failed' "$log"; then
      echo "routernet_router_start: miniupnpd refuses mappings:" \
        "$(grep -E 'STUN|forwarding' "$log" | tail -n 3)" >&2
      routernet_router_stop
      return 1
    fi
    if grep -q 'Port forwarding is now enabled' "$log" &&
      { [ "$upnp" = no ] || { grep -q 'HTTP listening on port' "$log" &&
        routernet_udp_bound router 1900; }; } &&
      { [ "$natpmp" = no ] || routernet_udp_bound router 5351; }; then
      return 0
    fi
    [ "$i" = 150 ] || sleep 0.1
  done
  echo "routernet_router_start: miniupnpd not ready after 15 s:" \
    "$(tail -n 5 "$log")" >&2
  routernet_router_stop
  return 1
}

# routernet_stop_pid <pid>: ends a process started here (TERM, after 3 s
# KILL) and waits for it.
routernet_stop_pid() {
  local pid=$1 i
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null
  for i in $(seq 1 30); do
    kill -0 "$pid" 2>/dev/null || break
    [ "$i" = 30 ] || sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

routernet_router_stop() {
  local chain
  routernet_stop_pid "$routernet_miniupnpd_pid"
  routernet_miniupnpd_pid=
  routernet_stop_pid "$routernet_stun_pid"
  routernet_stun_pid=
  # Mappings a stopped router left behind are gone with it.
  if [ -n "$routernet_ns_router" ] &&
    [ -e "/run/netns/$routernet_ns_router" ]; then
    for chain in miniupnpd prerouting_miniupnpd postrouting_miniupnpd; do
      routernet_in router nft flush chain inet "$routernet_table" "$chain" \
        2>/dev/null
    done
  fi
  return 0
}

# The UDP mappings in the router's rules now, from miniupnpd's DNAT rules;
# nft shows them (the protocol as a raw match on the IPv4 header) as
#   iif "wan" @nh,72,8 0x11 th dport 24816 dnat ip to 192.0.2.10:24816
routernet_udp_mappings() {
  [ -n "$routernet_ns_router" ] || return 1
  routernet_in router nft list chain inet "$routernet_table" \
    prerouting_miniupnpd | awk '
      / dnat / {
        udp = / @nh,72,8 (0x11|17) / || / udp dport / ||
          / (ip protocol|meta l4proto) (udp|17) /
        port = ""; to = ""
        for (i = 1; i < NF; i++) {
          if ($i == "dport") port = $(i + 1)
          if ($i == "to") to = $(i + 1)
        }
        if (udp && port != "" && to != "") print port, to
      }'
}

routernet_cleanup() {
  local ns pid
  routernet_router_stop
  for ns in "$routernet_ns_host" "$routernet_ns_lan2" "$routernet_ns_router" \
    "$routernet_ns_internet"; do
    if [ -z "$ns" ] || [ ! -e "/run/netns/$ns" ]; then continue; fi
    # Whatever the test still runs in the namespace ends with it.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill -9 "$pid" 2>/dev/null
    done
    ip netns del "$ns" 2>/dev/null ||
      echo "routernet_cleanup: cannot remove the namespace $ns" >&2
  done
  routernet_ns_host=
  routernet_ns_lan2=
  routernet_ns_router=
  routernet_ns_internet=
  if [ -n "$routernet_own_work" ]; then
    rm -rf "$routernet_own_work"
    routernet_own_work=
  fi
  return 0
}
