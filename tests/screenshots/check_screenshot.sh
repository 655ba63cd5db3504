#!/usr/bin/env bash
# Remakes one of the README's screenshots from its replay script in a scratch
# folder, with the script's own checks, and compares it byte for byte with the
# committed picture. Usage: check_screenshot.sh REPLAY RUNNER SCRIPT SCRATCH
set -euo pipefail
replay=$1
runner=$2
script=$3
scratch=$4
picture=$(dirname "$script")/$(sed -n 's/^snapshot //p' "$script")
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
bash "$runner" "$replay" "$script"
made=$scratch/$(basename "$picture")
if ! cmp -s "$made" "$picture"; then
  echo "$made differs from $picture: remake the screenshots with the screenshots target"
  exit 1
fi
echo "$(basename "$picture") is what $(basename "$script") makes"
