#!/usr/bin/env bash
# The real program beside an X server in an IPC namespace of its own, as in a
# container that shares the X socket but not the IPC. The server's namespace holds
# a decoy segment, all magenta, under the id that the game's first segment gets in
# a fresh namespace of its own (0, the first of any namespace), and the game runs
# in one. Through the server's socket it hands its memory over as a file and no id
# is shared; over TCP, where no file passes, the segment the server finds under
# the game's id is the decoy, which the game sees through a pattern read back and
# leaves: the field goes in the requests. Either way the GAME OVER field is the
# very one the game drew, pixel for pixel. (The window tests show the field through
# a segment the server has read back as ours.) Namespaces need root: without, the
# test is skipped.
#   shared_memory_test.sh NELUP E2E_PROBE OUTPUT_DIR
set -uo pipefail

if [ "$(id -u)" -ne 0 ] || ! unshare --ipc true 2>/dev/null; then
  echo "IPC namespaces need root: skipped"
  exit 77
fi
source "$(dirname "$0")/../e2e/harness.sh"  # its own X server stays unused
confirm_premise "$probe"
trap 'kill $xvfb 2>/dev/null; [ -n "${decoy:-}" ] && kill $decoy 2>/dev/null;
      [ -n "${apart:-}" ] && kill $apart 2>/dev/null;
      [ -n "${game:-}" ] && kill -CONT $game 2>/dev/null && kill $game 2>/dev/null' EXIT

# The server, in a namespace of its own, listening on TCP as well.
unshare --ipc Xvfb -displayfd 4 -screen 0 1024x768x24 -listen tcp -noreset \
  4>"$out/apart-display" >"$out/apart-xvfb.log" 2>&1 &
apart=$!
wait_for "an X server starts in an IPC namespace of its own" 20 test -s "$out/apart-display"
number=$(cat "$out/apart-display")
# More than the game's segment holds, so that the server takes any image from it.
nsenter --ipc --target "$apart" "$probe" decoy 4194304 >"$out/decoy-id" &
decoy=$!
wait_for "a decoy segment lies in the server's namespace" 10 test -s "$out/decoy-id"
check "premise: the decoy has the id a fresh namespace gives first" equals "$(cat "$out/decoy-id")" 0
# What showing the game's segment by its id alone would show, either way.
for display in ":$number" "127.0.0.1:$number"; do
  DISPLAY=$display unshare --ipc "$probe" server-segment 0 >"$out/unchecked"
  check "premise: the server at $display shows the decoy for segment 0 of another namespace" \
    equals "$(cat "$out/unchecked")" 256
done

maps_name() { grep -q -e "$1" "/proc/$game/maps" 2>/dev/null; }
lost() { "$probe" lost-window "$wid" "$seed" "$title_ticks" >"$out/n" || { cat "$out/n"; return 1; }; }
left_game_over() { ! "$probe" lost-window "$wid" "$seed" "$title_ticks" >/dev/null; }

# play NAME HOW...: a game started through HOW (a command that runs the rest), lost
# without steering, and left by Escape; its memory checked while it runs.
play() {
  local name=$1
  shift
  "$@" env SDL_AUDIODRIVER=dummy "$nelup" --seed "$seed" 2>"$out/$name-stderr.txt" &
  game=$!
  window_appears "$name: the window appears"
  xdotool key --window "$wid" Up
  wait_for "$name: Up starts stage 1" 10 caption_is "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000"
  wait_for "$name: GAME OVER shows the very field the game drew" "$replaying_limit" lost
  memory_check "$name"
  xdotool key --window "$wid" Escape
  wait_for "$name: Escape leaves the GAME OVER screen" 10 left_game_over
  xdotool key --window "$wid" Escape
  ended_with "$name: Escape back and out ends the game with status 0" 0
  check "$name: the game printed nothing" equals "$(cat "$out/$name-stderr.txt")" ""
}

export DISPLAY=":$number"
memory_check() { check "$1: the field goes through a memfd of the game's" maps_name 'memfd:nelup-x11-field'; }
play "through the socket" unshare --ipc

export DISPLAY="127.0.0.1:$number"
memory_check() {
  check "$1: the game keeps no segment the server read otherwise" \
    bash -c "! grep -q SYSV /proc/$game/maps"
}
play "over TCP, in a namespace of its own" unshare --ipc

summary
[ "$failed" -eq 0 ]
