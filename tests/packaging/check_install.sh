#!/usr/bin/env bash
# Installs the build into a scratch root as the Debian package lays it out (prefix
# /usr) and checks the tree: exactly the expected files with the expected modes, a
# valid desktop entry and metainfo, and the installed game, moved to another prefix
# and started through a link from elsewhere, finding its songs relative to itself
# under a virtual X server and its stand-in library under a headless sway.
# NELUP_WAYLAND, NELUP_SOUND (1 or 0): whether the build has the Wayland back end (and
# so the stand-in) and sound (a silent build's game has no song to be heard).
# Usage: NELUP_WAYLAND=1|0 NELUP_SOUND=1|0 check_install.sh BUILD_DIR
set -euo pipefail
build=$1
id=io.github.nelup.Nelup
scratch=$(mktemp -d)
# shellcheck source=../e2e/sway.sh
. "$(dirname "$0")/../e2e/sway.sh"
trap 'stop_sway; rm -rf "$scratch"' EXIT
root=$scratch/root
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

stand_in_path="usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/nelup/libnelup-wayland-surface.so"
expected=(
  usr/games/nelup
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  usr/share/man/man6/nelup.6.gz
  usr/share/doc/nelup/copyright
  usr/share/doc/nelup/changelog.gz
)
if [ "${NELUP_WAYLAND:?}" = 1 ]; then expected+=("$stand_in_path"); fi
for n in 1 2 3; do
  expected+=("usr/share/games/nelup/Nelup$n.mid" "usr/share/games/nelup/Nelup$n.wav")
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
    usr/games/nelup) [ "$mode" = 755 ] || fail "$f has mode $mode" ;;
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

# The tree works from wherever it is: moved under a prefix with a space, the program,
# started through a link in another folder, finds its songs from its own location.
moved="$scratch/a prefix"
mkdir -p "$moved" "$scratch/elsewhere"
mv "$root/usr" "$moved/"
ln -s "$moved/usr/games/nelup" "$scratch/elsewhere/nelup"
if [ "${NELUP_SOUND:?}" = 1 ]; then
  "$(dirname "$0")/hear_title_song.sh" "$scratch/elsewhere/nelup"
fi
if [ "$NELUP_WAYLAND" = 0 ]; then
  echo "install tree ok (${#expected[@]} files; no Wayland back end)"
  exit 0
fi

# On Wayland the moved program opens its window through the stand-in in its own
# library folder, and ends once the window shows.
start_sway "$scratch" || fail "sway did not start"
stand_in="$moved/$stand_in_path"
# Under the sanitizers, SDL's Wayland back end leaves a few allocations of its own at
# exit, as tests/e2e/wayland_test.sh finds too: this game runs without the leak check.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
env -u DISPLAY SDL_AUDIODRIVER=dummy "$scratch/elsewhere/nelup" --seed 1 &
game=$!
loaded=""
for ((i = 0; i < 600; i++)); do
  maps=$(cat "/proc/$game/maps" 2>/dev/null) || break
  if grep -qF "$stand_in" <<<"$maps" && [ "$(sway_window | jq -r '.visible // empty')" = true ]; then
    loaded=yes
    break
  fi
  sleep 0.1
done
kill -TERM "$game" 2>/dev/null || true
wait "$game" || fail "the game on Wayland ended with status $?"
[ -n "$loaded" ] || fail "the game on Wayland never showed its window through $stand_in"
echo "the moved program showed its window on Wayland through $stand_in"
echo "install tree ok (${#expected[@]} files)"
