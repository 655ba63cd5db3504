#!/usr/bin/env bash
# The real program under a headless Wayland compositor (sway, no X server for it),
# played through wtype: the window with its title and size, the title screen, a
# stage started by Up and lost, Escape back and out, the compositor's close and
# SIGTERM, each ending with status 0. The field goes to the compositor in shared
# memory of the game's own (wl_shm), and the GAME OVER picture is the very field
# the game drew, pixel for pixel, as it is under X, also after the window was
# hidden on another workspace and shown again; the video driver is the user's
# choice, else X where DISPLAY's server answers and Wayland where it does not; a
# compositor without a seat is turned away in one line instead of crashing SDL.
#   wayland_test.sh NELUP E2E_PROBE OUTPUT_DIR
set -uo pipefail

# The X server is the reference the Wayland picture is compared with.
source "$(dirname "$0")/../e2e/harness.sh"
source "$(dirname "$0")/../e2e/pictures.sh"
source "$(dirname "$0")/../e2e/sway.sh"
trap 'kill $xvfb 2>/dev/null; [ -n "${game:-}" ] && kill -CONT $game 2>/dev/null && kill $game 2>/dev/null;
      [ -n "${weston:-}" ] && kill $weston 2>/dev/null; stop_sway' EXIT
# A window made the ordinary way loads Mesa's GL driver, which is unloaded at exit
# with what it allocated: LeakSanitizer can then name neither its module nor its
# functions, and no suppression can pick those leaks out. Under the sanitizers
# these games run without the leak check (the window's unit test keeps it for the
# presenters' own code).
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
start_sway_checked "$out"

confirm_premise "$probe"

messages() { grep -v -e '^CRITICAL: You are using the SDL disk' -e '^CRITICAL:  Writing to file' "$1"; }

# The window as sway knows it (by its app id), mapped once it has shown a picture.
visible() {
  local seen
  seen=$(sway_window | jq -r '.visible // empty')
  [ "$seen" == true ] && return 0
  kill -0 "$game" 2>/dev/null || { echo "     the game ended before its window showed"; return 1; }
  echo "     sway shows no window of the game yet (visible: '${seen:-none}')"
  return 1
}
# A key sent before sway has given the new window the keyboard goes nowhere: the
# keys wait for the focus (a busy machine can show the window well before it).
focused() {
  local seen
  seen=$(sway_window | jq -r '.focused // empty')
  [ "$seen" == true ] && return 0
  echo "     the game's window has not the keyboard yet (focused: '${seen:-none}')"
  return 1
}
hidden() { equals "$(sway_window | jq -r '.visible')" false; }
# The game's shared memory for the compositor, as its open files name it.
shares_the_field() {
  local fds
  fds=$(ls -l "/proc/$game/fd" 2>/dev/null) || true
  grep -q 'memfd:nelup-field' <<<"$fds" && return 0
  echo "     the game holds no memfd:nelup-field"
  return 1
}
# Away on another workspace and back: the window gives up the keyboard and takes it again.
away_and_back() {
  swaymsg workspace 2 >/dev/null
  wait_for "$1: the window is hidden on another workspace" 10 hidden
  swaymsg workspace 1 >/dev/null
  wait_for "$1: back on its workspace, the window has the keyboard again" 10 focused
}
caption() { sway_window | jq -r '.name'; }
caption_is() { equals "$(caption)" "$1"; }
shot() { grim -g "$(sway_client_geometry)" "$out/$1.png"; }
press() { wtype -s 200 -k "$1"; }

start() {  # start NAME: the game on Wayland alone, recording its sound
  env -u DISPLAY SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/$1-sound.s16" \
    "$nelup" --seed "$seed" 2>"$out/$1-stderr.txt" &
  game=$!
  wait_for "the window shows on Wayland ($1)" 20 visible
  wait_for "the window has the keyboard ($1)" 10 focused
}

# --- A game: title, stage 1 lost without steering, Escape back and out.
start play
check "the window's title is \"The ネルプ\"" caption_is "The ネルプ"
check "the window's app id is the desktop entry's StartupWMClass" \
  equals "$(swaymsg -t get_tree | jq -r "first(.. | objects | select(.pid? == $game)) | .app_id")" \
  "$app_id"
check "the window's client area is 634 x 455" \
  equals "$(sway_window | jq -r '"\(.window_rect.width)x\(.window_rect.height)"')" 634x455
wait_for "the title screen shows its three banners" 10 shows title_screen title-1
check "the frame is sunken and the client area 634 x 455" frame title-1
check "the field goes to the compositor in the game's own shared memory" shares_the_field
check "the window was made without GL: the game maps none" no_gl_mapped
wait_for "the title screen's particles move" 10 moved title-1 title-2

press Up
wait_for "Up starts stage 1" 10 caption_is "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
stage_shown() { still stage-1 && stage_banner stage-1; }
wait_for "the Stage:01 banner shows" 10 stage_shown
wait_for "with no steering, GAME OVER shows with the worm at the top wall" 10 lost_at_the_wall wl-game-over
check "the GAME OVER picture is the field the game drew, pixel for pixel, after the confirmed title ticks" \
  began_in_confirmed_ticks wl-game-over
# The compositor keeps showing the buffer last committed, which the game no longer
# draws into: the still screen comes back exactly as it was.
away_and_back "GAME OVER"
same_shot() { shot "$2" && "$probe" differ "$out/$1.png" "$out/$2.png" 0 0 634 455 >"$out/n" &&
  equals "$(cat "$out/n")" 0; }
check "GAME OVER shows again as it was, pixel for pixel" same_shot wl-game-over wl-game-over-again

press Escape
wait_for "Escape on GAME OVER goes back to the title screen" 10 shows title_screen back-to-title
# The title screen goes on moving while the window is hidden, and shows as it is now.
away_and_back "the title screen"
wait_for "the title screen shows its banners again" 10 shows title_screen back-again
wait_for "and its particles move" 10 moved back-again back-again-2
check "the caption keeps the last stage line" \
  caption_is "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
press Escape
ended_with "Escape on the title screen ends the game with status 0" 0
check "the game printed nothing" equals "$(messages "$out/play-stderr.txt")" ""
# The title song is the first sound: 0.9 s of the stereo recording at 32 kHz from
# there (a busy machine may start it later than its 0.1 s).
"$probe" rms "$out/play-sound.s16" 57600 from-sound >"$out/rms"
check "the title song is heard" awk -v r="$(cat "$out/rms")" 'BEGIN { exit !(r > 0.005) }'

# --- The same seed under X: the same stage lost shows the same picture there, and
# the Wayland one equals it outright when both stages began after as many title ticks.
env -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy "$nelup" --seed "$seed" 2>"$out/x-stderr.txt" &
game=$!
window_appears "the window appears under X"
xdotool key --window "$wid" Up
x_lost() { import -window "$wid" "png:$out/x-game-over.png" && began_in_confirmed_ticks x-game-over; }
wait_for "under X the same stage, lost, is the field the game drew" "$replaying_limit" x_lost
differing() {  # differing X Y W H: the pixels of the box that differ between the two
  "$probe" differ "$out/wl-game-over.png" "$out/x-game-over.png" "$@" >"$out/n" &&
    equals "$(cat "$out/n")" 0
}
same_frame() { differing 0 0 634 2 && differing 0 453 634 2 && differing 0 0 2 455 && differing 632 0 2 455; }
check "the frame around the field is the same under X and on Wayland" same_frame
wl_ticks=$(cat "$out/wl-game-over-ticks")
x_ticks=$(cat "$out/x-game-over-ticks")
if [ "$wl_ticks" == "$x_ticks" ]; then
  check "both stages began after $wl_ticks title ticks: the two pictures are the same" \
    differing 0 0 634 455
else
  echo "     (the stages began after $wl_ticks title ticks on Wayland and $x_ticks under X:"
  echo "      each picture is the field the game drew for its own)"
fi
kill -TERM "$game"
ended_with "under X, SIGTERM ends the game with status 0" 0

# --- Closing as the compositor asks, and SIGTERM.
start close
wait_for "the title screen shows before the close request" 10 shows title_screen close-title
swaymsg "[pid=$game] kill" >/dev/null
ended_with "the compositor's close ends the game with status 0" 0

start term
wait_for "the title screen shows before SIGTERM" 10 shows title_screen term-title
kill -TERM "$game"
ended_with "SIGTERM ends the game with status 0" 0

# --- Without the stand-in for the Vulkan loader beside the program, with one that
# is no library or a FIFO (which would keep its loading waiting for good), or with a Vulkan loader the user names, the window is made the
# ordinary way, GL and all, and still shows the field through the game's own
# shared memory. Each game runs from a copy of the program's folder.
stand_in=libnelup-wayland-surface.so
while IFS='|' read -r what kept user_loader; do
  folder="$out/program $what"
  mkdir -p "$folder"
  cp "$nelup" "$(dirname "$nelup")"/Nelup?.mid "$(dirname "$nelup")"/Nelup?.wav "$folder/"
  case $kept in
    copy) cp "$(dirname "$nelup")/$stand_in" "$folder/" ;;
    fifo) mkfifo "$folder/$stand_in" ;;
    ?*) printf '%s' "$kept" >"$folder/$stand_in" ;;
  esac
  env -u DISPLAY ${user_loader:+SDL_VULKAN_LIBRARY=$user_loader} SDL_AUDIODRIVER=dummy \
    "$folder/$(basename "$nelup")" --seed "$seed" 2>"$out/$what-stderr.txt" &
  game=$!
  wait_for "$what: the window shows on Wayland" 20 visible
  wait_for "$what: the title screen shows its three banners" 10 shows title_screen "$what-title"
  check "$what: the field goes to the compositor in the game's own shared memory" shares_the_field
  check "$what: the window was made the ordinary way, with GL" \
    grep -q -e libEGL "/proc/$game/maps"
  kill -TERM "$game"
  ended_with "$what: SIGTERM ends the game with status 0" 0
  check "$what: the game printed nothing" equals "$(cat "$out/$what-stderr.txt")" ""
done <<EOF
without the stand-in||
with a stand-in that is no library|not a library|
with a FIFO for the stand-in|fifo|
with a Vulkan loader of the user's|copy|libvulkan.so.1
EOF

# --- The video driver: the user's SDL_VIDEODRIVER wins; else X where DISPLAY's
# server answers, else Wayland.
SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy "$nelup" 2>"$out/chosen.txt" &
game=$!
wait_for "with SDL_VIDEODRIVER=wayland the window shows on Wayland, DISPLAY set or not" 20 visible
kill -TERM "$game"
ended_with "and ends with status 0" 0
SDL_AUDIODRIVER=dummy "$nelup" 2>"$out/both.txt" &
game=$!
window_appears "with both displays set the window shows under X"
check "and not on Wayland" equals "$(sway_window)" ""
kill -TERM "$game"
ended_with "and ends with status 0" 0
# A DISPLAY where no X server answers, as a stale one in a Wayland session: Wayland.
absent=$((2000 + RANDOM % 5000))
while [ -e "/tmp/.X11-unix/X$absent" ] || [ -e "/tmp/.X$absent-lock" ]; do absent=$((absent + 1)); done
DISPLAY=:$absent SDL_AUDIODRIVER=dummy "$nelup" 2>"$out/dead-x.txt" &
game=$!
wait_for "with no X server at DISPLAY the window shows on Wayland" 20 visible
kill -TERM "$game"
ended_with "and ends with status 0" 0
check "and prints nothing" equals "$(cat "$out/dead-x.txt")" ""
# And a WAYLAND_DISPLAY where no compositor answers beside a live DISPLAY: X.
WAYLAND_DISPLAY=nelup-absent-$absent SDL_AUDIODRIVER=dummy "$nelup" 2>"$out/dead-wayland.txt" &
game=$!
window_appears "with no compositor at WAYLAND_DISPLAY the window shows under X"
kill -TERM "$game"
ended_with "and ends with status 0" 0

# --- A compositor with no seat at all (weston's headless back end): no keyboard and
# no pointer to play with, and SDL's Wayland driver would crash setting the mouse
# up. The game says so in one line and ends with status 1.
weston_runtime=$(mktemp -d /tmp/nelup-weston.XXXXXX)
XDG_RUNTIME_DIR=$weston_runtime weston --backend=headless-backend.so --socket=wayland-0 \
  --idle-time=0 >"$out/weston.log" 2>&1 &
weston=$!
wait_for "weston starts headless" 20 test -S "$weston_runtime/wayland-0"
XDG_RUNTIME_DIR=$weston_runtime WAYLAND_DISPLAY=wayland-0 SDL_AUDIODRIVER=dummy \
  env -u DISPLAY "$nelup" 2>"$out/seatless.txt" &
game=$!
ended_with "without a seat the game ends with status 1" 1
check "without a seat it prints one line" equals "$(wc -l <"$out/seatless.txt")" 1
sed 's/^/     /' "$out/seatless.txt"
kill "$weston"
wait "$weston" 2>/dev/null
rm -rf "$weston_runtime"

summary
[ "$failed" -eq 0 ]
