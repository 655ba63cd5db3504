#!/usr/bin/env bash
# The real program under what a desktop does to its window, under X (Xvfb, driven
# by xdotool) and under a headless sway (driven by wtype): the terminal closed
# (SIGHUP), and a display server that stops answering in the middle of a stage,
# where SIGTERM must still end the game.
#   desktop_test.sh NELUP E2E_PROBE OUTPUT_DIR
set -uo pipefail

source "$(dirname "$0")/../e2e/harness.sh"
source "$(dirname "$0")/../e2e/sway.sh"
# A server stopped by a check is let go on whatever happens to the script.
trap 'kill -CONT $xvfb 2>/dev/null; kill $xvfb 2>/dev/null;
      [ -n "${game:-}" ] && kill -CONT $game 2>/dev/null && kill $game 2>/dev/null;
      [ -n "${sway_pid:-}" ] && kill -CONT $sway_pid 2>/dev/null; stop_sway' EXIT
export SDL_AUDIODRIVER=dummy
if start_sway "$out" >"$out/sway-start.txt"; then
  check "sway starts headless" true
else
  cat "$out/sway-start.txt"
  give_up "sway starts headless"
fi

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

summary
[ "$failed" -eq 0 ]
