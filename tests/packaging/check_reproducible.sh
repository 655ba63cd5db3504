#!/usr/bin/env bash
# Packs the build folder twice, a second apart at least, once as check_deb.sh does and
# once as the README's recipe does (cpack in the build folder), and wants the same
# bytes: every time in the package is the last commit's. A SOURCE_DATE_EPOCH set by
# the caller wins over the commit's. Usage: check_reproducible.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Whatever the caller's environment holds, the first two packings take the commit's.
unset SOURCE_DATE_EPOCH
commit_time=$(git -C "$source" log -1 --format=%ct 2>/dev/null) || {
  echo "not a git checkout: the package's times are the packing's own"
  exit 77
}

# Packs into a folder of its own and names the package made there.
pack() {
  local out=$scratch/$1
  shift
  "$@" -B "$out" >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "cpack failed: $*"; }
  ls "$out"/nelup_*.deb
}
# The times of every file in the package's data and control archives, as seconds.
times_in() {
  { dpkg-deb --fsys-tarfile "$1" && dpkg-deb --ctrl-tarfile "$1"; } |
    TZ=UTC tar -tv --full-time | awk '{ print $4 " " $5 " UTC" }' | sort -u |
    while read -r stamp; do date -u -d "$stamp" +%s; done
}

first=$(pack first cpack -G DEB --config "$build/CPackConfig.cmake")
# Without fixed times the second package's folders and headers would differ from
# the first's as soon as the clock has moved on.
started=$(date +%s)
for ((i = 0; i < 300 && $(date +%s) == started; i++)); do sleep 0.01; done
second=$(cd "$build" && pack second cpack -G DEB)
a=$(sha256sum <"$first" | cut -d' ' -f1)
b=$(sha256sum <"$second" | cut -d' ' -f1)
echo "sha256 $a (check_deb.sh's way)"
echo "sha256 $b (the README's recipe)"
[ "$a" = "$b" ] || fail "the two packages differ"

stamps=$(times_in "$first")
[ "$stamps" = "$commit_time" ] || fail "times in the package are $(echo $stamps), not the commit's $commit_time"

chosen=1234567890
third=$(pack third env SOURCE_DATE_EPOCH=$chosen cpack -G DEB --config "$build/CPackConfig.cmake")
stamps=$(times_in "$third")
[ "$stamps" = "$chosen" ] || fail "with SOURCE_DATE_EPOCH=$chosen the times are $(echo $stamps)"
echo "package reproducible: every time is the last commit's ($commit_time), or the caller's"
