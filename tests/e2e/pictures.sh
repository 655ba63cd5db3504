# What the end-to-end tests look for in the window's screenshots, sourced with
# $probe and $out set and a shot NAME function that takes the window's client
# area into $out/NAME.png (from the X server or the Wayland compositor alike).

# A still of the window: the game stopped while it is taken, so that a banner that
# lasts a second is caught on a busy machine too. A stop merges the ticks that fall
# due into one, and the game goes on where it was.
still() { kill -STOP "$game" && shot "$1"; local status=$?; kill -CONT "$game"; return $status; }

# banner SHOT KIND STAGE: the game's own banner, drawn apart, shows in the shot in
# its colours at its place: at least half of its coloured pixels alike (the worm
# or the particles may cross it), where a banner that is not there matches at
# most a fifth.
banner() {
  "$probe" banner "$out/$1.png" "$3" "$2" >"$out/n" && at_least "$(cat "$out/n")" 500
}
no_banner() {
  "$probe" banner "$out/$1.png" "$3" "$2" >"$out/n" && at_most "$(cat "$out/n")" 200
}
# Banner kinds: 1 GAME OVER, 3 the title, 5 the stage number, 7 the credit, 8 the instruction.
title_screen() { banner "$1" 3 1 && banner "$1" 7 1 && banner "$1" 8 1 && no_banner "$1" 5 1; }
stage_banner() { banner "$1" 5 1 && no_banner "$1" 1 1 && no_banner "$1" 3 1; }
game_over_banner() { banner "$1" 1 1 && no_banner "$1" 5 1; }
shows() { shot "$2" && "$1" "$2"; }  # shows CHECK SHOT: a fresh shot passes the check
# The worm went straight up from the middle and GAME OVER came with its 30th step,
# at the top wall: its last 19 segments show (at least half alike; obstacles passed
# during the grace ticks may lie under it).
climbed() { "$probe" climb "$out/$1.png" >"$out/n" && at_least "$(cat "$out/n")" 500; }
lost_at_the_wall() { shot "$1" && game_over_banner "$1" && climbed "$1"; }

frame() {  # the sunken frame's corners, and a 634 x 455 client area
  "$probe" count "$out/$1.png" 0 0 634 455 000000 808080 FFFFFF C0C0C0 >/dev/null &&
    [ "$("$probe" count "$out/$1.png" 0 0 1 1 808080)" == 1 ] &&
    [ "$("$probe" count "$out/$1.png" 1 1 1 1 000000)" == 1 ] &&
    [ "$("$probe" count "$out/$1.png" 633 454 1 1 FFFFFF)" == 1 ] &&
    [ "$("$probe" count "$out/$1.png" 632 453 1 1 C0C0C0)" == 1 ] &&
    [ "$("$probe" count "$out/$1.png" 1 0 632 1 808080)" == 632 ] &&
    [ "$("$probe" count "$out/$1.png" 633 0 1 455 FFFFFF)" == 455 ] &&
    equals "$(identify -format '%wx%h' "$out/$1.png")" 634x455
}

moving() { "$probe" differ "$out/$1.png" "$out/$2.png" 2 2 630 451 >"$out/n" && at_least "$(cat "$out/n")" 50; }
moved() { shot "$2" && moving "$1" "$2"; }
