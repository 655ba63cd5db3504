#!/usr/bin/env bash
# Installs what building and playing need and is missing, builds the game alone
# (without its tests, benchmarks and tools) and starts it with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --play
build=build/play
cmake --preset release -B "$build" -DNELUP_BUILD_TESTS=OFF -DNELUP_BUILD_BENCHMARKS=OFF \
  -DNELUP_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target nelup
exec "$build/bin/nelup" "$@"
