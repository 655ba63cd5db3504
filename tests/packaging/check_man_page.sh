#!/usr/bin/env bash
# The manual page renders without a single groff warning and has the sections a
# game's page needs, its OPTIONS among them.
set -euo pipefail
page=$1

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  echo "FAIL: groff warns about $page" >&2
  exit 1
fi

sections=$(grep -E '^\.SH ' "$page" | sed 's/^\.SH //')
expected=$'NAME\nSYNOPSIS\nDESCRIPTION\nOPTIONS\nCONTROLS\nFILES'
if [ "$sections" != "$expected" ]; then
  printf 'FAIL: sections are\n%s\nexpected\n%s\n' "$sections" "$expected" >&2
  exit 1
fi
grep -q '^\.TH NELUP 6 ' "$page" || { echo "FAIL: not a section-6 page" >&2; exit 1; }

# The FILES section names all six sound files.
for f in Nelup1.mid Nelup2.mid Nelup3.mid Nelup1.wav Nelup2.wav Nelup3.wav; do
  LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | grep -q "$f" \
    || { echo "FAIL: $f missing from FILES" >&2; exit 1; }
done
# OPTIONS names every option the program takes.
for option in --seed --help --version; do
  LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | grep -q -e "$option" \
    || { echo "FAIL: $option missing from OPTIONS" >&2; exit 1; }
done
echo "man page ok"
