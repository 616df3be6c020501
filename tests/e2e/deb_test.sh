#!/usr/bin/env bash
# The Debian package that cpack made: its control fields, its files under
# /usr, the program stripped; then the package unpacked with dpkg -x and the
# unpacked program started from another folder on a bare virtual display:
# it finds its data in the unpacked tree, ENDE ends it with status 0, and
# its settings land in the per-user folder ($XDG_DATA_HOME), not in the tree.
# Usage: deb_test.sh <package file> <expected version>
set -uo pipefail

deb=$1
version=$2
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"

arch=$(dpkg --print-architecture)
if [ "$(basename "$deb")" = "vortanox_${version}_${arch}.deb" ] && [ -f "$deb" ]; then
  pass "$(basename "$deb") built"
else
  fail "no package $deb (expected vortanox_${version}_${arch}.deb)"
  exit 1
fi

# 1. The control fields.
failures_before=$failures
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vortanox ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer: $(field Maintainer)"
# dpkg-shlibdeps saw the libraries the program links.
depends=$(field Depends)
missing=
for library in libc6 libsdl2-2.0-0 libsdl2-mixer-2.0-0 libpng16-16 \
  libfreetype6 libfontconfig1 libvorbisfile3 libstdc++6; do
  [[ ", $depends," == *", $library ("* ]] || missing="$missing $library"
done
[ -z "$missing" ] || fail "Depends lacks$missing: $depends"
[ "$(field Description | wc -l)" -ge 3 ] || fail "Description: $(field Description)"
[ "$failures" -eq "$failures_before" ] && pass "control fields: games, $arch, version $version, libraries in Depends"

# 2. The files: everything under /usr, the program in /usr/games.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
outside=$(grep -v -e '^/$' -e '^/usr/' "$work/files")
[ -z "$outside" ] || fail "files outside /usr: $outside"
missing=
for f in /usr/games/vortanox \
  /usr/share/applications/io.github.vortanox.Vortanox.desktop \
  /usr/share/metainfo/io.github.vortanox.Vortanox.metainfo.xml \
  /usr/share/man/man6/vortanox.6.gz \
  /usr/share/doc/vortanox/copyright /usr/share/doc/vortanox/changelog.gz \
  /usr/share/vortanox/D/BG.png /usr/share/vortanox/D/h.ogg; do
  grep -qx "$f" "$work/files" || missing="$missing $f"
done
[ -z "$missing" ] || fail "not in the package:$missing"
grep -q '^/usr/bin/' "$work/files" && fail "a program in /usr/bin as well"
data_count=$(grep -c '^/usr/share/vortanox/D/[^/]\+$' "$work/files")
icons=$(grep -c '^/usr/share/icons/hicolor/[0-9]*x[0-9]*/apps/vortanox.png$' "$work/files")
if [ -z "$missing" ] && [ "$data_count" = 14 ] && [ "$icons" = 7 ]; then
  pass "program in /usr/games, 14 data files, 7 icons, launcher, metainfo, manual page, copyright, changelog"
else
  fail "$data_count data files (expected 14), $icons icons (expected 7)"
fi
grep -q '^/usr/share/vortanox/D/S\(\.tmp\)\?$' "$work/files" && fail "a settings file in the package"

# 3. Unpacked, as dpkg would install it.
root="$work/root"
if ! dpkg-deb -x "$deb" "$root" 2>"$work/x.log"; then
  fail "dpkg -x failed: $(cat "$work/x.log")"
  exit 1
fi
program="$root/usr/games/vortanox"
sections=$(readelf -S --wide "$program" 2>&1)
if [ -x "$program" ] && ! grep -q -e '\.symtab' -e '\.debug_' -e '\.comment' <<<"$sections"; then
  pass "the program is stripped"
else
  fail "the program is missing or not stripped: $(grep -o '\.\(symtab\|debug_[a-z]*\|comment\)' <<<"$sections" | tr '\n' ' ')"
fi
# The copyright file in Debian's machine-readable format.
if head -n 1 "$root/usr/share/doc/vortanox/copyright" 2>/dev/null |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'; then
  pass "copyright file in the machine-readable format"
else
  fail "copyright file: $(head -n 1 "$root/usr/share/doc/vortanox/copyright" 2>&1)"
fi

# 4. The unpacked program on a bare display, no audio device.
if ! start_display 1024x1024; then
  fail "Xvfb did not start on $DISPLAY"
  exit 1
fi
home="$work/home"
userdata="$work/userdata"
mkdir -p "$home" "$userdata"
touch "$work/before"
# No `timeout` in between: the game's own process is then $game_pid.
(cd "$home" && exec env HOME="$home" \
  XDG_DATA_HOME="$userdata" SDL_AUDIODRIVER=dummy "$program" \
  >"$work/stdout" 2>"$work/stderr") &
game_pid=$!
main=$(wait_windows 1 | head -n 1)
if [ -z "$main" ]; then
  fail "the unpacked program opened no window: $(cat "$work/stderr")"
else
  # The program works in the data folder it found.
  cwd=$(readlink -f "/proc/$game_pid/cwd")
  if [ "$cwd" = "$(readlink -f "$root/usr/share/vortanox")" ]; then
    pass "the unpacked program uses the unpacked data folder"
  else
    fail "the unpacked program works in $cwd, not in $root/usr/share/vortanox"
  fi
  sleep 0.7
  click_ende
  wait_exit
  if [ "$status" = 0 ]; then pass "ENDE ends the unpacked program with status 0"; else
    fail "exit status $status: $(cat "$work/stderr")"
  fi
  expected=$(printf 'Spieler 1\r\nSpieler 2\r\n\001\000\000\000' | od -An -tx1)
  if [ "$(od -An -tx1 "$userdata/Vortanox/S" 2>/dev/null)" = "$expected" ]; then
    pass "settings written to \$XDG_DATA_HOME/Vortanox/S"
  else
    fail "no settings file in \$XDG_DATA_HOME: $(find "$work" -newer "$work/before" -type f)"
  fi
  written=$(find "$root" -newer "$work/before")
  if [ -z "$written" ]; then
    pass "nothing written into the unpacked tree"
  else
    fail "written into the unpacked tree: $written"
  fi
fi

[ "$failures" -eq 0 ]
