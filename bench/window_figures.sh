#!/usr/bin/env bash
# Figures of the real program on virtual displays (Xvfb):
#   - frame times, CPU share and first appearances in a real window
#     (build/bench/window_bench), on several screens side by side:
#       native      1280 x 1024, the window at 512 x 800
#       1366x768    a laptop screen, the window scaled down to fit
#       1024x700    a small screen, scaled down further
#       fullscreen  1920 x 1080, the window switched to fullscreen
#     taken in turns (one run of every screen, then the next round), so
#     that a busy moment of the machine falls on all of them alike;
#   - start-up: from starting the program to its first presented frame;
#   - peak memory (resident) of the program in the menu.
# Usage: bench/window_figures.sh [build folder] [rounds] [screen names...]
# (WINDOW_BENCH_ARGS=--helper passes options to every run.)
# Every run's output stays in $FIGURES_DIR (default: a fresh folder under
# /tmp, named at the end).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
shift $(($# > 2 ? 2 : $#))
screens=("$@")
[ ${#screens[@]} -gt 0 ] || screens=(native 1366x768 1024x700 fullscreen)
for tool in Xvfb xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "window_figures: $tool is missing" >&2; exit 1; }
done
if [[ " ${screens[*]} " == *" fullscreen "* ]] && ! command -v openbox >/dev/null; then
  echo "window_figures: openbox is missing: fullscreen left out" >&2
  kept=()
  for screen in "${screens[@]}"; do [ "$screen" = fullscreen ] || kept+=("$screen"); done
  screens=("${kept[@]}")
fi
out=${FIGURES_DIR:-$(mktemp -d /tmp/window-figures-XXXXXX)}
mkdir -p "$out"
xvfb=
wm=
work=$(mktemp -d)
trap '[ -n "$wm" ] && kill $wm 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy

# start_display <WxH> [wm]: a fresh Xvfb of that size on a free display;
# with "wm", openbox runs on it (fullscreen needs a window manager).
start_display() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  wm=
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  local display=$((200 + RANDOM % 300))
  while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 "${1}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:$display
  local up=
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && up=1 && break
    sleep 0.1
  done
  if [ -z "$up" ]; then
    echo "window_figures: Xvfb on $DISPLAY did not start" >&2
    return 1
  fi
  if [ "${2:-}" = wm ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    sleep 0.5
  fi
}

screen_size() {
  case $1 in
    native) echo 1280x1024 ;;
    fullscreen) echo 1920x1080 ;;
    *) echo "$1" ;;
  esac
}

for round in $(seq "$rounds"); do
  for screen in "${screens[@]}"; do
    args=()
    if [ "$screen" = fullscreen ]; then
      args=(--fullscreen)
      start_display "$(screen_size "$screen")" wm
    else
      start_display "$(screen_size "$screen")"
    fi
    read -r -a extra <<<"${WINDOW_BENCH_ARGS:-}"
    args+=("${extra[@]}")
    file="$out/$screen-$round.txt"
    {
      echo "screen $screen ($(screen_size "$screen")), round $round"
      echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
      timeout -s KILL 900 "$build/bench/window_bench" "${args[@]}"
      echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
    } >"$file" 2>&1 || echo "window_figures: $screen round $round failed" >&2
    echo "== $screen, round $round: $file"
  done
done

# The summary: per scene and screen the median over the rounds of the
# runs' medians and 99th percentiles, the spread of the runs' medians,
# and the ratio to the native window's figure.
echo
echo "== frames in a real window: median of $rounds rounds (spread of the medians)"
awk -v order="${screens[*]}" '
  function median(list,    n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
      if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function lo(list,    n, a, i, m) {
    n = split(list, a, " "); m = a[1]
    for (i = 2; i <= n; i++) if (a[i] + 0 < m + 0) m = a[i]
    return m
  }
  function hi(list,    n, a, i, m) {
    n = split(list, a, " "); m = a[1]
    for (i = 2; i <= n; i++) if (a[i] + 0 > m + 0) m = a[i]
    return m
  }
  FNR == 1 { screen = $2; table = 0; firsts = 0 }
  /^scene / { table = 1; next }
  /^first appearance/ { firsts = 1; next }
  firsts && NF == 0 { firsts = 0 }
  firsts && $1 != "ms" {
    name = $1; if ($2 !~ /^[0-9.-]+$/) name = $1 " " $2
    value = $(split(name, w, " ") + 1)
    key = "first " name
    fa[key, screen] = fa[key, screen] " " value
    if (!(key in seenFirst)) { seenFirst[key] = 1; firstOrder[++nf] = key }
  }
  table && /^(menu|typical battle|realistic worst|absolute worst) / {
    name = $1; i = 2
    if ($1 != "menu") { name = $1 " " $2; i = 3 }
    med[name, screen] = med[name, screen] " " $i
    p99[name, screen] = p99[name, screen] " " $(i + 1)
    cpu[name, screen] = cpu[name, screen] " " $(i + 2)
    if (!(name in seen)) { seen[name] = 1; names[++n] = name }
  }
  END {
    ns = split(order, scr, " ")
    printf "%-16s", "scene"
    for (s = 1; s <= ns; s++) printf " | %-34s", scr[s]
    printf "\n"
    for (k = 1; k <= n; k++) {
      name = names[k]
      base = median(med[name, "native"])
      printf "%-16s", name
      for (s = 1; s <= ns; s++) {
        m = median(med[name, scr[s]])
        ratio = base > 0 ? sprintf("%.2f", m / base) : "-"
        printf " | %5.2f (%5.2f-%5.2f) p99 %5.2f x%s", m, lo(med[name, scr[s]]),
          hi(med[name, scr[s]]), median(p99[name, scr[s]]), ratio
      }
      printf "\n"
    }
    base = median(cpu["menu", "native"])
    printf "%-16s", "CPU share, menu"
    for (s = 1; s <= ns; s++) {
      m = median(cpu["menu", scr[s]])
      ratio = base > 0 ? sprintf("%.2f", m / base) : "-"
      printf " | %5.1f %% (%4.1f-%4.1f) x%-16s", m, lo(cpu["menu", scr[s]]),
        hi(cpu["menu", scr[s]]), ratio
    }
    printf "\n\nfirst appearances (ms, median of the rounds; worst of them)\n"
    for (k = 1; k <= nf; k++) {
      key = firstOrder[k]
      printf "%-24s", substr(key, 7)
      for (s = 1; s <= ns; s++)
        printf " | %s %6.2f (worst %6.2f)", scr[s], median(fa[key, scr[s]]),
          hi(fa[key, scr[s]])
      printf "\n"
    }
  }' "$out"/*.txt
echo
echo "(every run: $out)"

echo
echo "== start-up to the first presented frame, 10 starts (1280 x 1024 screen)"
start_display 1280x1024
cp -r "$build/D" "$work/D"
cp "$build/vortanox" "$work/vortanox"
rm -f "$work/D/S"
# The window's remembered size and fullscreen stay out of the player's
# own folder.
export XDG_DATA_HOME="$work/data"
times=()
hwm=""
for run in $(seq 10); do
  start=$(date +%s%N)
  VORTANOX_REPORT_FIRST_FRAME=1 "$work/vortanox" 2>"$work/err" &
  pid=$!
  for _ in $(seq 100); do
    grep -q "first frame presented" "$work/err" 2>/dev/null && break
    sleep 0.05
  done
  first=$(sed -n 's/.*first frame presented at \([0-9]*\) ns.*/\1/p' "$work/err")
  [ -n "$first" ] && times+=($(((first - start) / 1000000)))
  if [ "$run" = 10 ]; then
    sleep 2 # a while in the menu
    hwm=$(awk '/VmHWM/ {print $2 " " $3}' "/proc/$pid/status")
  fi
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
echo "start-up ms (sorted): $(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')"
echo "start-up median: $(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') ms"
echo "peak memory in the menu: $hwm"
