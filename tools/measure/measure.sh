#!/usr/bin/env bash
# Measures the real program in a virtual X server: the title screen, play (the
# worm circling with Left held, the stage started again whenever it is lost) and
# a still GAME OVER screen. For each it prints the CPU time per wall-clock second
# of the whole program and of each of its threads (the main thread runs the
# window, the timers and the game; SDL's audio thread runs the mixer and the
# music's synthesiser), then the peak resident memory, the time from the
# program's start to its first picture (and the presenter that showed it), and
# the play timer's mean period with the 99th percentile of its deviation from
# 40 ms, read from the tick log that only a measurement build writes. The
# measurement build lives in build/measure.
#   tools/measure/measure.sh [--wayland | --depth=BITS] [--title=S] [--play=S] [--over=S]
# (defaults 20, 20 and 5 seconds; 0 skips that screen's measurement; the X
# server's screen has 24 bits unless --depth says 30 or 16). With --wayland the
# program runs in a headless sway instead (sway, grim, wtype and jq installed);
# there a key held through wtype lasts as long as its process, so each hold of
# Left lasts until the end of play.
set -euo pipefail
cd "$(dirname "$0")/../.."
title_seconds=20
play_seconds=20
over_seconds=5
wayland=false
depth=24
for arg in "$@"; do
  case $arg in
    --wayland) wayland=true ;;
    --depth=*) depth=${arg#*=} ;;
    --title=*) title_seconds=${arg#*=} ;;
    --play=*) play_seconds=${arg#*=} ;;
    --over=*) over_seconds=${arg#*=} ;;
    *)
      sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0" >&2
      exit 2
      ;;
  esac
done
build=build/measure

cmake --preset release -B "$build" -DNELUP_TICK_LOG=ON -DNELUP_BUILD_TESTS=OFF \
  -DNELUP_BUILD_BENCHMARKS=OFF -DNELUP_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target nelup >/dev/null
nelup=$build/bin/nelup
log=$build/bin/nelup-ticks.log
work=$(mktemp -d)
rm -f "$log"

xvfb=""
trap '[ -n "${game:-}" ] && kill $game 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null;
      [ ${#holders[@]} -gt 0 ] && kill "${holders[@]}" 2>/dev/null;
      stop_sway; rm -rf "$work"' EXIT
source tests/e2e/sway.sh
holders=()
if $wayland; then
  start_sway "$work" >&2 || exit 1
  unset DISPLAY
  shown() { [ "$(sway_window | jq -r '.visible')" == true ]; }
  press() { wtype -s 200 -k "$1"; }
  # Left is held until the end of play, by a wtype of its own for each stage;
  # each lets it go then.
  hold_left() {
    local ms=$((play_seconds * 1000))
    [ -n "${end:-}" ] && ms=$(((end - $(now)) / 1000000))
    [ "$ms" -gt 0 ] || return 0
    wtype -P Left -s "$ms" -p Left &
    holders+=($!)
  }
  release_left() {
    local holder
    for holder in "${holders[@]}"; do wait "$holder" || true; done
    holders=()
  }
  restart() { start_circling; }
else
  Xvfb -displayfd 4 -screen 0 "1024x768x$depth" -nolisten tcp 4>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(cat "$work/display")"
  unset WAYLAND_DISPLAY
  shown() {
    wid=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | sed -n 1p || true)
    [ -n "$wid" ]
  }
  press() { xdotool key --window "$wid" "$1"; }
  hold_left() { xdotool keydown --window "$wid" Left; }
  release_left() { xdotool keyup --window "$wid" Left; }
  restart() { release_left; start_circling; }
fi
unset SDL_VIDEODRIVER

# The sound goes the whole way through SDL's mixer in real time, into nowhere.
launched=$(date +%s%N)
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$nelup" 2>"$work/stderr" &
game=$!
appeared=false
for _ in $(seq 100); do
  shown && appeared=true && break
  sleep 0.05
done
$appeared || { echo "measure: the window did not appear" >&2; cat "$work/stderr" >&2; exit 1; }

now() { date +%s%N; }
# snapshot FILE: the wall clock, then one line per thread: id, CPU time used so
# far in ns (the scheduler's own account, finer than the clock ticks of stat),
# name (which may hold spaces).
snapshot() {
  {
    now
    for task in /proc/"$game"/task/*; do
      { read -r ns _ <"$task/schedstat" && read -r name <"$task/comm" &&
        echo "${task##*/} $ns $name"; } 2>/dev/null || true
    done
  } >"$1"
}
# share BEFORE AFTER: the whole program's CPU share between two snapshots, then
# each thread's: the main thread first, the others summed by name, numbers in
# a name as # (a pool of 15 "llvmpipe-#" threads is one entry), idle ones left out.
share() {
  awk -v main="$game" '
    FNR == 1 { if (NR == 1) t0 = $1; else t1 = $1; next }
    { name = $3; for (i = 4; i <= NF; i++) name = name " " $i
      gsub(/[0-9]+/, "#", name)
      if ($1 == main) name = "main thread" }
    NR == FNR { before[$1] = $2; next }
    { used = $2 - before[$1]; total += used; by[name] += used; threads[name]++
      if (!(name in order)) { order[name] = ++n; names[n] = name } }
    END {
      s = t1 - t0
      printf "%.2f %% of one core (", 100 * total / s
      sep = ""
      if ("main thread" in by) { printf "main thread %.2f %%", 100 * by["main thread"] / s; sep = ", " }
      for (i = 1; i <= n; i++) {
        name = names[i]
        if (name == "main thread" || 100 * by[name] / s < 0.005) continue
        label = name
        if (threads[name] > 1) label = label " x" threads[name]
        printf "%s%s %.2f %%", sep, label, 100 * by[name] / s
        sep = ", "
      }
      printf ")"
    }' "$1" "$2"
}
# The mode of the last play tick: 0 in a stage, 1 GAME OVER, 2 stage clear, 3 title.
# The log is written out at each change of mode; a line may be cut at its end. Its
# first line, "shown NS PRESENTER", is the first picture's wall-clock time.
mode() { tail -c 4096 "$log" 2>/dev/null | awk '/^[0-9]+ [0-9]+$/ { m = $2 } END { print m }'; }
wait_mode() {  # wait_mode MODE: until the play tick runs in that mode, within 10 s
  for _ in $(seq 200); do
    [ "$(mode)" == "$1" ] && return 0
    sleep 0.05
  done
  echo "measure: the game never reached mode $1" >&2
  exit 1
}
start_circling() {  # starts the stage shown and holds Left once it runs
  press Up
  wait_mode 0
  hold_left
}

sleep 1
# What the program used from its start up to here, its ended threads included.
startup_cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$game/stat")
title_cpu="not measured"
if [ "$title_seconds" != 0 ]; then
  snapshot "$work/a"
  sleep "$title_seconds"
  snapshot "$work/b"
  title_cpu=$(share "$work/a" "$work/b")
fi

# Play: the worm circles to the left; a lost or cleared stage is started again.
restarts=0
play_cpu="not measured"
if [ "$play_seconds" != 0 ]; then
  start_circling
  snapshot "$work/a"
  end=$(($(now) + play_seconds * 1000000000))
  while [ "$(now)" -lt "$end" ]; do
    if [ "$(mode)" != 0 ]; then
      restart
      restarts=$((restarts + 1))
    fi
    sleep 0.1
  done
  snapshot "$work/b"
  play_cpu="$(share "$work/a" "$work/b"); started again $restarts times"
  release_left
else
  press Up
fi
# Without steering the worm soon runs into something; the GAME OVER effect
# (0.6 s) has ended a second later.
wait_mode 1
sleep 1
over_cpu="not measured"
if [ "$over_seconds" != 0 ]; then
  snapshot "$work/a"
  sleep "$over_seconds"
  snapshot "$work/b"
  over_cpu=$(share "$work/a" "$work/b")
fi
peak_rss=$(awk '/^VmHWM/ { printf "%.1f MB", $2 / 1024 }' "/proc/$game/status")
first_picture=$(awk -v launched="$launched" '$1 == "shown" {
    printf "%.0f ms after the start, through the %s presenter", ($2 - launched) / 1e6, $3; exit }' "$log")
kill -TERM "$game"
wait "$game" || true
game=""

# period_stats MODE SKIP: mean period and 99th-percentile deviation from 40 ms
# between consecutive ticks in that mode, less the first SKIP of them.
period_stats() {
  awk -v mode="$1" -v skip="$2" \
    '$2 == mode && last_mode == mode { if (n++ >= skip) print ($1 - last) / 1e6 }
     { last = $1; last_mode = $2 }' "$log" >"$work/periods"
  local count mean p99
  count=$(wc -l <"$work/periods")
  [ "$count" -gt 0 ] || { echo "no ticks${3:+: $3}"; return; }
  mean=$(awk '{ s += $1 } END { printf "%.4f", s / NR }' "$work/periods")
  p99=$(awk '{ print ($1 > 40 ? $1 - 40 : 40 - $1) }' "$work/periods" | sort -g |
    awk -v n="$count" 'BEGIN { i = int(0.99 * n); if (i < 0.99 * n) i++; if (i < 1) i = 1 }
                       NR == i { printf "%.3f", $1 }')
  echo "mean period $mean ms over $count ticks, 99th-percentile deviation $p99 ms"
}

if $wayland; then echo "under sway (headless, pixman):"; else echo "under Xvfb, $depth bits:"; fi
echo "title screen, ${title_seconds} s: CPU $title_cpu"
echo "    $(period_stats 3 25)"
echo "play, ${play_seconds} s: CPU $play_cpu"
echo "    $(period_stats 0 0)"
echo "GAME OVER screen, ${over_seconds} s: CPU $over_cpu"
echo "    $(period_stats 1 0 "a tick on a still screen changes nothing, and the program sleeps through it")"
echo "peak RSS: $peak_rss"
echo "first picture: ${first_picture:-not recorded}"
echo "start-up until the title screen was measured: $startup_cpu s of CPU"
