#!/usr/bin/env bash
# Builds the Debian source and binary packages as a packager would, from a copy of the
# source tree (its build folders left out) in OUT/nelup-VERSION, and prints the path
# of the .deb made in OUT, beside the .dsc and the .changes.
# Usage: build_deb.sh SOURCE_DIR OUT
set -euo pipefail
source=$(realpath "$1")
out=$(realpath "$2")
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(dpkg-parsechangelog -l "$source/debian/changelog" -SVersion)
tree=$out/nelup-$version
mkdir -p "$tree"
tar -C "$source" --exclude=./build --exclude=./.git --exclude='./obj-*' \
  --exclude=./debian/nelup --exclude=./debian/.debhelper -cf - . | tar -C "$tree" -xf -
# Four jobs: the package tests share the machine with the rest of the suite.
(cd "$tree" && DEB_BUILD_OPTIONS=parallel=4 dpkg-buildpackage -us -uc) \
  >"$out/build.log" 2>&1 || { tail -n 40 "$out/build.log" >&2; fail "dpkg-buildpackage failed"; }
deb=$out/nelup_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$out" >&2; fail "no $deb"; }
echo "$deb"
