#!/usr/bin/env bash
# The real program in a virtual X server with no audio driver named, so SDL tries
# its own list (PulseAudio, then ALSA, ...) as it does on a player's machine. On a
# machine without a sound card every one fails: the title screen still shows, a
# stage is started and lost with its song and effects going nowhere, Escape ends
# the game with status 0, and not one line appears on stderr. Screenshots and the
# program's stderr stay in the output folder.
#   quiet_test.sh NELUP E2E_PROBE OUTPUT_DIR
set -uo pipefail

nelup=$1
probe=$2
out=$3
rm -rf "$out"
mkdir -p "$out"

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

env -u SDL_AUDIODRIVER -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "$nelup" 2>"$out/stderr.txt" &
game=$!
check "the window appears" find_window
sleep 0.6
shot title
check "the title screen shows its banners" title_screen title

# A stage lost without steering: the stage song is opened and the game-over effect
# played, with no device to hear them.
xdotool key --window "$wid" Up
sleep 0.3
check "Up starts stage 1" equals "$(caption)" "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
sleep 1.4
shot game-over
check "the stage is lost by 1.7 s" banner game-over 1
xdotool key --window "$wid" Escape
sleep 0.4
shot back-to-title
check "Escape goes back to the title screen" title_screen back-to-title

# Escape acts on its press, and the window is gone before a release could follow.
xdotool keydown --window "$wid" Escape
ended() {
  for _ in $(seq 60); do kill -0 "$game" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$game" 2>/dev/null; then
    kill -9 "$game"
    echo "     still running after 3 s"
    return 1
  fi
  wait "$game"
  local status=$?
  game=""
  equals "$status" 0
}
check "Escape on the title screen ends the game with status 0" ended
check "nothing was printed on stderr" equals "$(cat "$out/stderr.txt")" ""
sed 's/^/     | /' "$out/stderr.txt" | head -20

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
