#!/usr/bin/env bash
# The real program under what a desktop does to its window, under X (Xvfb, driven
# by xdotool) and under a headless sway (driven by wtype): the terminal closed
# (SIGHUP), a display server that stops answering in the middle of a stage,
# where SIGTERM must still end the game, a key already held as the game starts, keys
# from new virtual keyboards sent without delay on a busy machine, and last the
# display server lost in the middle of a stage (status 1 and one line).
#   desktop_test.sh NELUP E2E_PROBE OUTPUT_DIR
set -uo pipefail

source "$(dirname "$0")/../e2e/harness.sh"
source "$(dirname "$0")/../e2e/sway.sh"
source "$(dirname "$0")/../e2e/pictures.sh"
# A server stopped by a check is resumed and ended whatever happens to the script.
trap 'kill -CONT $xvfb 2>/dev/null; kill $xvfb 2>/dev/null;
      [ -n "${game:-}" ] && kill -CONT $game 2>/dev/null && kill $game 2>/dev/null;
      [ -n "${sway_pid:-}" ] && kill -CONT $sway_pid 2>/dev/null; stop_sway;
      [ -n "${busy[*]:-}" ] && kill ${busy[*]} 2>/dev/null;
      [ -n "${seat_keyboard:-}" ] && kill $seat_keyboard 2>/dev/null' EXIT
export SDL_AUDIODRIVER=dummy
# A lost display and a quit the display server holds up end the game at once,
# through _exit, on purpose: the sound's device opener is then not waited for, and
# ThreadSanitizer would report that thread as leaked. Its data races still count.
[ -n "${TSAN_OPTIONS:-}" ] && export TSAN_OPTIONS="$TSAN_OPTIONS:report_thread_leaks=0"
# SDL's Wayland back end leaves a few allocations of its own at exit, as
# wayland_test.sh finds too: under the sanitizers these games run without the leak check.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
start_sway_checked "$out"

in_stage="The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
x_start() {  # x_start NAME: the game under X, its window in wid
  env -u WAYLAND_DISPLAY "$nelup" --seed "$seed" 2>"$out/$1-stderr.txt" &
  game=$!
  window_appears "the window appears under X ($1)"
}
wl_visible() { [ "$(sway_window | jq -r '.visible // empty')" == true ]; }
wl_focused() { [ "$(sway_window | jq -r '.focused // empty')" == true ]; }
wl_caption_is() { equals "$(sway_window | jq -r '.name')" "$1"; }
wl_start() {  # wl_start NAME: the game on Wayland, its window with the keyboard
  env -u DISPLAY "$nelup" --seed "$seed" 2>"$out/$1-stderr.txt" &
  game=$!
  wait_for "the window shows on Wayland ($1)" 20 wl_visible
  wait_for "the window has the keyboard ($1)" 10 wl_focused
}

# --- SIGHUP, as a closed terminal sends it, ends the game as SIGTERM does.
x_start hangup
kill -HUP "$game"
ended_with "under X, SIGHUP ends the game with status 0" 0
wl_start hangup
kill -HUP "$game"
ended_with "on Wayland, SIGHUP ends the game with status 0" 0

# --- A server that stops answering during a stage: SIGTERM still ends the game,
# long before the server comes back.
x_start frozen
xdotool key --window "$wid" Up
wait_for "under X, Up starts stage 1" 10 caption_is "$in_stage"
kill -STOP "$xvfb"
kill -TERM "$game"
ended_with "with the X server stopped, SIGTERM ends the game with status 0" 0
kill -CONT "$xvfb"

wl_start frozen
wtype -s 200 -k Up
wait_for "on Wayland, Up starts stage 1" 10 wl_caption_is "$in_stage"
kill -STOP "$sway_pid"
kill -TERM "$game"
ended_with "with the compositor stopped, SIGTERM ends the game with status 0" 0
kill -CONT "$sway_pid"

# --- Escape held down already as the game starts, as the key that started it may
# be: the X server repeats it to the window once the window has the keyboard, and
# SDL hands on the first of those as a press. It is none, nor is its release; the
# next press is. The server repeats after 50 ms here, 20 times a second.
xset r rate 50 20
xdotool keydown Escape
x_start held
x_focused() { equals "$(xdotool getwindowfocus)" "$wid"; }
# import waits for good on a window that is gone: the game is looked at first.
running() { kill -0 "$game" 2>/dev/null || { echo "     the game has ended"; return 1; }; }
moves_on() { running && moved "$@"; }
title_shows() { running && shows title_screen "$1"; }
wait_for "with Escape held, the window has the keyboard" 10 x_focused
wait_for "the title screen shows" 10 title_shows held-1
# Each shot is a round trip to the X server after the repeats it sent before.
wait_for "its particles move, Escape held all the while" 10 moves_on held-1 held-2
check "the held Escape did not end the game" running
xdotool keyup Escape
wait_for "after its release the title screen's particles still move" 10 moves_on held-2 held-3
xdotool key --window "$wid" Escape
ended_with "a fresh Escape ends the game with status 0" 0

# --- Keys from new virtual keyboards, as an on-screen keyboard or a remote-input
# tool sends them: each wtype run is a keyboard of its own with a keymap of its own,
# and without a delay its key comes with the keyboard's arrival, before the
# compositor has named the keymap's layout. Every press and release arrives, once,
# in fresh games while every core is busy; SDL's event log counts them.
# Stage 1 has begun, whatever the worm has scored since.
wl_in_stage_1() {
  local name
  name=$(sway_window | jq -r '.name')
  [[ $name == "The ネルプ - STAGE:01 "* ]] || { echo "     saw '$name', wanted stage 1"; return 1; }
}
# The desktop's repeats of a held key are no presses of their own.
keys_seen() {  # keys_seen NAME: how many presses and releases of Left, Right, Up, Escape
  local log="$out/$1-stderr.txt" counts="" key
  for key in 1073741904 1073741903 1073741906 27; do
    counts+="$(grep -c "SDL_KEYDOWN .*repeat=false .*keycode=$key " "$log")"
    counts+="/$(grep -c "SDL_KEYUP .*keycode=$key " "$log") "
  done
  echo "${counts% }"
}
export SDL_EVENT_LOGGING=1
busy=()
for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done
# A keyboard stays on the seat all along, as a desktop's does: each new keyboard
# only brings its keymap to the window's. The games start after such a keyboard
# has gone, which leaves them none to begin with.
wtype -s 3600000 &
seat_keyboard=$!
for round in $(seq 12); do
  wl_start "keyboards-$round"
  for _ in 1 2 3; do
    wtype -k Left
    wtype -k Right
  done
  wtype -k Up
  wait_for "after keys from new keyboards, Up starts stage 1 ($round)" 10 wl_in_stage_1
  kill -TERM "$game"
  ended_with "and SIGTERM ends the game with status 0 ($round)" 0
  check "every press and release arrived once ($round)" \
    equals "$(keys_seen "keyboards-$round")" "3/3 3/3 1/1 0/0"
done
# With no keyboard on the seat a new one comes with its key already down: SDL's
# keyboard, made as the seat gets one, finds the key in its arrival. Each key is
# held 3 s, which only a game that has stopped answering does not take that long
# to make its keyboard in.
kill "$seat_keyboard"
wait "$seat_keyboard" 2>/dev/null
for round in 1 2 3; do
  wl_start "seat-keyboard-$round"
  wtype -P Up -s 3000 -p Up
  wait_for "a keyboard's first key, Up, starts stage 1 ($round)" 10 wl_in_stage_1
  # The first Escape leaves the stage, the second ends the game at the title.
  wtype -P Escape -s 3000 -p Escape
  wtype -P Escape -s 3000 -p Escape
  ended_with "two such Escapes end the game with status 0 ($round)" 0
  # The last Escape's release may come after the game has gone.
  counted=$(keys_seen "seat-keyboard-$round")
  check "every press and release arrived once ($round)" \
    equals "${counted/%2\/1/2/2}" "0/0 0/0 1/1 2/2"
done
unset SDL_EVENT_LOGGING
kill "${busy[@]}"
wait "${busy[@]}" 2>/dev/null

# --- The display server lost in the middle of a stage: the game ends with status 1
# and one line naming it, on Wayland and under X alike. Each server goes for good.
said_lost() {  # said_lost NAME LINE: the game's stderr is that line
  equals "$(cat "$out/$1-stderr.txt")" "nelup: lost the display ($2)"
}
wl_start lost
wtype -s 200 -k Up
wait_for "on Wayland, Up starts stage 1 (lost)" 10 wl_caption_is "$in_stage"
wayland_display=$WAYLAND_DISPLAY
kill "$sway_pid"
ended_with "with the compositor gone, the game ends with status 1" 1
check "and says so in one line" said_lost lost \
  "the Wayland compositor at WAYLAND_DISPLAY=$wayland_display went away"
stop_sway

x_start x-lost
xdotool key --window "$wid" Up
wait_for "under X, Up starts stage 1 (lost)" 10 caption_is "$in_stage"
kill "$xvfb"
ended_with "with the X server gone, the game ends with status 1" 1
check "and says so in one line" said_lost x-lost "the X server at DISPLAY=$DISPLAY went away"

summary
[ "$failed" -eq 0 ]
