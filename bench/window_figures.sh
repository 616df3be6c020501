#!/usr/bin/env bash
# Figures of the real program on a virtual display (Xvfb):
#   - frame times and CPU share in a real window (build/bench/window_bench);
#   - start-up: from starting the program to its first presented frame;
#   - peak memory (resident) of the program in the menu, and of the window
#     benchmark after its busiest battle.
# Usage: bench/window_figures.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
for tool in Xvfb; do
  command -v "$tool" >/dev/null || { echo "window_figures: $tool is missing" >&2; exit 1; }
done
display=:$((200 + RANDOM % 300))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display SDL_AUDIODRIVER=dummy
for _ in $(seq 50); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done

echo "== frames in a real window (window_bench)"
timeout -s KILL 600 "$build/bench/window_bench"
echo

echo "== start-up to the first presented frame, 10 starts"
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$build/D" "$work/D"
cp "$build/vortanox" "$work/vortanox"
rm -f "$work/D/S"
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
  [ -n "$first" ] && times+=($(( (first - start) / 1000000 )))
  if [ "$run" = 10 ]; then
    sleep 2  # a while in the menu
    hwm=$(awk '/VmHWM/ {print $2 " " $3}' "/proc/$pid/status")
  fi
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "start-up ms (sorted): $(echo $sorted)"
echo "start-up median: $(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') ms"
echo "peak memory in the menu: $hwm"
