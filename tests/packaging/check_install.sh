#!/usr/bin/env bash
# Installs the build into a scratch root as the Debian package would lay it out
# (prefix /usr) and checks the tree: exactly the expected files with the expected
# modes, a valid desktop entry and metainfo, a launcher that finds the program in
# lib/games/nelup from wherever it is called, and the installed game running with its
# songs under a virtual X server.
# Usage: NELUP_WAYLAND=1|0 NELUP_SOUND=1|0 check_install.sh BUILD_DIR
set -euo pipefail
build=$1
id=io.github.nelup.Nelup
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

expected=(
  usr/games/nelup
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  usr/share/man/man6/nelup.6.gz
  usr/share/doc/nelup/copyright
  usr/share/doc/nelup/changelog.gz
)
expected+=(usr/lib/games/nelup/nelup)
# NELUP_WAYLAND (1 or 0): whether the build has the Wayland back end and its stand-in.
if [ "${NELUP_WAYLAND:?}" = 1 ]; then expected+=(usr/lib/games/nelup/libnelup-wayland-surface.so); fi
for n in 1 2 3; do
  expected+=("usr/lib/games/nelup/Nelup$n.mid" "usr/lib/games/nelup/Nelup$n.wav")
done
for s in 16 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${s}x$s/apps/$id.png")
done
want=$(printf '%s\n' "${expected[@]}" | sort)
have=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [ "$want" != "$have" ]; then
  diff <(echo "$want") <(echo "$have") >&2 || true
  fail "the installed files differ from the expected ones (< expected, > installed)"
fi

# Programs executable, everything else plain readable data.
for f in "${expected[@]}"; do
  mode=$(stat -c %a "$root/$f")
  case $f in
    usr/games/nelup | usr/lib/games/nelup/nelup) [ "$mode" = 755 ] || fail "$f has mode $mode" ;;
    *) [ "$mode" = 644 ] || fail "$f has mode $mode" ;;
  esac
done

for s in 16 32 48 64 128 256; do
  info=$(file -b "$root/usr/share/icons/hicolor/${s}x$s/apps/$id.png")
  [[ $info == "PNG image data, $s x $s,"* ]] || fail "icon ${s}x$s is: $info"
done

desktop-file-validate "$root/usr/share/applications/$id.desktop"
# Docks match the running window to its entry by the window's class, which is the id.
for key in Icon StartupWMClass; do
  grep -qx "$key=$id" "$root/usr/share/applications/$id.desktop" || fail "the entry's $key is not $id"
done
appstreamcli validate-tree --no-net --strict "$root" >/dev/null \
  || appstreamcli validate-tree --no-net --strict "$root"
gzip -t "$root/usr/share/man/man6/nelup.6.gz" "$root/usr/share/doc/nelup/changelog.gz"
installed_page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man6/nelup.6.gz") \
  || fail "man cannot read the installed manual page"
grep -q '^NAME' <<<"$installed_page" || fail "the installed manual page does not render"

# The launcher runs lib/games/nelup/nelup of its own prefix, also when called through
# a symbolic link from elsewhere and from a path with spaces. A stand-in program
# reports where it was started from.
fake="$scratch/a prefix/usr"
mkdir -p "$fake/games" "$fake/lib/games/nelup" "$scratch/elsewhere"
cp "$root/usr/games/nelup" "$fake/games/nelup"
# shellcheck disable=SC2016 # the stand-in expands them itself
printf '#!/bin/sh\necho "$0|$*"\n' >"$fake/lib/games/nelup/nelup"
chmod +x "$fake/lib/games/nelup/nelup"
ln -s "$fake/games/nelup" "$scratch/elsewhere/nelup"
for launcher in "$fake/games/nelup" "$scratch/elsewhere/nelup"; do
  out=$(cd / && "$launcher")
  [ "$out" = "$fake/games/../lib/games/nelup/nelup|" ] || fail "launcher $launcher ran: $out"
done

# A silent build (NELUP_SOUND=0) has no song to wait for.
if [ "${NELUP_SOUND:?}" = 0 ]; then
  echo "install tree ok (${#expected[@]} files; a silent build, not started)"
  exit 0
fi

# The installed game itself, started through its launcher in a virtual X server with
# SDL's disk audio driver: it finds its songs beside itself in lib/games/nelup, so the
# title song sounds within its first seconds of sound, and SIGTERM ends it with status
# 0. The seed does not matter here: the title song is the same whatever the random
# source gives.
audio=$scratch/audio.raw
status=0
# Three seconds of 16-bit stereo at 32 kHz, waited for as long as a busy machine needs.
# shellcheck disable=SC2016 # expanded by the inner shell
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$audio xvfb-run -a sh -c '
  "$1" --seed 1 & pid=$!
  tries=0
  while [ "$(stat -c %s "$2" 2>/dev/null || echo 0)" -lt 384000 ] && [ $tries -lt 600 ]; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    tries=$((tries + 1))
  done
  kill -TERM "$pid"
  wait "$pid"' sh "$root/usr/games/nelup" "$audio" || status=$?
[ "$status" = 0 ] || fail "the installed game ended with status $status"
[ -s "$audio" ] || fail "the installed game wrote no audio"
# 16-bit stereo samples: the loudest one shows whether the song played.
peak=$(od -An -v -td2 -w2 "$audio" | awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')
[ "$peak" -gt 1000 ] || fail "the installed game was silent (peak $peak)"
echo "installed game ran: $(stat -c %s "$audio") bytes of audio, peak $peak"
echo "install tree ok (${#expected[@]} files)"
