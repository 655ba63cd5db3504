#!/usr/bin/env bash
# The real program in a virtual X server with no audio driver named, so SDL tries
# its own list (PulseAudio, then ALSA, ...) as it does on a player's machine. On a
# machine without a sound card every one fails: the title screen still shows, a
# stage is started and lost with its song and effects going nowhere, Escape ends
# the game with status 0, and not one line appears on stderr. Screenshots and the
# program's stderr stay in the output folder.
#   quiet_test.sh NELUP E2E_PROBE OUTPUT_DIR
set -uo pipefail

source "$(dirname "$0")/../e2e/harness.sh"

if [ -s /proc/asound/cards ] && ! grep -q 'no soundcards' /proc/asound/cards; then
  echo "note: this machine has a sound card; the game plays through it and must still be quiet"
else
  echo "note: this machine has no sound card"
fi

# banner SHOT KIND: the game's banner of that kind (1 GAME OVER, 3 the title,
# 7 the credit, 8 the instruction) shows in the shot at its place in its colours.
banner() { "$probe" banner "$out/$1.png" 1 "$2" >"$out/n" && at_least "$(cat "$out/n")" 500; }
title_screen() { banner "$1" 3 && banner "$1" 7 && banner "$1" 8; }
game_over() { banner "$1" 1; }

confirm_premise "$probe"

env -u SDL_AUDIODRIVER -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "$nelup" --seed "$seed" \
  2>"$out/stderr.txt" &
game=$!
window_appears "the window appears"
shows() { shot "$2" && "$1" "$2"; }  # shows CHECK SHOT: a fresh shot passes the check
wait_for "the title screen shows its banners" 10 shows title_screen title

# A stage lost without steering: the stage song is opened and the game-over effect
# played, with no device to hear them.
xdotool key --window "$wid" Up
wait_for "Up starts stage 1" 10 caption_is "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
wait_for "the stage is lost" 10 shows game_over game-over
check "premise: the stage began within the title ticks the seed was confirmed for" \
  began_in_confirmed_ticks game-over
xdotool key --window "$wid" Escape
wait_for "Escape goes back to the title screen" 10 shows title_screen back-to-title

# Escape acts on its press, and the window is gone before a release could follow.
xdotool keydown --window "$wid" Escape 2>/dev/null
ended_with "Escape on the title screen ends the game with status 0" 0
# The press went through the server's own keyboard: let go of it.
xdotool keyup Escape
check "nothing was printed on stderr" equals "$(cat "$out/stderr.txt")" ""
sed -n '1,20s/^/     | /p' "$out/stderr.txt"

summary
[ "$failed" -eq 0 ]
