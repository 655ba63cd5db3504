#!/usr/bin/env bash
# Runs a window test program beside a virtual X server of 24 bits and a headless
# sway of its own, so that the presenters of both window systems can be tried:
# DISPLAY and WAYLAND_DISPLAY name them, and XDG_CACHE_HOME is a folder of its own
# for the songs the window renders. A display that cannot start is left unset,
# and the cases that need it skip. Listing the tests starts neither.
#   displays.sh PROGRAM ARGUMENT...
set -u
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac

work=$(mktemp -d /tmp/nelup-window-test.XXXXXX)
export XDG_CACHE_HOME=$work/cache
unset DISPLAY WAYLAND_DISPLAY
source "$(dirname "$0")/../e2e/sway.sh"
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp -noreset 4>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; stop_sway; rm -rf "$work"' EXIT
start_sway "$work" >"$work/sway-start.txt" || unset WAYLAND_DISPLAY
for _ in $(seq 400); do
  [ -s "$work/display" ] && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.05
done
[ -s "$work/display" ] && export DISPLAY=":$(cat "$work/display")"
# SDL's Wayland driver keeps a little of what its listeners allocate, and loads
# Mesa's EGL for every window, which it unloads at exit with what it allocated:
# LeakSanitizer can then name neither the module nor the functions, and no
# suppression can pick those leaks out. The Wayland cases run without the check.
case " $* " in
  *Wayland*) [ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ;;
esac
"$@"
