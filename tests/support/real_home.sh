#!/bin/sh
# The user's own folders before a run of the tests and after it. `note FILE` writes
# down which of the entries in home_entries.txt (what the game and its libraries
# create) are there; `check FILE` fails, naming each, if one is there now that was
# not before. Only those entries count: other programs may write into the home
# while the tests run.
set -u
entries=$(dirname "$0")/home_entries.txt
list() {
  grep -v '^#' "$entries" | while read -r folder entry _; do
    case $folder in
      home) dir=$HOME ;;
      cache) dir=${XDG_CACHE_HOME:-$HOME/.cache} ;;
      config) dir=${XDG_CONFIG_HOME:-$HOME/.config} ;;
      data) dir=${XDG_DATA_HOME:-$HOME/.local/share} ;;
      state) dir=${XDG_STATE_HOME:-$HOME/.local/state} ;;
      *) echo "unknown folder '$folder' in $entries" >&2; exit 2 ;;
    esac
    if [ -e "$dir/$entry" ] || [ -L "$dir/$entry" ]; then echo "$dir/$entry"; fi
  done | LC_ALL=C sort
}
case "${1:-}" in
  note) list >"$2" ;;
  check)
    [ -f "$2" ] || { echo "nothing noted before the run in $2"; exit 1; }
    new=$(list | LC_ALL=C comm -13 "$2" -)
    if [ -n "$new" ]; then
      echo "the tests left these in the user's own folders:"
      echo "$new"
      exit 1
    fi
    echo "the user's own folders hold none of the game's or its libraries' entries anew"
    ;;
  *) echo "usage: real_home.sh note|check FILE" >&2; exit 2 ;;
esac
