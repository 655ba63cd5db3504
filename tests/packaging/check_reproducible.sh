#!/usr/bin/env bash
# Builds the Debian package twice, in two folders and a second apart at least, and
# wants the same bytes: every time in the package is the changelog's, and no build
# path is left in it. Usage: check_reproducible.sh SOURCE_DIR
set -euo pipefail
source=$1
here=$(dirname "$0")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The times of every file in the package's data and control archives, as seconds.
times_in() {
  { dpkg-deb --fsys-tarfile "$1" && dpkg-deb --ctrl-tarfile "$1"; } |
    TZ=UTC tar -tv --full-time | awk '{ print $4 " " $5 " UTC" }' | sort -u |
    while read -r stamp; do date -u -d "$stamp" +%s; done
}

first=$("$here/build_deb.sh" "$source" "$scratch/first")
# Without fixed times the second package's folders and headers would differ from
# the first's as soon as the clock has moved on.
started=$(date +%s)
for ((i = 0; i < 300 && $(date +%s) == started; i++)); do sleep 0.01; done
second=$("$here/build_deb.sh" "$source" "$scratch/second")
a=$(sha256sum <"$first" | cut -d' ' -f1)
b=$(sha256sum <"$second" | cut -d' ' -f1)
echo "sha256 $a (first build)"
echo "sha256 $b (second build)"
[ "$a" = "$b" ] || fail "the two packages differ"

changelog_time=$(dpkg-parsechangelog -l "$source/debian/changelog" -STimestamp)
stamps=$(times_in "$first")
[ "$stamps" = "$changelog_time" ] || fail "times in the package are $(echo $stamps), not the changelog's $changelog_time"
echo "package reproducible: every time is the changelog's ($changelog_time)"
