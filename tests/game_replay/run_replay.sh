#!/usr/bin/env bash
# Runs one replay file through the replay runner and checks what it printed.
# In the file, "#= text" lines name texts that must appear in the output in that
# order (each on the line of the one before or later), "#== text" a whole line;
# "#exit N" the expected exit status (0 when absent); "#err text" a text that
# standard error must hold.
set -uo pipefail
replay=$1
file=$2
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

"$replay" <"$file" >"$out" 2>"$err"
status=$?
want=$(sed -n 's/^#exit \([0-9]*\)$/\1/p' "$file")
want=${want:-0}
if [ "$status" != "$want" ]; then
  echo "exit status $status, expected $want"
  cat "$err"
  exit 1
fi

line=1
while IFS= read -r expect; do
  whole=()
  if [ "${expect:0:2}" = "= " ]; then
    whole=(-x)
    expect=${expect:2}
  fi
  # Every reader takes all its input, and no match is an empty answer, not a failure.
  found=$(tail -n +"$line" "$out" | { grep -n -F "${whole[@]}" -- "$expect" || true; } | sed -n '1s/:.*//p')
  if [ -z "$found" ]; then
    echo "not found from output line $line on: $expect"
    echo "--- output:"
    cat "$out"
    exit 1
  fi
  line=$((line + found - 1))
done < <(sed -n 's/^#=\(=\? \)/\1/p' "$file" | sed 's/^ //')

while IFS= read -r expect; do
  if ! grep -q -F -- "$expect" "$err"; then
    echo "standard error lacks: $expect"
    cat "$err"
    exit 1
  fi
done < <(sed -n 's/^#err //p' "$file")
exit 0
