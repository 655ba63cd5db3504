#!/usr/bin/env bash
# Each pattern of the machine-readable copyright file names files of the source tree,
# as the format wants: every one matches at least one file there.
# Usage: check_copyright.sh COPYRIGHT SOURCE_DIR
set -euo pipefail
copyright=$(realpath "$1")
cd "$2"
fail() { echo "FAIL: $*" >&2; exit 1; }

mapfile -t files < <(find . \( -name .git -o -path ./build \) -prune -o -type f -print | sed 's|^\./||')
mapfile -t patterns < <(sed -n 's/^Files: *//p' "$copyright" | tr ' ' '\n' | sed '/^$/d')
[ ${#patterns[@]} -gt 0 ] || fail "no Files: patterns in $copyright"
for pattern in "${patterns[@]}"; do
  matched=""
  for f in "${files[@]}"; do
    # In the format, * and ? match across folders too, as they do here.
    # shellcheck disable=SC2053 # the pattern is meant as a pattern
    if [[ $f == $pattern ]]; then
      matched=$f
      break
    fi
  done
  [ -n "$matched" ] || fail "Files: $pattern matches nothing in the source tree"
  echo "Files: $pattern matches $matched"
done
echo "copyright ok"
