#!/bin/sh
# The user's own folders before a run of the tests and after it. `note FILE` writes
# down what they hold; `check FILE` fails, naming each, if they hold anything new:
# the home itself, and the folders in it where programs keep their caches, settings
# and data. A home that was not there must still not be there.
set -u
list() {
  if [ ! -d "$HOME" ]; then
    echo "(no folder at $HOME)"
    return
  fi
  echo "(a folder at $HOME)"
  for dir in "$HOME" "${XDG_CACHE_HOME:-$HOME/.cache}" "${XDG_CONFIG_HOME:-$HOME/.config}" \
    "${XDG_DATA_HOME:-$HOME/.local/share}" "${XDG_STATE_HOME:-$HOME/.local/state}"; do
    [ -d "$dir" ] && ls -A1 "$dir" | sed "s|^|$dir/|"
  done | LC_ALL=C sort -u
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
    echo "the user's own folders hold nothing new"
    ;;
  *) echo "usage: real_home.sh note|check FILE" >&2; exit 2 ;;
esac
