// The video driver chosen for the desktop's display, SDL started on it with the
// game's hints, and the one line the game ends with when that display goes away.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/window_backends.h"
#include "shell/window_system.h"

namespace {

// The desktop entry's name, which docks and task switchers match the window to.
constexpr const char* AppId = "io.github.nelup.Nelup";

// Whether the video driver SDL is told to start (by the user or by the game) is the
// one named; SDL reads the name in any case.
bool ChosenDriverIs(const char* name) {
  const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return driver != nullptr && SDL_strcasecmp(driver, name) == 0;
}

// Why the Wayland compositor at WAYLAND_DISPLAY cannot be used, or empty when it
// answers.
std::string WhyNoWaylandCompositor() {
  if (!HasVariable("WAYLAND_DISPLAY")) return "WAYLAND_DISPLAY is not set";
  if (!WaylandAnswers()) {
    return std::string("no Wayland compositor answers at WAYLAND_DISPLAY=") +
           SDL_getenv("WAYLAND_DISPLAY");
  }
  return "";
}

// SDL's hints for the game, set before SDL starts, and before any other thread
// does: setenv and SDL's hints have no lock.
void SetHints() {
  // The window's class on X11 (both its name and its class in WM_CLASS) and its app
  // id on Wayland, which SDL takes from the same variable unless its own Wayland one
  // is set. SDL 2.26 reads them only from the environment; the user's own stay.
  setenv("SDL_VIDEO_X11_WMCLASS", AppId, 0);  // NOLINT(concurrency-mt-unsafe)
  // A window surface is the window system's own framebuffer or none: SDL's
  // stand-in through a renderer would send the whole window every time.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
  // A game that sits on its title screen is no reason to keep the screen awake.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // For the renderer presenter: pixels one to one, and no wait for the screen's
  // refresh, which would hold back the timers. Set here, before the sound's opener
  // thread starts: SDL's hints have no lock, and a renderer made later would add
  // its vsync hint to their list while that thread reads it.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // Where a renderer draws the window without a GPU, Mesa's llvmpipe would wake a
  // thread per core for every frame of this small window: drawn on the calling
  // thread it costs a third less. A GPU driver ignores it, the other presenters
  // load no GL at all, and the user's own setting stays. Mesa reads it once,
  // early (as SDL opens the window), so it is set before SDL starts.
  setenv("LP_NUM_THREADS", "0", 0);  // NOLINT(concurrency-mt-unsafe)
}

// The desktop's own display, or none: SDL would otherwise settle for drawing off
// screen, where nobody can play. X where DISPLAY's server answers, else Wayland
// where WAYLAND_DISPLAY's does: a stale DISPLAY in a Wayland session is common,
// and the other way round. The user's SDL_VIDEODRIVER stays.
bool ChooseVideoDriver(std::string& error) {
  if (HasVariable("SDL_VIDEODRIVER")) return true;
  const std::string noX = WhyNoXServer();
  if (noX.empty()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return true;
  }
  const std::string noWayland = WhyNoWaylandCompositor();
  if (noWayland.empty()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    return true;
  }
  error = NoDisplay(noX + ", and " + noWayland);
  return false;
}

// SDL's video on the driver chosen. An SDL_Init that fails undoes itself and keeps the hints, so
// that it may be tried again; SDL_Quit, only at the end, clears them.
bool StartOnChosenDriver(std::string& error) {
  // SDL 2.26's Wayland driver would crash in SDL_Init on a compositor without a seat.
  if (ChosenDriverIs("wayland") && !WaylandHasSeat()) {
    error = NoDisplay("the Wayland compositor has no seat");
    return false;
  }
  if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  const std::string why = SDL_GetError();
  if (ChosenDriverIs("x11") && StartX11WithoutRandr(why, error)) return true;
  if (error.empty()) error = NoDisplay(why);
  SDL_Quit();
  return false;
}

}  // namespace

bool HasVariable(const char* name) {
  const char* value = SDL_getenv(name);
  return value != nullptr && *value != '\0';
}

bool OnVideoDriver(const char* name) {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, name) == 0;
}

std::string NoDisplay(const std::string& why) {
  return "no display to open the game window on (" + why + ")";
}

std::string WhyNoXServer() {
  if (!HasVariable("DISPLAY")) return "DISPLAY is not set";
  if (!XServerAnswers())
    return std::string("no X server answers at DISPLAY=") + SDL_getenv("DISPLAY");
  return "";
}

bool StartVideo(std::string& error) {
  HandleX11Errors();
  SilenceWaylandLog();
  SetHints();
  return ChooseVideoDriver(error) && StartOnChosenDriver(error);
}

void EndWithDisplayLost() {
  const bool wayland = OnVideoDriver("wayland");
  const char* variable = wayland ? "WAYLAND_DISPLAY" : "DISPLAY";
  const char* value = SDL_getenv(variable);
  std::fprintf(stderr, "nelup: lost the display (the %s at %s=%s went away)\n",
               wayland ? "Wayland compositor" : "X server", variable,
               value != nullptr ? value : "");
  std::fflush(stderr);
  // Nothing the game holds is worth a wait now: the window is gone with its server.
  _exit(1);
}
