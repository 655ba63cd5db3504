# A headless Wayland compositor of its own, sourced: start_sway DIR starts sway
# on a virtual output of 1024 x 768 with no X server, and exports what a client
# needs to reach it (XDG_RUNTIME_DIR, WAYLAND_DISPLAY, SWAYSOCK); stop_sway ends
# it. sway refuses to run as root, so under root it runs as nobody, in a runtime
# folder of that user's, and the clients (run as root) still reach its sockets.
# Every window floats, as a fixed-size dialog would, centred on the output: the
# game's, and the window tests' own.

start_sway() {  # start_sway DIR: true once sway answers on its socket, within 10 s
  local dir=$1 as=()
  # Its own runtime folder, where that user can reach it whatever DIR's rights.
  sway_runtime=$(mktemp -d /tmp/nelup-sway.XXXXXX)
  cat >"$sway_runtime/config" <<'EOF'
xwayland disable
output HEADLESS-1 resolution 1024x768 position 0 0
for_window [app_id=".*"] floating enable
EOF
  if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$sway_runtime"
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  env -i PATH="$PATH" HOME="$sway_runtime" XDG_RUNTIME_DIR="$sway_runtime" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    "${as[@]}" sway -c "$sway_runtime/config" >"$dir/sway.log" 2>&1 &
  sway_pid=$!
  export XDG_RUNTIME_DIR=$sway_runtime
  local socket
  for _ in $(seq 200); do
    socket=$(find "$sway_runtime" -maxdepth 1 -name 'sway-ipc.*.sock' 2>/dev/null | sed -n 1p)
    if [ -n "$socket" ] && [ -S "$sway_runtime/wayland-1" ]; then
      export SWAYSOCK=$socket WAYLAND_DISPLAY=wayland-1
      swaymsg -t get_version >/dev/null 2>&1 && return 0
    fi
    kill -0 "$sway_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "sway did not start:"
  sed 's/^/     /' "$dir/sway.log" | tail -20
  return 1
}

# A test's first check (harness.sh's check and give_up): the checks after it
# all need the compositor.
start_sway_checked() {  # start_sway_checked DIR
  if start_sway "$1" >"$1/sway-start.txt"; then
    check "sway starts headless" true
  else
    cat "$1/sway-start.txt"
    give_up "sway starts headless"
  fi
}

stop_sway() {
  if [ -n "${sway_pid:-}" ]; then
    kill "$sway_pid" 2>/dev/null
    wait "$sway_pid" 2>/dev/null
  fi
  sway_pid=""
  [ -n "${sway_runtime:-}" ] && rm -rf "$sway_runtime"
  sway_runtime=""
}

# The game's window (its app id the desktop entry's) in sway's tree as one line of
# JSON, or nothing.
sway_window() {
  swaymsg -t get_tree 2>/dev/null |
    jq -c 'first(.. | objects | select(.app_id? == "io.github.nelup.Nelup"))'
}
# The window's client area on the output as grim's geometry, "X,Y WxH".
sway_client_geometry() {
  sway_window | jq -r '"\(.rect.x + .window_rect.x),\(.rect.y + .window_rect.y) \(.window_rect.width)x\(.window_rect.height)"'
}
