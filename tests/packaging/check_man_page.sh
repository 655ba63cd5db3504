#!/usr/bin/env bash
# The manual page renders without a single warning, from groff or from man as lintian
# runs it, has the sections a game's page needs, its OPTIONS among them, and reads in
# the manual's index (whatis, apropos) as its NAME line reads rendered.
set -euo pipefail
page=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export LC_ALL=C.UTF-8

# groff reads the page through preconv, as man does.
warnings=$(groff -k -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  fail "groff warns about $page"
fi
warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  fail "man warns about $page"
fi

# The index of a manual tree holding only this page, as mandb builds it for the
# installed one.
mkdir -p "$scratch/man/man6"
gzip -9n <"$page" >"$scratch/man/man6/nelup.6.gz"
mandb -q -u -c "$scratch/man" 2>&1 || fail "mandb could not index $page"
# Rendered, NAME is "nelup - <what it is>"; the index must say the same.
# Rendered once and read from the variable: a reader that stops at its first match
# would leave man writing into a closed pipe, and pipefail would count that a failure.
page_text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
rendered=$(sed -n '/^NAME/{n;s/^ *nelup - //p;q}' <<<"$page_text")
[ -n "$rendered" ] || fail "no NAME line rendered"
case $rendered in *'['u* | *\\*) fail "the rendered NAME holds escapes: $rendered" ;; esac
whatis=$(whatis -M "$scratch/man" nelup) || fail "whatis does not know nelup"
apropos=$(man -M "$scratch/man" -k worm) || fail "apropos finds nothing for worm"
echo "whatis nelup: $whatis"
echo "apropos worm: $apropos"
for line in "$whatis" "$apropos"; do
  [[ $line =~ ^nelup\ \(6\)\ +-\ (.*)$ ]] || fail "the index's line is: $line"
  [ "${BASH_REMATCH[1]}" = "$rendered" ] \
    || fail "the index says '${BASH_REMATCH[1]}' where the page says '$rendered'"
done

sections=$(grep -E '^\.SH ' "$page" | sed 's/^\.SH //')
expected=$'NAME\nSYNOPSIS\nDESCRIPTION\nOPTIONS\nCONTROLS\nFILES'
if [ "$sections" != "$expected" ]; then
  printf 'FAIL: sections are\n%s\nexpected\n%s\n' "$sections" "$expected" >&2
  exit 1
fi
grep -q '^\.TH NELUP 6 ' "$page" || { echo "FAIL: not a section-6 page" >&2; exit 1; }

# The FILES section names all six sound files.
for f in Nelup1.mid Nelup2.mid Nelup3.mid Nelup1.wav Nelup2.wav Nelup3.wav; do
  grep -q -e "$f" <<<"$page_text" || fail "$f missing from FILES"
done
# OPTIONS names every option the program takes.
for option in --seed --help --version; do
  grep -q -e "$option" <<<"$page_text" || fail "$option missing from OPTIONS"
done
echo "man page ok"
