#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages the game needs, and only those
# that are missing. Quick when nothing is missing. Works as root or through sudo.
#   tools/install-deps.sh          what building, playing and testing need
#   tools/install-deps.sh --play   only what building and playing need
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

case ${1:-} in
  "") packages=("${play[@]}" "${test[@]}") ;;
  --play) packages=("${play[@]}") ;;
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

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages are installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
# Of apt's own report, only how many packages it adds with those named, and their size.
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" |
  { grep -E '^[0-9]+ upgraded, [0-9]+ newly installed|^After this operation' || true; }
echo "install-deps: done"
