// Without the Wayland back end: SDL's own Wayland driver, where there is one, goes
// on without the game's additions and finds out for itself whether a compositor
// answers.
#include "shell/window_backends.h"
#include "shell/window_system.h"

void SilenceWaylandLog() {}

bool WaylandAnswers() {
  return true;
}

bool WaylandHasSeat() {
  return true;
}

SDL_Window* CreateWindowWithoutGl(const std::string&) {
  return nullptr;
}

bool CompositorLost(SDL_Window*) {
  return false;
}
