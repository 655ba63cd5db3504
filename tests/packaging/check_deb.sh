#!/usr/bin/env bash
# Builds the Debian package from the build folder into a scratch folder and reads it
# back with dpkg-deb: its fields (section games, version, the computed library
# dependencies plus the font and the SoundFont) and its files (exactly the install
# tree, owned by root, programs executable); then lintian checks it as Debian would.
# NELUP_WAYLAND (1 or 0): whether the build has the Wayland back end and its stand-in
# for the Vulkan loader. Usage: NELUP_WAYLAND=1|0 check_deb.sh BUILD_DIR
set -euo pipefail
build=$1
wayland=${NELUP_WAYLAND:?}
id=io.github.nelup.Nelup
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$scratch/nelup_1.08_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$scratch" >&2; fail "no $deb"; }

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

listing=$(dpkg-deb -c "$deb")
files=$(echo "$listing" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort)
want=$(
  {
    echo usr/games/nelup
    echo usr/lib/games/nelup/nelup
    if [ "$wayland" = 1 ]; then echo usr/lib/games/nelup/libnelup-wayland-surface.so; fi
    for n in 1 2 3; do echo "usr/lib/games/nelup/Nelup$n.mid"; echo "usr/lib/games/nelup/Nelup$n.wav"; done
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
for exe in usr/games/nelup usr/lib/games/nelup/nelup; do
  grep -qE "^-rwxr-xr-x .* \./$exe$" <<<"$listing" || fail "$exe is not mode 755"
done

# The packed program is stripped and is the program, not a script; its stand-in for
# the Vulkan loader is a stripped shared library, not executable, that offers the one
# call SDL looks for.
dpkg-deb -x "$deb" "$scratch/root"
info=$(file -b "$scratch/root/usr/lib/games/nelup/nelup")
[[ $info == *ELF*executable* || $info == *ELF*pie\ executable* ]] || fail "program is: $info"
[[ $info == *", stripped"* ]] || fail "program is not stripped: $info"
if [ "$wayland" = 1 ]; then
  stand_in=usr/lib/games/nelup/libnelup-wayland-surface.so
  info=$(file -b "$scratch/root/$stand_in")
  [[ $info == *ELF*shared\ object*", stripped"* ]] || fail "$stand_in is: $info"
  grep -qE "^-rw-r--r-- .* \./$stand_in$" <<<"$listing" || fail "$stand_in is not mode 644"
  exported=$(nm -D --defined-only "$scratch/root/$stand_in" | awk '{ print $3 }')
  [ "$exported" = vkGetInstanceProcAddr ] || fail "$stand_in exports: $exported"
fi
# Debian's own package checker: no errors and no warnings.
report=$(lintian --fail-on error,warning "$deb" 2>&1) || { echo "$report" >&2; fail "lintian found faults"; }
echo "$report" | grep -v '^running with root privileges' || true
echo "package ok: $(basename "$deb"), $(echo "$files" | wc -l) files"
