#!/usr/bin/env bash
# The real program in a virtual X server, started and played in surroundings that
# went wrong: it shows its window, plays, and ends with status 0 when asked.
#   faults_test.sh NELUP E2E_PROBE OUTPUT_DIR
set -uo pipefail

source "$(dirname "$0")/../e2e/harness.sh"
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
"$nelup" --seed "$seed" 2>"$out/title-stderr.txt" &
game=$!
check "the window appears" appears
wm_name() { LC_ALL=C.UTF-8 xprop -id "$wid" WM_NAME; }
check "WM_NAME carries the caption as compound text" \
  equals "$(wm_name)" 'WM_NAME(COMPOUND_TEXT) = "The ネルプ"'
xdotool key --window "$wid" Up
check "Up starts stage 1" within 10 in_stage
# SDL writes both names, then the game WM_NAME again: the two may be seen apart a moment.
wm_name_is() { equals "$(wm_name)" "$1"; }
wait_for "WM_NAME follows the caption" 10 \
  wm_name_is 'WM_NAME(COMPOUND_TEXT) = "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"'

# --- Escape held down in a stage, with the X server's auto-repeat: the first press
# goes back to the title screen, and the repeats neither close the window nor act again.
xset r on
xset r rate 150 50
# xev sees the keys that the server sends the window, the repeats among them; a
# Shift, which the game ignores, shows when it has begun to watch.
xev -id "$wid" -event keyboard >"$out/xev.txt" 2>&1 &
xev=$!
watching() { xdotool key --window "$wid" shift && grep -q '^KeyPress' "$out/xev.txt"; }
check "xev watches the window's keys" within 10 watching
# Each repeat is a release and a press: 40 lines are some 20 repeats.
repeated() { [ "$(grep -c 'Escape)' "$out/xev.txt")" -ge 40 ]; }
xdotool keydown --window "$wid" Escape
check "a held Escape goes back to the title screen" within 10 title_screen held-title
check "the server repeats the held Escape" within 30 repeated
xdotool keyup --window "$wid" Escape
kill $xev
# Up comes after the repeats: a stage that it starts shows that the game took them
# all, still runs, and stayed on the title screen (a repeat that acted again would
# have ended it there).
xdotool key --window "$wid" Up
check "after a held Escape the game runs on the title screen: Up starts a stage" within 10 in_stage
check "Escape back to the title screen and a new press end the game with status 0" \
  eval 'xdotool key --window "$wid" Escape; within 10 title_screen after-held && xdotool key --window "$wid" Escape; ended_with 0'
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
  "$app/nelup" --seed "$seed" 2>"$out/$kind-stderr.txt" &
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

# --- A sound server that takes the connection and never answers: the window shows
# and the title screen runs while the game still waits for the server, and the game
# ends at once when asked. Once the server is gone the next driver in the list
# opens, and the title song is heard.
server() {  # server NAME: a silent server in $out/NAME, as PULSE_SERVER
  mkdir -p "$out/$1"
  "$(dirname "$0")/silent_server.py" "$out/$1/socket" "$out/$1" &
  server_pid=$!
  within 10 test -S "$out/$1/socket"
  export PULSE_SERVER="unix:$out/$1/socket"
}
waiting_on() { [ -e "$out/$1/connected" ] && [ ! -e "$out/$1/given-up" ]; }

server hang
SDL_AUDIODRIVER=pulseaudio "$nelup" --seed "$seed" 2>"$out/hang-stderr.txt" &
game=$!
check "with a silent sound server the window appears" appears
check "the game asked the sound server" within 10 waiting_on hang
check "the title screen comes up while the server keeps the game waiting" within 10 title_screen hang-1
# The particles move from tick to tick; however late a tick comes, one does.
hang_title_moves() {
  shot hang-2
  "$probe" differ "$out/hang-1.png" "$out/hang-2.png" 2 2 630 451 >"$out/n" &&
    [ "$(cat "$out/n")" -ge 50 ]
}
check "the title screen runs while the server keeps the game waiting" \
  eval 'within 10 hang_title_moves && waiting_on hang'
check "the title screen shows while the server keeps the game waiting" title_screen hang-3
check "with the server still silent Escape ends the game with status 0" \
  eval 'xdotool key --window "$wid" Escape; ended_with 0'
check "with a silent sound server nothing is printed" equals "$(cat "$out/hang-stderr.txt")" ""
touch "$out/hang/release"
wait "$server_pid"

server late
SDL_AUDIODRIVER=pulseaudio,disk SDL_DISKAUDIOFILE="$out/late-sound.s16" "$nelup" --seed "$seed" \
  2>"$out/late-stderr.txt" &
game=$!
check "with a sound server that answers late the window appears" appears
check "the game waits on the late server" within 10 waiting_on late
check "with no device yet nothing is recorded" test ! -s "$out/late-sound.s16"
touch "$out/late/release"
wait "$server_pid"
# 3 s recorded since the device opened, the title song heard in them (32 kHz stereo).
song_heard() {
  [ "$(stat -c %s "$out/late-sound.s16")" -ge 384000 ] &&
    "$probe" rms "$out/late-sound.s16" 192000 >"$out/rms" &&
    awk -v r="$(cat "$out/rms")" 'BEGIN { exit !(r > 0.005) }'
}
check "once the server is gone the title song is heard" within 30 song_heard
check "then Escape ends the game with status 0" \
  eval 'xdotool key --window "$wid" Escape; ended_with 0'
unset PULSE_SERVER

# --- The Japanese font and every SoundFont hidden from the game, in a mount namespace
# of its own: the fonts' folder under an empty one, each SoundFont under a FIFO. Each
# text is printed in a face that has its characters (placeholders where none has),
# and the effects play without music.
hidden() {  # hidden COMMAND...: runs the command with the font and the SoundFonts hidden
  exec unshare -m sh -c '
    mount --bind "$0" /usr/share/fonts/opentype/ipafont-mincho || exit 1
    for font in /usr/share/sounds/sf2/*.sf2; do mount --bind "$0.fifo" "$font" || exit 1; done
    exec "$@"' "$out/no-fonts" "$@"
}
mkdir -p "$out/no-fonts"
mkfifo "$out/no-fonts.fifo"
# The fonts there are then DejaVu's alone (fonts-dejavu-core), whatever else the
# machine has: the faces that the game falls back to are the same everywhere.
cat >"$out/fonts.conf" <<EOF
<?xml version="1.0"?>
<fontconfig><dir>/usr/share/fonts/opentype/ipafont-mincho</dir><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>$out/font-cache</cachedir></fontconfig>
EOF
export FONTCONFIG_FILE=$out/fonts.conf
if ! (hidden true) 2>"$out/unshare.txt"; then
  echo "note: no mount namespace here ($(head -1 "$out/unshare.txt")): the hidden font is not tested"
else
  hidden_banner() { (hidden "$probe" banner "$out/$1.png" 1 "$2") >"$out/n" && at_least "$(cat "$out/n")" 500; }
  hidden_title() {
    [ -n "$wid" ] && shot "$1" && hidden_banner "$1" 3 && hidden_banner "$1" 7 && hidden_banner "$1" 8
  }
  # The game is the process started here (unshare and sh each hand it on by exec).
  (SDL_DISKAUDIOFILE="$out/hidden-sound.s16" hidden "$nelup" --seed "$seed") 2>"$out/hidden-stderr.txt" &
  game=$!
  check "with the font hidden the window appears" appears
  check "with the font hidden the title screen prints its three texts" within 10 hidden_title hidden-title
  check "with the font hidden the title is not printed in the Japanese face" \
    eval '"$probe" banner "$out/hidden-title.png" 1 3 >"$out/n" && at_most "$(cat "$out/n")" 200'
  xdotool key --window "$wid" Up
  check "with the font hidden Up starts stage 1" within 10 in_stage
  hidden_over() { [ -n "$wid" ] && shot hidden-over && hidden_banner hidden-over 1; }
  check "with the font hidden GAME OVER is printed" within 10 hidden_over
  effect_heard() {
    python3 -c 'import sys, array
a = array.array("h", open(sys.argv[1], "rb").read()[: 1 << 24 & ~1])
sys.exit(0 if a and max(map(abs, a)) > 1000 else 1)' "$out/hidden-sound.s16"
  }
  check "without a SoundFont the effect of the lost game is heard" within 10 effect_heard
  check "with the font hidden Escape goes back to the title screen" \
    eval 'xdotool key --window "$wid" Escape; within 10 hidden_title hidden-back'
  check "with the font hidden Escape ends the game with status 0" \
    eval 'xdotool key --window "$wid" Escape; ended_with 0'
  check "with the font hidden nothing is printed" equals "$(cat "$out/hidden-stderr.txt")" ""
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
