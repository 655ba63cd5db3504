#!/usr/bin/env bash
# Starts the game PROGRAM in a virtual X server with SDL's disk audio driver and
# wants its title song heard within its first seconds of sound, and SIGTERM to end
# it with status 0. The seed does not matter here: the title song is the same
# whatever the random source gives. Usage: hear_title_song.sh PROGRAM
set -euo pipefail
program=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

audio=$scratch/audio.raw
status=0
# Three seconds of 16-bit stereo at 32 kHz, waited for as long as a busy machine needs.
# shellcheck disable=SC2016 # expanded by the inner shell
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$audio xvfb-run -a sh -c '
  "$1" --seed 1 & pid=$!
  tries=0
  while [ "$(stat -c %s "$2" 2>/dev/null || echo 0)" -lt 384000 ] && [ $tries -lt 600 ]; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    tries=$((tries + 1))
  done
  kill -TERM "$pid"
  wait "$pid"' sh "$program" "$audio" || status=$?
[ "$status" = 0 ] || fail "$program ended with status $status"
[ -s "$audio" ] || fail "$program wrote no audio"
# 16-bit stereo samples: the loudest one shows whether the song played.
peak=$(od -An -v -td2 -w2 "$audio" | awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')
[ "$peak" -gt 1000 ] || fail "$program was silent (peak $peak)"
echo "$program played its title song: $(stat -c %s "$audio") bytes of audio, peak $peak"
