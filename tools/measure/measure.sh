#!/usr/bin/env bash
# Measures the real program in a virtual X server: 20 s on the title screen and
# 5 s on a still GAME OVER screen. Prints the CPU time per wall-clock second
# (all of the program's threads, the music's synthesiser included), the peak
# resident memory, and the play timer's mean period with the 99th percentile of
# its deviation from 40 ms, read from the tick log that only a measurement build
# writes. The measurement build lives in build/measure.
#   tools/measure/measure.sh [TITLE_SECONDS [STILL_SECONDS]]
set -euo pipefail
cd "$(dirname "$0")/../.."
title_seconds=${1:-20}
still_seconds=${2:-5}
build=build/measure

cmake --preset release -B "$build" -DNELUP_TICK_LOG=ON -DNELUP_BUILD_TESTS=OFF \
  -DNELUP_BUILD_BENCHMARKS=OFF -DNELUP_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target nelup >/dev/null
nelup=$build/bin/nelup
log=$build/bin/nelup-ticks.log
work=$(mktemp -d)
rm -f "$log"

Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; [ -n "${game:-}" ] && kill $game 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"

# The sound goes the whole way through SDL's mixer in real time, into nowhere.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$nelup" 2>"$work/stderr" &
game=$!
wid=""
for _ in $(seq 100); do
  wid=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | head -1 || true)
  [ -n "$wid" ] && break
  sleep 0.05
done
[ -n "$wid" ] || { echo "measure: the window did not appear" >&2; cat "$work/stderr" >&2; exit 1; }

ticks_per_second=$(getconf CLK_TCK)
# CPU clock ticks used so far: by the whole program, and by its main thread,
# which runs the window, the timers and the game (the other threads are SDL's
# audio thread with the synthesiser).
cpu() { awk '{ print $14 + $15 }' "/proc/$game/stat"; }
main_cpu() { awk '{ print $14 + $15 }' "/proc/$game/task/$game/stat"; }
now() { date +%s%N; }
# cpu_share SECONDS: CPU seconds per wall second over the next SECONDS.
cpu_share() {
  local c0 m0 t0 c1 m1 t1
  c0=$(cpu) m0=$(main_cpu) t0=$(now)
  sleep "$1"
  c1=$(cpu) m1=$(main_cpu) t1=$(now)
  awk -v c="$((c1 - c0))" -v m="$((m1 - m0))" -v hz="$ticks_per_second" -v t="$((t1 - t0))" \
    'BEGIN { s = hz * t / 1e9; printf "%.2f %% (main thread %.2f %%)", 100 * c / s, 100 * m / s }'
}

sleep 1
title_cpu=$(cpu_share "$title_seconds")
xdotool key --window "$wid" Up
sleep 2  # the worm runs out of the top of the field after 1.2 s
still_cpu=$(cpu_share "$still_seconds")
peak_rss=$(awk '/^VmHWM/ { printf "%.1f MB", $2 / 1024 }' "/proc/$game/status")
kill -TERM "$game"
wait "$game" || true
game=""

# period_stats MODE SKIP: mean period and 99th-percentile deviation from 40 ms of
# the ticks in that mode, less the first SKIP of them.
period_stats() {
  awk -v mode="$1" -v skip="$2" \
    '$2 == mode { if (n++ > skip) print ($1 - last) / 1e6; last = $1 }' "$log" >"$work/periods"
  local count mean p99
  count=$(wc -l <"$work/periods")
  [ "$count" -gt 0 ] || { echo "no ticks"; return; }
  mean=$(awk '{ s += $1 } END { printf "%.4f", s / NR }' "$work/periods")
  p99=$(awk '{ print ($1 > 40 ? $1 - 40 : 40 - $1) }' "$work/periods" | sort -g |
    awk -v n="$count" 'BEGIN { i = int(0.99 * n); if (i < 0.99 * n) i++; if (i < 1) i = 1 }
                       NR == i { printf "%.3f", $1 }')
  echo "mean period $mean ms over $count ticks, 99th-percentile deviation $p99 ms"
}

echo "title screen, ${title_seconds} s:  CPU $title_cpu of one core; $(period_stats 3 25)"
echo "GAME OVER screen, ${still_seconds} s: CPU $still_cpu of one core; $(period_stats 1 0)"
echo "peak RSS: $peak_rss"
