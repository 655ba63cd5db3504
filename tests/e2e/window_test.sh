#!/usr/bin/env bash
# The real program in a virtual X server, played through xdotool: its command line,
# the title screen, a stage started and lost, a restart by double click, Escape back
# and out, a window manager's close request and SIGTERM; then the program without a
# display and without an audio device. Screenshots and recorded sound stay in the
# output folder.
#   window_test.sh NELUP E2E_PROBE OUTPUT_DIR VERSION
set -uo pipefail
version=$4

source "$(dirname "$0")/../e2e/harness.sh"
source "$(dirname "$0")/../e2e/pictures.sh"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
# xdotool's two clicks are one double click even when a busy machine holds one back.
export SDL_MOUSE_DOUBLE_CLICK_TIME=2000

confirm_premise "$probe"

# Every line the program wrote on stderr, less the disk audio driver's own notice.
messages() { grep -v -e '^CRITICAL: You are using the SDL disk' -e '^CRITICAL:  Writing to file' "$1"; }

start() {  # start NAME: the game, recording its sound, with its window found in wid
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/$1-sound.s16" "$nelup" --seed "$seed" \
    2>"$out/$1-stderr.txt" &
  game=$!
  window_appears "the window appears ($1)"
}

# --- The command line: help and version on stdout, anything else refused at once.
"$nelup" --help >"$out/help.txt" 2>&1
check "--help ends with status 0" equals "$?" 0
check "--help shows the usage and the seed" \
  grep -q -e '^usage: nelup \[--seed N\] \[--help\] \[--version\]$' -e '--seed N' "$out/help.txt"
check "--version prints the project's version" equals "$("$nelup" --version)" "nelup $version"
seed_wanted="--seed wants a whole number from 0 to 4294967295"
while IFS='|' read -r bad problem; do
  # shellcheck disable=SC2086 # each case is a list of words
  "$nelup" $bad >"$out/bad-stdout.txt" 2>"$out/bad-stderr.txt"
  check "'nelup $bad' ends with status 2" equals "$?" 2
  check "'nelup $bad' says on stderr what was wrong and the usage, and nothing else" \
    equals "$(cat "$out/bad-stderr.txt")|$(cat "$out/bad-stdout.txt")" \
    "nelup: $problem"$'\n'"usage: nelup [--seed N] [--help] [--version]|"
done <<EOF
--bogus|unknown option '--bogus'
--seed 4294967296|$seed_wanted, not '4294967296'
--seed -1|$seed_wanted, not '-1'
--se x|$seed_wanted, not 'x'
--seed|$seed_wanted
stray|unexpected argument 'stray'
EOF
check "a refused command line opens no window" \
  equals "$(xdotool search --name 'ネルプ' 2>/dev/null | wc -l)" 0

# --- A game: title, stage 1 lost without steering, a restart, and out by Escape.
# There is no joystick here: the keys and the mouse alone play it.
start play
# The window may be mapped a moment before the game's first picture reaches it.
wait_for "the title screen shows its three banners" 10 shows title_screen title-1
wait_for "the title screen's particles move" 10 moved title-1 title-2
check "caption at start is \"The ネルプ\"" equals "$(caption)" "The ネルプ"

xdotool keydown --window "$wid" Up
xdotool keyup --window "$wid" Up
wait_for "releasing Up starts stage 1" 10 caption_is "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
# The caption comes first; the stage's picture is presented a moment later.
stage_shown() { still stage-1 && stage_banner stage-1; }
wait_for "the Stage:01 banner shows" 10 stage_shown
wait_for "with no steering, GAME OVER shows once the worm reaches the top wall" 10 \
  lost_at_the_wall game-over
check "premise: the stage began within the title ticks the seed was confirmed for" \
  began_in_confirmed_ticks game-over

# The title screen, from the shots taken while it showed.
check "the frame is sunken and the client area 634 x 455" frame title-1
fixed_size() {
  xprop -id "$wid" WM_NORMAL_HINTS >"$out/hints" &&
    grep -q 'minimum size: 634 by 455' "$out/hints" && grep -q 'maximum size: 634 by 455' "$out/hints"
}
check "the window cannot be resized" fixed_size
check "the window's class, name and class alike, is the desktop entry's StartupWMClass" \
  equals "$(xprop -id "$wid" WM_CLASS)" "WM_CLASS(STRING) = \"$app_id\", \"$app_id\""
check "the window carries its 32-pixel icon" \
  grep -q '= 32, 32, ' <(xprop -id "$wid" 32c _NET_WM_ICON | cut -c1-40)

xdotool mousemove --window "$wid" 315 300 click --repeat 2 --delay 80 1
restarted() { still restarted && stage_banner restarted; }
wait_for "a double click starts the same stage again" 10 restarted
check "the caption still names stage 1" equals "$(caption)" "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"

xdotool key --window "$wid" Escape
wait_for "Escape in a stage goes back to the title screen" 10 shows title_screen back-to-title
check "the caption keeps the last stage line on the title screen" \
  equals "$(caption)" "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
# Up is held first: were its press to start a stage, Escape would go back to the
# title screen instead of ending the game. Escape acts on its press, and the window
# is gone before a release could follow.
xdotool keydown --window "$wid" Up keydown --window "$wid" Escape 2>/dev/null
ended_with "holding Up does nothing: Escape after it on the title screen ends the game with status 0" 0
# The presses went through the server's own keyboard: release them, or the next game
# would find them held as its window takes the focus.
xdotool keyup Escape keyup Up
check "the game printed nothing" equals "$(messages "$out/play-stderr.txt")" ""
# The title song is the first sound: 0.9 s of the stereo recording at 32 kHz from
# there (a busy machine may start it later than its 0.1 s).
"$probe" rms "$out/play-sound.s16" 57600 from-sound >"$out/rms"
check "the title song is heard" awk -v r="$(cat "$out/rms")" 'BEGIN { exit !(r > 0.005) }'

# --- Closing as a window manager asks, and SIGTERM.
# Each game first shows its title screen, so that it is the request that ends it.
start close
wait_for "the title screen shows before the close request" 10 shows title_screen close-title
"$probe" close "$wid"
ended_with "a WM_DELETE_WINDOW request ends the game with status 0" 0
check "the game printed nothing after its close" equals "$(messages "$out/close-stderr.txt")" ""

# This game is given a window class of the user's own, which it keeps.
SDL_VIDEO_X11_WMCLASS=users.own.Class start term
wait_for "the title screen shows before SIGTERM" 10 shows title_screen term-title
check "a window class the user set is kept" \
  equals "$(xprop -id "$wid" WM_CLASS)" 'WM_CLASS(STRING) = "users.own.Class", "users.own.Class"'
kill -TERM "$game"
ended_with "SIGTERM ends the game with status 0" 0

# --- No audio device: the game runs silently, and says nothing about it.
SDL_AUDIODRIVER=nonexistent "$nelup" --seed "$seed" 2>"$out/silent-stderr.txt" &
game=$!
window_appears "the window appears without an audio device"
wait_for "without an audio device the title screen shows" 10 shows title_screen silent-title
xdotool key --window "$wid" Up
wait_for "without an audio device a stage starts" 10 \
  caption_is "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
wait_for "without an audio device the stage is lost at the top wall" 10 lost_at_the_wall silent-game-over
check "premise: this stage too began within the confirmed title ticks" \
  began_in_confirmed_ticks silent-game-over
xdotool key --window "$wid" Escape
wait_for "without an audio device Escape goes back to the title screen" 10 \
  shows title_screen silent-back
xdotool keydown --window "$wid" Escape 2>/dev/null
ended_with "without an audio device Escape still ends the game with status 0" 0
xdotool keyup Escape
check "without an audio device nothing is printed" equals "$(cat "$out/silent-stderr.txt")" ""

# --- No display, or no server where DISPLAY and WAYLAND_DISPLAY say: one line on
# stderr that names both, status 1.
absent=$((2000 + RANDOM % 5000))
while [ -e "/tmp/.X11-unix/X$absent" ] || [ -e "/tmp/.X$absent-lock" ]; do absent=$((absent + 1)); done
no_x="no X server answers at DISPLAY=:$absent"
no_wayland="no Wayland compositor answers at WAYLAND_DISPLAY=nelup-absent-$absent"
while IFS='|' read -r what display wayland said; do
  # Without the Wayland back end (NELUP_WAYLAND=0) the game cannot ask a compositor
  # itself: SDL's own driver tries and says why it failed.
  if [ -n "$wayland" ] && [ "${NELUP_WAYLAND:-1}" = 0 ]; then continue; fi
  env -u DISPLAY -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY ${display:+DISPLAY=$display} \
    ${wayland:+WAYLAND_DISPLAY=$wayland} "$nelup" --seed "$seed" 2>"$out/nodisplay-stderr.txt"
  status=$?
  check "$what the game ends with status 1" equals "$status" 1
  check "$what it says so in one line" \
    equals "$(cat "$out/nodisplay-stderr.txt")" "nelup: no display to open the game window on ($said)"
done <<EOF
without a display|||DISPLAY is not set, and WAYLAND_DISPLAY is not set
with no X server at DISPLAY|:$absent||$no_x, and WAYLAND_DISPLAY is not set
with no server at DISPLAY nor at WAYLAND_DISPLAY|:$absent|nelup-absent-$absent|$no_x, and $no_wayland
without DISPLAY and no compositor at WAYLAND_DISPLAY||nelup-absent-$absent|DISPLAY is not set, and $no_wayland
EOF

summary
[ "$failed" -eq 0 ]
