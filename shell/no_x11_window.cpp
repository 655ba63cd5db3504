// Without the X11 back end: SDL's own X11 driver, where there is one, goes on
// without the game's additions and finds out for itself whether a server answers.
#include "shell/window_backends.h"
#include "shell/window_system.h"

void HandleX11Errors() {}

bool XServerAnswers() {
  return true;
}

bool StartX11WithoutRandr(const std::string&, std::string&) {
  return false;
}

void SetX11Title(SDL_Window*, const std::string&) {}

std::vector<SDL_Keycode> KeysHeld(SDL_Window*, std::initializer_list<SDL_Keycode>) {
  return {};
}
