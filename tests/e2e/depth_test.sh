#!/usr/bin/env bash
# The real program on X screens of 30 and 16 bits, whose pixels are not the
# field's words: the window shows its frame and the very field the game drew in
# the screen's own levels, converted as they are sent, without GL, and it ends with
# status 0. And on a 24-bit screen without shared memory, as a display on another
# machine is: the field then goes to the window in the requests themselves; and
# on one whose every RandR output is off, where SDL finds no display by RandR.
#   depth_test.sh NELUP E2E_PROBE OUTPUT_DIR
set -uo pipefail

source "$(dirname "$0")/../e2e/harness.sh"  # its 24-bit server stays unused
confirm_premise "$probe"

pixel_is() { equals "$("$probe" pixel "$wid" "$1" "$2")" "$3"; }
lost() { "$probe" lost-window "$wid" "$seed" "$title_ticks" >"$out/n" || { cat "$out/n"; return 1; }; }
left_game_over() { ! "$probe" lost-window "$wid" "$seed" "$title_ticks" >/dev/null; }

# screen NAME BITS FRAME_GREY FRAME_LIGHT [XVFB_ARGUMENT...]: a game on that screen,
# the grey levels 80 and C0 as it holds them; $prepare, when set, is a check run on
# the server before the game starts.
screen() {
  local name=$1 bits=$2 grey=$3 light=$4 display_file="$out/display-$1" server
  shift 4
  Xvfb -displayfd 4 -screen 0 "1024x768x$bits" -nolisten tcp -noreset "$@" 4>"$display_file" \
    >"$out/xvfb-$name.log" 2>&1 &
  server=$!
  wait_for "$name: the X server starts" 20 test -s "$display_file"
  DISPLAY=":$(cat "$display_file")"
  [ -n "${prepare:-}" ] && check "$name: premise: ${prepare//_/ }" "$prepare"
  SDL_AUDIODRIVER=dummy "$nelup" --seed "$seed" 2>"$out/stderr-$name.txt" &
  game=$!
  window_appears "$name: the window appears"
  sunken() { pixel_is 0 0 "$grey" && pixel_is 633 454 FFFFFF && pixel_is 632 453 "$light"; }
  wait_for "$name: the frame is sunken" 10 sunken
  check "$name: black shows black (the frame's inner ring)" pixel_is 1 1 000000
  check "$name: the game loads no GL" no_gl_mapped
  xdotool key --window "$wid" Up
  wait_for "$name: Up starts stage 1" 10 caption_is "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
  wait_for "$name: GAME OVER shows the very field the game drew" "$replaying_limit" lost
  xdotool key --window "$wid" Escape
  wait_for "$name: Escape leaves the GAME OVER screen" 10 left_game_over
  xdotool key --window "$wid" Escape
  ended_with "$name: Escape back and out ends the game with status 0" 0
  check "$name: the game printed nothing" equals "$(cat "$out/stderr-$name.txt")" ""
  kill "$server"
  wait "$server" 2>/dev/null
}

# Every output off: xrandr then fails to make the screen 0 x 0, and says so.
every_output_off() {
  xrandr --output screen --off 2>/dev/null
  equals "$(xrandr --listactivemonitors | sed -n 1p)" "Monitors: 0"
}

screen "on 30 bits" 30 808080 C0C0C0
# 5 bits of red and blue and 6 of green: 80 is 16/31 and 32/63, C0 is 24/31 and 48/63.
screen "on 16 bits" 16 838183 C5C2C5
screen "on 24 bits without MIT-SHM" 24 808080 C0C0C0 -extension MIT-SHM
prepare=every_output_off screen "on 24 bits with every output off" 24 808080 C0C0C0

summary
[ "$failed" -eq 0 ]
