# The end-to-end tests' common ground, sourced with $out set: one line per check,
# a virtual X server on a free display of its own, and the window's screenshots
# and caption (the window in $wid, the game's process in $game).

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

Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$out/display")"
trap 'kill $xvfb 2>/dev/null; [ -n "${game:-}" ] && kill $game 2>/dev/null' EXIT

# Field pixel (x, y) is at (x + 2, y + 2) of the window, inside its frame.
shot() { import -window "$wid" "png:$out/$1.png"; }
caption() { xprop -id "$wid" _NET_WM_NAME | sed -e 's/^[^"]*"//' -e 's/"$//'; }
find_window() {  # the visible window of the game's process, into wid, within 5 s
  wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | head -1)
    [ -n "$wid" ] && return 0
    sleep 0.05
  done
  return 1
}
