#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages the game needs, and only those
# that are missing. Quick when nothing is missing. Works as root or through sudo.
#   tools/install-deps.sh          what building, playing and testing need
#   tools/install-deps.sh --play   only what building and playing need
#   tools/install-deps.sh --without-window-headers
#       what building and testing need, then the X11, XCB and Wayland development
#       packages removed again, to check the build without them (NELUP_X11 and
#       NELUP_WAYLAND then configure OFF). Debian's SDL2 and FluidSynth development
#       packages depend on them, so they go with dpkg --force-depends, and apt
#       wants them back (apt-get -f install) before it installs anything else.
set -euo pipefail

# Building the game and playing it.
play=(
  # compiler and build tools
  g++ cmake ninja-build pkg-config
  # window, input, timers, audio
  libsdl2-dev libsdl2-mixer-dev libasound2-dev libx11-dev libxcb-shm0-dev
  # MIDI synthesis and a General MIDI SoundFont
  libfluidsynth-dev timgm6mb-soundfont
  # text
  libfreetype-dev libfontconfig-dev fonts-ipafont-mincho
  # the sprite sheet and icons
  libpng-dev
)
# Besides those, the tests, the benchmarks, the asset generators and the checks.
test=(
  # the generators, the sound tests' helpers, the sanitizers and fuzzers, the code's form
  python3 clang libclang-rt-14-dev clang-format clang-tidy
  # a face without Japanese, for the text tests' fallback
  fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the real window under a virtual X server
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick
  # the real window under a headless Wayland compositor
  sway grim wtype jq weston
  # release checks
  desktop-file-utils appstream dpkg-dev debhelper file lintian man-db
)

window_headers=keep
case ${1:-} in
  "") packages=("${play[@]}" "${test[@]}") ;;
  --play) packages=("${play[@]}") ;;
  --without-window-headers)
    packages=("${play[@]}" "${test[@]}")
    window_headers=remove
    ;;
  *)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) != *'install ok installed'* ]]; then
    missing+=("$p")
  fi
done

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages are installed"
else
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  # Of apt's own report, only how many packages it adds with those named, and their size.
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" |
    { grep -E '^[0-9]+ upgraded, [0-9]+ newly installed|^After this operation' || true; }
  echo "install-deps: done"
fi

if [ $window_headers = remove ]; then
  # Every development package that holds a header of X11's, XCB's or Wayland's.
  owners=$(dpkg-query -S /usr/include/X11 /usr/include/xcb '/usr/include/wayland-*' 2>/dev/null || true)
  mapfile -t held < <(sed 's/: [^:]*$//' <<<"$owners" | tr ',' '\n' | sed 's/^ *//; s/:.*//' |
    grep -- '-dev$' | sort -u)
  if [ ${#held[@]} -gt 0 ]; then
    echo "install-deps: removing ${held[*]}"
    "${sudo[@]}" dpkg --remove --force-depends "${held[@]}" >/dev/null
  fi
  echo "install-deps: no X11, XCB or Wayland headers left"
fi
