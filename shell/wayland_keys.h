// The game's keys that SDL 2.26 drops on Wayland: when a seat without a keyboard
// gets one (wtype, an on-screen keyboard, a remote-input tool makes one and
// presses at once), its key is often down already as the keyboard enters the
// window. SDL takes only modifiers from the enter, and then drops the key's release
// too, as that of a key it never saw down. The program listens in on SDL's own
// keyboard and hands such keys on as SDL events.
#pragma once

#include <SDL.h>

class WaylandKeys {
 public:
  // From now on, a keyboard that comes brings its keys as presses; the keys held
  // as the window first got the keyboard stay none.
  explicit WaylandKeys(SDL_Window* window);
  ~WaylandKeys();
  WaylandKeys(const WaylandKeys&) = delete;
  WaylandKeys& operator=(const WaylandKeys&) = delete;
};
