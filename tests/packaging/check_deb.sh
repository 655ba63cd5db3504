#!/usr/bin/env bash
# Builds the Debian packages from the source tree (build_deb.sh) and reads the binary
# one back with dpkg-deb: its fields (section games, version, the computed library
# dependencies plus the font and the SoundFont), its files (exactly the install tree,
# owned by root, programs executable), its binaries (stripped of symbols and of the
# compiler's .comment, bound at load time); then lintian checks the source and binary
# packages as Debian would. Usage: check_deb.sh SOURCE_DIR
set -euo pipefail
source=$1
here=$(dirname "$0")
id=io.github.nelup.Nelup
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$("$here/build_deb.sh" "$source" "$scratch")
changes=${deb%.deb}.changes
[ -f "$changes" ] || fail "no $changes"
ls "$scratch"/nelup_1.08.dsc >/dev/null || fail "no source package"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = nelup ] || fail "Package is $(field Package)"
[ "$(field Version)" = 1.08 ] || fail "Version is $(field Version)"
[ "$(field Section)" = games ] || fail "Section is $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority is $(field Priority)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
# One entry per comma-separated clause, alternatives kept together.
clauses=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ *$//')
has_clause() { grep -qE "$1" <<<"$clauses" || fail "Depends has no clause matching $1"; }
has_clause '^fonts-ipafont-mincho$'
has_clause '^timgm6mb-soundfont \| fluid-soundfont-gm \| sf2-soundfont-gm$'
# Computed from the program by dpkg-shlibdeps: the C library and SDL at least.
has_clause '^libc6 \(>= [0-9.]+\)$'
has_clause '^libsdl2-2\.0-0 \(>= [0-9.+~]+\)$'
# The title bar on desktops where the window draws its own.
[ "$(field Recommends)" = libdecor-0-plugin-1-cairo ] || fail "Recommends is '$(field Recommends)'"

stand_in=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/nelup/libnelup-wayland-surface.so
listing=$(dpkg-deb -c "$deb")
files=$(echo "$listing" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort)
want=$(
  {
    echo usr/games/nelup
    echo "$stand_in"
    for n in 1 2 3; do echo "usr/share/games/nelup/Nelup$n.mid"; echo "usr/share/games/nelup/Nelup$n.wav"; done
    for s in 16 32 48 64 128 256; do echo "usr/share/icons/hicolor/${s}x$s/apps/$id.png"; done
    echo "usr/share/applications/$id.desktop"
    echo "usr/share/metainfo/$id.metainfo.xml"
    echo usr/share/man/man6/nelup.6.gz
    echo usr/share/doc/nelup/copyright
    echo usr/share/doc/nelup/changelog.gz
  } | sort
)
if [ "$files" != "$want" ]; then
  diff <(echo "$want") <(echo "$files") >&2 || true
  fail "the package's files differ from the expected ones (< expected, > packaged)"
fi
echo "$listing" | awk '$2 != "root/root" { bad = 1; print } END { exit bad }' >&2 \
  || fail "files not owned by root"
grep -qE "^-rwxr-xr-x .* \./usr/games/nelup$" <<<"$listing" || fail "the program is not mode 755"
grep -qE "^-rw-r--r-- .* \./$stand_in$" <<<"$listing" || fail "$stand_in is not mode 644"

# The packed program is stripped and is the program, not a script; its stand-in for
# the Vulkan loader is a stripped shared library that offers the one call SDL looks
# for. Both are bound at load time and carry no .comment.
dpkg-deb -x "$deb" "$scratch/root"
program=$scratch/root/usr/games/nelup
info=$(file -b "$program")
[[ $info == *ELF*pie\ executable*", stripped"* ]] || fail "program is: $info"
info=$(file -b "$scratch/root/$stand_in")
[[ $info == *ELF*shared\ object*", stripped"* ]] || fail "$stand_in is: $info"
exported=$(nm -D --defined-only "$scratch/root/$stand_in" | awk '{ print $3 }')
[ "$exported" = vkGetInstanceProcAddr ] || fail "$stand_in exports: $exported"
for binary in "$program" "$scratch/root/$stand_in"; do
  sections=$(readelf -SW "$binary")
  ! grep -qF ' .comment ' <<<"$sections" || fail "$binary keeps its .comment"
  flags=$(readelf -dW "$binary")
  grep -qE '\(FLAGS\) +BIND_NOW' <<<"$flags" || fail "$binary is not bound at load time"
done

# Debian's own package checker on the source and binary packages: not a tag of level
# info or above.
report=$(lintian -EvIL +pedantic --fail-on error,warning,info "$changes" 2>&1) \
  || { echo "$report" >&2; fail "lintian found faults"; }
echo "$report" | grep -v '^running with root privileges' || true
echo "package ok: $(basename "$deb"), $(echo "$files" | wc -l) files"
