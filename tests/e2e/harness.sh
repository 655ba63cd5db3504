# The end-to-end tests' common ground, sourced by each script with its own arguments
# (NELUP E2E_PROBE OUTPUT_DIR ...): the program, the probe and a fresh output folder
# in $nelup, $probe and $out; one line per check, waits that poll for their
# condition, a virtual X server on a free display of its own, which the games go to
# unless a script says otherwise, and the window's screenshots and caption (the
# window in $wid, the game's process in $game).

nelup=$1
probe=$2
out=$3
rm -rf "$out"
mkdir -p "$out"

passed=0
failed=0
check() {  # check NAME COMMAND...: one line per check, a failure shown with what it saw
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
  fi
}
at_least() { [ "$1" -ge "$2" ] || { echo "     saw $1, wanted at least $2"; return 1; }; }
at_most() { [ "$1" -le "$2" ] || { echo "     saw $1, wanted at most $2"; return 1; }; }
equals() { [ "$1" == "$2" ] || { echo "     saw '$1', wanted '$2'"; return 1; }; }

summary() { echo "$passed passed, $failed failed"; }
# give_up NAME: a check whose wait ran out; what comes after it rests on it, so the
# script ends here with what it saw, long before CTest's own time limit.
give_up() {
  failed=$((failed + 1))
  echo "FAIL $1"
  echo "     (the checks after this one rest on it: stopping here)"
  summary
  exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# wait_for NAME LIMIT COMMAND...: runs the command again and again, 0.1 s apart, until
# it succeeds (one "ok" line) or LIMIT seconds have passed (a failure with what the
# last try saw, and the end of the script). The limits are generous: a busy machine
# is slow, never wrong.
wait_for() {
  local name=$1 limit=$2 seen deadline
  shift 2
  deadline=$(($(now_ms) + limit * 1000))
  until seen=$("$@" 2>&1); do
    if [ "$(now_ms)" -ge "$deadline" ]; then
      [ -n "$seen" ] && echo "$seen"
      echo "     still so after $limit s"
      give_up "$name"
    fi
    sleep 0.1
  done
  passed=$((passed + 1))
  echo "ok   $name"
}

# Without -noreset the server resets whenever its last client leaves, and a game
# started just then finds no display.
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp -noreset 4>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; [ -n "${game:-}" ] && kill -CONT $game 2>/dev/null && kill $game 2>/dev/null' EXIT
wait_for "the virtual X server starts" 20 test -s "$out/display"
export DISPLAY=":$(cat "$out/display")"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

# Field pixel (x, y) is at (x + 2, y + 2) of the window, inside its frame.
shot() { import -window "$wid" "png:$out/$1.png"; }
caption() { xprop -id "$wid" _NET_WM_NAME | sed -e 's/^[^"]*"//' -e 's/"$//'; }
caption_is() { equals "$(caption)" "$1"; }
game_window() {  # the visible window of the game's process, into wid
  wid=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | sed -n 1p)
  [ -n "$wid" ] && return 0
  if ! kill -0 "$game" 2>/dev/null; then
    wait "$game"
    echo "     the game ended with status $? before its window showed"
    return 1
  fi
  echo "     no visible window of process $game yet"
  return 1
}
find_window() {  # waits up to 20 s for the game's window, into wid
  local deadline
  deadline=$(($(now_ms) + 20000))
  until game_window >"$out/seen"; do
    if [ "$(now_ms)" -ge "$deadline" ] || ! kill -0 "$game" 2>/dev/null; then
      cat "$out/seen"
      return 1
    fi
    sleep 0.1
  done
}
window_appears() {  # window_appears NAME: a check that ends the script when it fails
  if find_window; then
    passed=$((passed + 1))
    echo "ok   $1"
  else
    give_up "$1"
  fi
}

# The desktop entry's name, which the window is known by (its class and app id).
app_id=$(sed -n 's/^StartupWMClass=//p' "$(dirname "${BASH_SOURCE[0]}")/../../packaging/io.github.nelup.Nelup.desktop")

# The game's process maps no GL at all: no EGL or GLX, no Mesa driver, no LLVM.
no_gl_mapped() {
  local seen
  seen=$(grep -oE '[^/]*(libEGL|libGL|libLLVM|_dri\.so|libgallium)[^/]*$' "/proc/$game/maps" 2>/dev/null |
    sort -u | tr '\n' ' ')
  [ -z "$seen" ] && return 0
  echo "     the game maps $seen"
  return 1
}

# The seed every game in the tests starts its random source from (--seed), with its
# premise: a stage started within the first 340 title ticks (13.6 s) and lost without
# steering eats no target on the worm's way up, nor does its restart by a double
# click; so the caption of such a stage reads SCORE:000 HI-SCORE:000 throughout.
seed=325342
title_ticks=340
confirm_premise() {  # confirm_premise PROBE: replays the game to confirm it, first of all
  check "premise: with seed $seed no target lies on the worm's way up" \
    "$1" premise "$seed" "$title_ticks"
  [ "$failed" -eq 0 ] || give_up "the seed's premise holds"
}
# began_in_confirmed_ticks SHOT: the stage lost in the shot began within the title
# ticks that the premise was confirmed for, as the game counted them: its field is
# the one that a stage begun after one of 0 to $title_ticks title ticks leaves.
# A wait whose every try replays those starts (began_in_confirmed_ticks, the probe's
# lost-window) spends seconds on each try that misses, many more under a sanitizer on
# a busy machine, and the stage itself takes seconds to be lost: it gets a minute.
replaying_limit=60
began_in_confirmed_ticks() {
  "$probe" lost "$out/$1.png" "$seed" "$title_ticks" >"$out/$1-ticks" ||
    { sed 's/^/     /' "$out/$1-ticks"; return 1; }
}

# ended_with NAME STATUS: waits up to 10 s for the game to end, and checks its status.
ended_with() {
  local deadline status
  deadline=$(($(now_ms) + 10000))
  while kill -0 "$game" 2>/dev/null; do
    if [ "$(now_ms)" -ge "$deadline" ]; then
      kill -9 "$game"
      echo "     still running after 10 s"
      give_up "$1"
    fi
    sleep 0.05
  done
  wait "$game"
  status=$?
  game=""
  check "$1" equals "$status" "$2"
}
