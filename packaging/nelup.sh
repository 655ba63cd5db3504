#!/bin/sh
# Starts The ネルプ. The program lives in lib/games/nelup/ beside its six sound
# files, which it finds next to itself; this launcher sits in games/ of the same
# prefix, so the program is found relative to the launcher's real location.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/games/nelup/nelup" "$@"
