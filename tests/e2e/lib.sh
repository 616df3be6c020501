# shellcheck shell=bash disable=SC2034,SC2154
# (The sourcing script sets `build` and uses the colours and `status`.)
# Helpers for the end-to-end scripts that drive the real program in a real
# window on a virtual X display with xdotool. Source it after setting
# `build` to the build folder; it sets `work` to a private folder that is
# removed on exit, together with the game and the display.

work=$(mktemp -d)
xvfb_pid=
game_pid=
main=
status=
settle=0
failures=0

cleanup() {
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# need_imagemagick <tool>...: ends the script when a tool it takes its
# screenshots with is missing.
need_imagemagick() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "FAIL: $tool (ImageMagick) is needed for the screenshots"
      exit 1
    fi
  done
}

# xdotool must never hang the test.
xdo() { timeout -s KILL 10 xdotool "$@"; }

# start_display <WxH> [corefonts]: starts Xvfb with a screen of that size
# on the first free display and exports DISPLAY. Like many desktops today
# the server has no core fonts (so SDL's own message box cannot be shown
# and the game asks in its window), unless corefonts is given: then it
# uses the font path of the installed core fonts (xfonts-base). A display
# this script started before is stopped first.
start_display() {
  local size=$1 fonts=(-fp built-ins) number
  [ "${2:-}" = corefonts ] && fonts=()
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid"
  fi
  # Never the stopped server's display by mistake.
  unset DISPLAY
  # The server takes the first free display number itself (several tests
  # may start servers at once) and writes it once it is ready. A server
  # that lost a race for its number ends at once: then again.
  # -noreset: by default the server resets when its last client leaves,
  # and drops a client that connected in the same moment. The game,
  # started just after the readiness check's client left, then found no
  # display now and then.
  for _ in 1 2 3; do
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset "${fonts[@]}" \
      3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    # A server that reads the core fonts starts slowly on a busy machine.
    for _ in $(seq 1 400); do
      number=$(cat "$work/display" 2>/dev/null)
      if [ -n "$number" ]; then
        export DISPLAY=":$number"
        xdpyinfo >/dev/null 2>&1 && return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid"
    unset DISPLAY
  done
  xvfb_pid=
  echo "Xvfb ($size${2:+, $2}) did not start: $(tail -n 3 "$work/xvfb.log")"
  return 1
}

# start_wm: openbox on the display, with the configuration it ships with
# (in a home folder of the test's own); sets wm_pid. Returns once openbox
# manages the screen. On a busy machine an openbox has been seen to end
# just after it started, or to take seconds: it is waited for and, when
# it ended, started again. The caller stops it (kill "$wm_pid").
wm_pid=
start_wm() {
  mkdir -p "$work/home"
  for _ in 1 2 3; do
    HOME="$work/home" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 1 200); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
        grep -q 'window id' && return 0
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$wm_pid" 2>/dev/null && wait "$wm_pid"
  done
  wm_pid=
  echo "openbox did not start: $(tail -n 3 "$work/openbox.log")"
  return 1
}

# A private copy of the program and its data folder, without a settings file.
install_copy() {
  rm -rf "$work/game"
  mkdir -p "$work/game"
  cp "$build/vortanox" "$work/game/"
  cp -r "$build/D" "$work/game/D"
  rm -f "$work/game/D/S" "$work/game/D/S.tmp"
}

# The ids of the windows titled exactly Vortanox (the game's and SDL's
# message boxes: xdotool's name search misses the boxes, xwininfo sees
# them).
vortanox_windows() {
  xwininfo -root -tree 2>/dev/null | awk '/"Vortanox"/ {print $1}'
}

# Waits until windows with the exact title exist; prints their ids.
wait_windows() {
  local count=$1 ids
  for _ in $(seq 1 100); do
    ids=$(vortanox_windows)
    if [ "$(printf '%s\n' "$ids" | grep -c .)" -ge "$count" ]; then
      printf '%s\n' "$ids"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The title bar of the quit question the game draws in its window; its
# colour is exact at any scale away from the edges.
question_bar='r == 48 && g == 54 && b == 92'

# Waits for the quit question and sets question to the id of SDL's own
# box (a second window titled like the game's) or to "window" when the
# game asks in its own window.
wait_question() {
  local box w h
  question=
  for _ in $(seq 1 40); do
    box=$(vortanox_windows | grep -v "^$main$" | head -n 1)
    if [ -n "$box" ]; then
      question=$box
      return 0
    fi
    if shot question; then
      read -r w h < <(identify -format '%w %h' "$work/question.ppm")
      if [ "$(count question "${w}x${h}+0+0" "$question_bar")" -ge \
        $((w * h / 100)) ]; then
        question=window
        return 0
      fi
    fi
    sleep 0.1
  done
  return 1
}

# answer_question <key>: waits for the quit question and answers it with
# the key (Return for OK, Escape for Cancel).
answer_question() {
  wait_question || return 1
  if [ "$question" = window ]; then
    xdo windowfocus --sync "$main" && xdo key "$1"
  else
    xdo windowfocus --sync "$question" && xdo key "$1"
  fi
}

# Waits for the game to end and sets status to its exit status.
wait_exit() {
  status=timeout
  for _ in $(seq 1 100); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
      wait "$game_pid"
      status=$?
      game_pid=
      return 0
    fi
    sleep 0.1
  done
}

# Starts the private copy (with the options given), sets main to its
# window once shown (empty on failure) and focuses it, then waits settle
# seconds (a script sets it when its game needs a moment after the window
# shows).
start_game() {
  # The per-user folder (the window's remembered size and fullscreen) is
  # the test's own.
  (cd /tmp && exec timeout -s KILL 600 env SDL_AUDIODRIVER=dummy \
    XDG_DATA_HOME="$work/user-data" \
    "$work/game/vortanox" "$@" >"$work/stdout" 2>"$work/stderr") &
  game_pid=$!
  main=
  if ! focus_main; then
    main=
    echo "the game showed no window; its messages: $(cat "$work/stderr")"
    return 1
  fi
  sleep "$settle"
}

# Focuses the game's window once it is shown, and sets main to it. The
# first window may be replaced before it is shown (SDL makes the window
# anew when the renderer needs other window flags), and focusing a window
# that is not shown fails; on a busy machine both are real moments.
focus_main() {
  local id
  for _ in $(seq 1 100); do
    # A game that has ended shows nothing any more.
    [ -z "$game_pid" ] || kill -0 "$game_pid" 2>/dev/null || break
    for id in $(vortanox_windows); do
      if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
        main=$id
        xdo windowfocus --sync "$main" 2>/dev/null && return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# Clicks "ENDE", at (256, 600) of the 512 x 800 picture, in a window of
# any size.
click_ende() {
  local info w h
  focus_main || { echo "the game's window is not shown"; return 1; }
  info=$(xwininfo -id "$main")
  w=$(awk '/Width:/ {print $2}' <<<"$info")
  h=$(awk '/Height:/ {print $2}' <<<"$info")
  xdo mousemove --window "$main" $((256 * w / 512)) $((600 * h / 800)) &&
    sleep 0.2 && xdo click 1
}

# bytes_are <file> <printf format>: whether the file holds exactly the
# bytes the format prints; sets actual to the file's bytes in hex.
bytes_are() {
  local expected
  # shellcheck disable=SC2059
  expected=$(printf "$2" | od -An -tx1)
  actual=$(od -An -tx1 "$1" 2>/dev/null)
  [ "$actual" = "$expected" ]
}

click_at() {
  xdo mousemove --window "$main" "$1" "$2" && sleep 0.15 && xdo click 1
}

# Paints one ship into the cell under (x, y) with a short press.
paint() {
  xdo mousemove --window "$main" "$1" "$2" && sleep 0.15 &&
    xdo mousedown 1 && sleep 0.15 && xdo mouseup 1 && sleep 0.15
}

# A screenshot of the game's window, as PPM (PNG takes import too long).
shot() {
  timeout -s KILL 10 import -window "$main" "$work/$1.ppm"
}

# count <shot> <WxH+X+Y> <awk condition on r, g, b>: matching pixels.
count() {
  convert "$work/$1.ppm" -crop "$2" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[:(), ]+' "NR > 1 { r = \$3; g = \$4; b = \$5; if ($3) n++ }
      END { print n + 0 }"
}

# lit <shot>: true when the picture is not all black.
lit() {
  [ "$(convert "$work/$1.ppm" -format '%[fx:maxima.r+maxima.g+maxima.b > 0]' \
    info: 2>/dev/null)" = 1 ]
}

# extent <shot> <WxH+X+Y> <condition>: the width from the leftmost to the
# rightmost matching pixel of the region (0 when none matches).
extent() {
  convert "$work/$1.ppm" -crop "$2" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[:(), ]+' "NR > 1 { r = \$3; g = \$4; b = \$5
        if ($3) { if (n == 0 || \$1 < lo) lo = \$1; if (\$1 > hi) hi = \$1; n++ } }
      END { print n ? hi - lo + 1 : 0 }"
}

# mask <shot> <WxH+X+Y>: the coordinates of the yellow text pixels of the
# region, relative to the strongest yellow there, so that a banner at a
# slightly different opacity gives the same mask.
mask() {
  convert "$work/$1.ppm" -crop "$2" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[:(), ]+' 'NR > 1 { x[NR] = $1; y[NR] = $2
        v[NR] = ($3 < $4 ? $3 : $4) - $5; if (v[NR] > m) m = v[NR] }
      END { if (m < 60) exit
        for (i in v) if (v[i] > 0.4 * m) print x[i] "," y[i] }' | sort
}

# mask_diff <shot> <shot> <region>: pixels in one mask and not the other,
# or 9999 when either shot shows no yellow text there.
# Keeps the screenshots taken in $work as PNG files in GAMEPLAY_SHOTS, if
# that is set, each name prefixed with $1.
keep_shots() {
  local f name
  [ -n "${GAMEPLAY_SHOTS:-}" ] || return 0
  mkdir -p "$GAMEPLAY_SHOTS"
  for f in "$work"/*.ppm; do
    [ -e "$f" ] || continue
    name=$(basename "$f" .ppm)
    convert "$f" "$GAMEPLAY_SHOTS/$1_$name.png"
  done
}

mask_diff() {
  local a b
  a=$(mask "$1" "$3")
  b=$(mask "$2" "$3")
  if [ -z "$a" ] || [ -z "$b" ]; then echo 9999; return; fi
  comm -3 <(printf '%s\n' "$a") <(printf '%s\n' "$b") | grep -c .
}

white='r == 255 && g == 255 && b == 255'
grid='r == 40 && g == 40 && b == 40'
red='r > 180 && g < 70 && b < 70'
yellow='r > 180 && g > 180 && b < 70'
pure_red='r == 255 && g == 0 && b == 0'
pure_yellow='r == 255 && g == 255 && b == 0'
grey200='r == 200 && g == 200 && b == 200'
