#!/usr/bin/env bash
# The real program in a virtual X server, played through xdotool: the title
# screen, a stage started and lost, a restart by double click, Escape back and
# out, a window manager's close request and SIGTERM; then the program without a
# display and without an audio device. Screenshots and recorded sound stay in
# the output folder.
#   window_test.sh NELUP E2E_PROBE OUTPUT_DIR
set -uo pipefail

nelup=$1
probe=$2
out=$3
rm -rf "$out"
mkdir -p "$out"

source "$(dirname "$0")/../e2e/harness.sh"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

# Every line the program wrote on stderr, less the disk audio driver's own notice.
messages() { grep -v -e '^CRITICAL: You are using the SDL disk' -e '^CRITICAL:  Writing to file' "$1"; }

start() {  # start NAME: the game, recording its sound, with its window found in wid
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/$1-sound.s16" "$nelup" 2>"$out/$1-stderr.txt" &
  game=$!
  find_window
}

ended_with() {  # ended_with STATUS: the game ends within 3 s with that exit status
  local status
  for _ in $(seq 60); do kill -0 "$game" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$game" 2>/dev/null; then
    kill -9 "$game"
    echo "     still running after 3 s"
    return 1
  fi
  wait "$game"
  status=$?
  game=""
  equals "$status" "$1"
}

# banner SHOT KIND STAGE: the game's own banner, drawn apart, shows in the shot in
# its colours at its place: at least half of its coloured pixels alike (the worm
# or the particles may cross it), where a banner that is not there matches at
# most a fifth.
banner() {
  "$probe" banner "$out/$1.png" "$3" "$2" >"$out/n" && at_least "$(cat "$out/n")" 500
}
no_banner() {
  "$probe" banner "$out/$1.png" "$3" "$2" >"$out/n" && at_most "$(cat "$out/n")" 200
}
# Banner kinds: 1 GAME OVER, 3 the title, 5 the stage number, 7 the credit, 8 the instruction.
title_screen() { banner "$1" 3 1 && banner "$1" 7 1 && banner "$1" 8 1 && no_banner "$1" 5 1; }
stage_banner() { banner "$1" 5 1 && no_banner "$1" 1 1 && no_banner "$1" 3 1; }
game_over_banner() { banner "$1" 1 1 && no_banner "$1" 5 1; }

frame() {  # the sunken frame's corners, and a 634 x 455 client area
  "$probe" count "$out/$1.png" 0 0 634 455 000000 808080 FFFFFF C0C0C0 >/dev/null &&
    [ "$("$probe" count "$out/$1.png" 0 0 1 1 808080)" == 1 ] &&
    [ "$("$probe" count "$out/$1.png" 1 1 1 1 000000)" == 1 ] &&
    [ "$("$probe" count "$out/$1.png" 633 454 1 1 FFFFFF)" == 1 ] &&
    [ "$("$probe" count "$out/$1.png" 632 453 1 1 C0C0C0)" == 1 ] &&
    [ "$("$probe" count "$out/$1.png" 1 0 632 1 808080)" == 632 ] &&
    [ "$("$probe" count "$out/$1.png" 633 0 1 455 FFFFFF)" == 455 ] &&
    equals "$(identify -format '%wx%h' "$out/$1.png")" 634x455
}

moving() { "$probe" differ "$out/$1.png" "$out/$2.png" 2 2 630 451 >"$out/n" && at_least "$(cat "$out/n")" 50; }

# --- A game: title, stage 1 lost without steering, a restart, and out by Escape.
# There is no joystick here: the keys and the mouse alone play it.
check "the window appears" start play
sleep 0.6
shot title-1
sleep 0.25
shot title-2
check "caption at start is \"The ネルプ\"" equals "$(caption)" "The ネルプ"
check "the frame is sunken and the client area 634 x 455" frame title-1
fixed_size() {
  xprop -id "$wid" WM_NORMAL_HINTS >"$out/hints" &&
    grep -q 'minimum size: 634 by 455' "$out/hints" && grep -q 'maximum size: 634 by 455' "$out/hints"
}
check "the window cannot be resized" fixed_size
check "the window carries its 32-pixel icon" \
  grep -q '= 32, 32, ' <(xprop -id "$wid" 32c _NET_WM_ICON | cut -c1-40)
check "the title screen shows its three banners" title_screen title-1
check "the title screen's particles move" moving title-1 title-2

xdotool keydown --window "$wid" Up
sleep 0.2
shot held-up
check "holding Up does nothing yet" equals "$(caption)" "The ネルプ"
xdotool keyup --window "$wid" Up
started=$(date +%s%N)
sleep 0.3
shot stage-1
check "releasing Up starts stage 1" equals "$(caption)" "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
check "the Stage:01 banner shows" stage_banner stage-1
sleep "$(awk -v s="$started" -v n="$(date +%s%N)" 'BEGIN { d = 1.3 - (n - s) / 1e9; print (d > 0 ? d : 0) }')"
shot game-over
check "with no steering, GAME OVER shows by 1.3 s" game_over_banner game-over

xdotool mousemove --window "$wid" 315 300 click --repeat 2 --delay 80 1
sleep 0.3
shot restarted
check "a double click starts the same stage again" stage_banner restarted
check "the caption still names stage 1" equals "$(caption)" "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"

xdotool key --window "$wid" Escape
sleep 0.4
shot back-to-title
check "Escape in a stage goes back to the title screen" title_screen back-to-title
check "the caption keeps the last stage line on the title screen" \
  equals "$(caption)" "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
# Escape acts on its press, and the window is gone before a release could follow.
xdotool keydown --window "$wid" Escape
check "Escape on the title screen ends the game with status 0" ended_with 0
check "the game printed nothing" equals "$(messages "$out/play-stderr.txt")" ""
# The title song sounds from 0.1 s on: the first 0.9 s of the stereo recording at 32 kHz.
"$probe" rms "$out/play-sound.s16" 57600 >"$out/rms"
check "the title song is heard" awk -v r="$(cat "$out/rms")" 'BEGIN { exit !(r > 0.005) }'

# --- Closing as a window manager asks, and SIGTERM.
check "the window appears again" start close
sleep 0.5
"$probe" close "$wid"
check "a WM_DELETE_WINDOW request ends the game with status 0" ended_with 0

check "the window appears a third time" start term
sleep 0.5
kill -TERM "$game"
check "SIGTERM ends the game with status 0" ended_with 0

# --- No audio device: the game runs silently, and says nothing about it.
SDL_AUDIODRIVER=nonexistent "$nelup" 2>"$out/silent-stderr.txt" &
game=$!
find_window
sleep 0.6
shot silent-title
check "without an audio device the title screen shows" title_screen silent-title
xdotool key --window "$wid" Up
sleep 0.3
check "without an audio device a stage starts" \
  equals "$(caption)" "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
xdotool key --window "$wid" Escape
sleep 0.2
xdotool keydown --window "$wid" Escape
check "without an audio device Escape still ends the game with status 0" ended_with 0
check "without an audio device nothing is printed" equals "$(cat "$out/silent-stderr.txt")" ""

# --- No display: one line on stderr, status 1.
env -u DISPLAY -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "$nelup" 2>"$out/nodisplay-stderr.txt"
status=$?
check "without a display the game ends with status 1" equals "$status" 1
check "without a display it prints one line" equals "$(wc -l <"$out/nodisplay-stderr.txt")" 1
sed 's/^/     /' "$out/nodisplay-stderr.txt"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
