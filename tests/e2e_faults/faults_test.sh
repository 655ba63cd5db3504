#!/usr/bin/env bash
# The real program in a virtual X server, started and played in surroundings that
# went wrong: it shows its window, plays, and ends with status 0 when asked.
#   faults_test.sh NELUP E2E_PROBE OUTPUT_DIR
set -uo pipefail

nelup=$1
probe=$2
out=$3
rm -rf "$out"
mkdir -p "$out"

source "$(dirname "$0")/../e2e/harness.sh"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
confirm_premise "$probe"

within() {  # within SECONDS COMMAND...: polls the command until it succeeds
  local end=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$end" ]; do "$@" && return 0; sleep 0.05; done
  "$@"
}
appears() { within 30 find_window; }
banner() { "$probe" banner "$out/$1.png" 1 "$2" >"$out/n" && [ "$(cat "$out/n")" -ge 500 ]; }
title_screen() { [ -n "$wid" ] && shot "$1" && banner "$1" 3 && banner "$1" 7 && banner "$1" 8; }
in_stage() { [ "$(caption)" == "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000" ]; }
running() { kill -0 "$game" 2>/dev/null; }
stopped() { ! running; }
ended_with() {  # ended_with STATUS: the game ends within 10 s with that exit status
  if ! within 10 stopped; then
    kill -9 "$game"
    echo "     still running after 10 s"
    return 1
  fi
  wait "$game"
  local status=$?
  game=""
  equals "$status" "$1"
}
quit() {  # Escape back to the title screen, and Escape again to end the game
  xdotool key --window "$wid" Escape
  within 10 title_screen quit-title || return 1
  xdotool key --window "$wid" Escape
  ended_with 0
}

# --- Started with its standard descriptors closed, and a fontconfig that complains
# on stderr: a library must not write into the X connection.
for closed in '<&-' '>&-' '2>&-' '<&- >&- 2>&-'; do
  FONTCONFIG_FILE=/nonexistent sh -c "exec \"\$0\" --seed $seed $closed" "$nelup" &
  game=$!
  check "with $closed the window appears" appears
  check "with $closed the title screen shows" within 10 title_screen "closed-$closed"
  check "with $closed Escape ends the game with status 0" \
    eval 'xdotool key --window "$wid" Escape; ended_with 0'
done

# --- The caption as window managers that read only WM_NAME see it.
launched=$(now_ms)
"$nelup" --seed "$seed" 2>"$out/title-stderr.txt" &
game=$!
check "the window appears" appears
wm_name() { LC_ALL=C.UTF-8 xprop -id "$wid" WM_NAME; }
check "WM_NAME carries the caption as compound text" \
  equals "$(wm_name)" 'WM_NAME(COMPOUND_TEXT) = "The ネルプ"'
xdotool key --window "$wid" Up
check "premise: the stage starts within the title ticks the seed was confirmed for" \
  title_short_enough
check "Up starts stage 1" within 10 in_stage
# SDL writes both names, then the game WM_NAME again: the two may be seen apart a moment.
wm_name_is() { equals "$(wm_name)" "$1"; }
wait_for "WM_NAME follows the caption" 10 \
  wm_name_is 'WM_NAME(COMPOUND_TEXT) = "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"'

# --- Escape held down in a stage, with the X server's auto-repeat: the first press
# goes back to the title screen, and the repeats neither close the window nor act again.
xset r on
xset r rate 150 50
xdotool keydown --window "$wid" Escape
check "a held Escape goes back to the title screen" within 10 title_screen held-title
# 1.5 s held is some 65 repeats at this rate.
sleep 1.5
xdotool keyup --window "$wid" Escape
check "after a held Escape the game still runs" running
check "after a held Escape the title screen shows" within 10 title_screen held-released
check "a new press of Escape ends the game with status 0" \
  eval 'xdotool key --window "$wid" Escape; ended_with 0'
check "the game printed nothing" equals "$(cat "$out/title-stderr.txt")" ""

# --- Each sound file replaced by something that is no sound file: the game plays a
# stage to its end and goes back to the title screen in silence, its memory small.
cp "$nelup" "$out/p-nelup"
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$game/status"; }
for kind in folder fifo zero mem; do
  app="$out/app-$kind"
  mkdir -p "$app"
  cp "$out/p-nelup" "$app/nelup"
  for name in Nelup1.mid Nelup2.mid Nelup3.mid Nelup1.wav Nelup2.wav Nelup3.wav; do
    case $kind in
      folder) mkdir "$app/$name" ;;
      fifo) mkfifo "$app/$name" ;;
      zero) ln -s /dev/zero "$app/$name" ;;
      mem) ln -s /proc/self/mem "$app/$name" ;;
    esac
  done
  "$app/nelup" 2>"$out/$kind-stderr.txt" &
  game=$!
  check "with sound files as $kind the window appears" appears
  xdotool key --window "$wid" Up
  check "with sound files as $kind Up starts stage 1" within 10 in_stage
  game_over() { [ -n "$wid" ] && shot "$kind-over" && banner "$kind-over" 1; }
  check "with sound files as $kind the stage is lost" within 10 game_over
  check "with sound files as $kind Escape goes back to the title screen" \
    eval 'xdotool key --window "$wid" Escape; within 10 title_screen "$kind-title"'
  check "with sound files as $kind the memory stays under 1 GB" at_most "$(peak_kb)" 1048576
  check "with sound files as $kind Escape ends the game with status 0" \
    eval 'xdotool key --window "$wid" Escape; ended_with 0'
  check "with sound files as $kind nothing is printed" equals "$(cat "$out/$kind-stderr.txt")" ""
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
