#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the installed program
# started through PATH from another folder, on a bare virtual display (no
# window manager), with no audio device and no font to be found: it opens
# its window, ENDE ends it with status 0, and its settings land in the
# per-user folder, not in the installation.
# Usage: install_test.sh <build folder> <cmake program>
set -uo pipefail

build=$(cd "$1" && pwd)
cmake=${2:-cmake}
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

# 1. The install itself, and where everything goes.
prefix="$work/prefix"
if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  fail "cmake --install failed: $(cat "$work/install.log")"
  exit 1
fi
missing=
for f in bin/vortanox \
  share/applications/io.github.vortanox.Vortanox.desktop \
  share/metainfo/io.github.vortanox.Vortanox.metainfo.xml \
  share/man/man6/vortanox.6.gz \
  share/vortanox/D/BG.png share/vortanox/D/E7x64.png share/vortanox/D/h.ogg; do
  [ -e "$prefix/$f" ] || missing="$missing $f"
done
[ -x "$prefix/bin/vortanox" ] || missing="$missing (bin/vortanox not executable)"
if [ -z "$missing" ]; then
  pass "program, data folder, launcher, metainfo and manual page installed"
else
  fail "not installed:$missing"
fi
data_count=$(find "$prefix/share/vortanox/D" -type f | wc -l)
if [ "$data_count" = 14 ] && [ ! -e "$prefix/share/vortanox/D/S" ]; then
  pass "the data folder holds the 14 pictures and sounds and no settings"
else
  fail "the data folder holds $data_count files: $(ls "$prefix/share/vortanox/D")"
fi
# The icon in every hicolor size the build makes.
icons=$(find "$prefix/share/icons/hicolor" -path '*/apps/vortanox.png' | wc -l)
if [ "$icons" = 7 ]; then pass "the icon installed in 7 hicolor sizes"; else
  fail "icons: $icons sizes under share/icons/hicolor"
fi

# 2. The installed program, started as a desktop launcher would.
start_display 1024x1024 || { fail "no display"; exit 1; }

home="$work/home"
mkdir -p "$home"
# A font configuration that knows no fonts at all.
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$work/fonts.conf"
touch "$work/before"
# Not lib.sh's start_game: the installed program, found through PATH.
(cd "$home" && exec env -u XDG_DATA_HOME -u windir HOME="$home" \
  PATH="$prefix/bin:$PATH" SDL_AUDIODRIVER=no-such-device \
  FONTCONFIG_FILE="$work/fonts.conf" vortanox \
  >"$work/stdout" 2>"$work/stderr") &
game_pid=$!
main=$(wait_windows 1 | head -n 1)
if [ -z "$main" ]; then
  fail "the installed program opened no window: $(cat "$work/stderr")"
else
  pass "the installed program runs without audio device, font or window manager"
  sleep 0.7
  click_ende
  wait_exit
  if [ "$status" = 0 ]; then pass "ENDE ends the installed program with status 0"; else
    fail "exit status $status: $(cat "$work/stderr")"
    [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
    game_pid=
  fi
  settings="$home/.local/share/Vortanox/S"
  expected=$(printf 'Spieler 1\r\nSpieler 2\r\n\001\000\000\000' | od -An -tx1)
  if [ "$(od -An -tx1 "$settings" 2>/dev/null)" = "$expected" ]; then
    pass "settings written to ~/.local/share/Vortanox/S"
  else
    fail "no settings file in the per-user folder: $(find "$home" -type f)"
  fi
  written=$(find "$prefix" -newer "$work/before" -type f)
  if [ -z "$written" ]; then
    pass "nothing written into the installation"
  else
    fail "written into the installation: $written"
  fi
fi

[ "$failures" -eq 0 ]
