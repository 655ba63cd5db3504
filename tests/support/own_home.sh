#!/bin/sh
# Runs one test in a home of its own: HOME and the XDG folders lead into a fresh
# temporary folder, removed when the test ends, so that no test reads or writes the
# user's own folders (the game keeps its song renderings in the cache folder, and
# libraries keep their own things in the others). Text is drawn with the fonts of
# field_font.conf alone, whatever the machine has installed.
set -u
own=$(mktemp -d "${TMPDIR:-/tmp}/nelup-test-home.XXXXXX") || exit 1
trap 'rm -rf "$own"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir "$own/home" "$own/cache" "$own/config" "$own/data" "$own/state" "$own/runtime"
chmod 700 "$own/runtime"
HOME=$own/home XDG_CACHE_HOME=$own/cache XDG_CONFIG_HOME=$own/config XDG_DATA_HOME=$own/data \
  XDG_STATE_HOME=$own/state XDG_RUNTIME_DIR=$own/runtime \
  FONTCONFIG_FILE=$(cd "$(dirname "$0")" && pwd)/field_font.conf "$@"
