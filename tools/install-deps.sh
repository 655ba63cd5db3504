#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages that building, playing and
# testing the game need, and only those that are missing. Quick when nothing
# is missing. Works as root or through sudo.
set -euo pipefail

packages=(
  # compiler and build tools
  g++ cmake ninja-build pkg-config python3 clang libclang-rt-14-dev clang-format clang-tidy
  # window, input, timers, audio
  libsdl2-dev libsdl2-mixer-dev libasound2-dev libxcb-shm0-dev
  # MIDI synthesis and a General MIDI SoundFont
  libfluidsynth-dev timgm6mb-soundfont
  # text
  libfreetype-dev libfontconfig-dev fonts-ipafont-mincho
  # a face without Japanese, for the text tests' fallback
  fonts-dejavu-core
  # the sprite sheet and icons
  libpng-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the real window under a virtual X server
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick libx11-dev
  # the real window under a headless Wayland compositor
  sway grim wtype jq weston
  # release checks
  desktop-file-utils appstream dpkg-dev file lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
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
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps: done"
