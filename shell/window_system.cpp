// SDL's set-up for the game's window on X11 or Wayland, step by step: the hints,
// the video driver, SDL's start, the window; then its title and icon.
#include "shell/window_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/present.h"
#include "shell/sprite_sheet.h"

// Each window system's work-arounds are built with its back end (NELUP_X11,
// NELUP_WAYLAND); without it, SDL's own driver for it goes on without them.
#if NELUP_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#endif
#if NELUP_WAYLAND
#include <SDL_vulkan.h>
#include <wayland-client.h>
#endif

namespace {

#if NELUP_WAYLAND
// The stand-in for the Vulkan loader, beside the program.
constexpr const char* WaylandSurfaceLibrary = "libnelup-wayland-surface.so";
#endif

// The icon size put on the window; the window manager scales it as it likes.
constexpr int IconSize = 32;

bool HasVariable(const char* name) {
  const char* value = SDL_getenv(name);
  return value != nullptr && *value != '\0';
}

#if NELUP_X11
// SDL wakes its own wait for events by sending an event to the game's window over
// a second X connection, also while it hands on the very key press or close request
// that ends the game. The X server may take that wake-up only after the window has
// been destroyed on the first connection; its BadWindow then comes back as SDL
// closes the second one, and Xlib's default handler would end the game with status
// 1 in the middle of its close. An event sent to a window that is gone has nobody
// to reach: that error is let pass, every other goes on to the handler before ours.
XErrorHandler HandlerBeforeOurs = nullptr;

int LetLateEventsPass(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return HandlerBeforeOurs != nullptr ? HandlerBeforeOurs(display, error) : 0;
}
#endif

#if NELUP_X11
// A lost X server: Xlib's own handler would say so in its words; the game says it
// in one line, as for a lost compositor, and ends with status 1.
int EndOnXLost(Display*) {
  EndWithDisplayLost();
}

// Whether an X server answers at DISPLAY.
bool XServerAnswers() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}
#else
// Without the X11 back end, SDL's own driver finds out.
bool XServerAnswers() {
  return true;
}
#endif

#if NELUP_WAYLAND
// libwayland writes its own complaint about a lost compositor; the game says it in one line.
void Silent(const char*, va_list) {}

// Whether a Wayland compositor answers at WAYLAND_DISPLAY.
bool WaylandAnswers() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  wl_display_disconnect(display);
  return true;
}

// SDL 2.26's Wayland driver sets the mouse up through the compositor's seat
// without looking whether there is one, and crashes in SDL_Init on a compositor
// that offers none (weston's headless back end). False only when the compositor
// answers and lists no wl_seat; anything else is left for SDL to find out.
bool WaylandHasSeat() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return true;
  bool seat = false;
  static const wl_registry_listener Listener = {
      [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
      },
      [](void*, wl_registry*, uint32_t) {},
  };
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &Listener, &seat);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return seat || !answered;
}
#else
// Without the Wayland back end, SDL's own driver finds out.
bool WaylandAnswers() {
  return true;
}
#endif

// The desktop entry's name, which docks and task switchers match the window to.
constexpr const char* AppId = "io.github.nelup.Nelup";

// SDL's hints for the game, set before SDL starts.
void SetHints() {
  // The window's class on X11 (both its name and its class in WM_CLASS) and its app
  // id on Wayland, which SDL takes from the same variable unless its own Wayland one
  // is set. SDL 2.26 reads them only from the environment; the user's own stay.
  setenv("SDL_VIDEO_X11_WMCLASS", AppId, 0);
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
  setenv("LP_NUM_THREADS", "0", 0);
}

// The desktop's own display, or none: SDL would otherwise settle for drawing off
// screen, where nobody can play. X where DISPLAY's server answers, else Wayland
// where WAYLAND_DISPLAY's does: a stale DISPLAY in a Wayland session is common,
// and the other way round. The user's SDL_VIDEODRIVER stays.
bool ChooseVideoDriver(std::string& error) {
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') return true;
  std::string x = "DISPLAY is not set";
  if (HasVariable("DISPLAY")) {
    if (XServerAnswers()) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
      return true;
    }
    x = std::string("no X server answers at DISPLAY=") + SDL_getenv("DISPLAY");
  }
  std::string wayland = "WAYLAND_DISPLAY is not set";
  if (HasVariable("WAYLAND_DISPLAY")) {
    if (WaylandAnswers()) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
      return true;
    }
    wayland = std::string("no Wayland compositor answers at WAYLAND_DISPLAY=") +
              SDL_getenv("WAYLAND_DISPLAY");
  }
  error = "no display to open the game window on (" + x + ", and " + wayland + ")";
  return false;
}

#if NELUP_X11
// After SDL's X11 driver failed to start: whether an X server answers at all, and
// if one does, SDL once more without RandR. SDL counts the screens by RandR's
// outputs, and finds none while every output is off (a server without a monitor,
// a mode change that failed), though the X screens themselves are there.
bool StartX11Video(const std::string& why, std::string& error) {
  if (!HasVariable("DISPLAY")) {
    error = "no display to open the game window on (DISPLAY is not set)";
    return false;
  }
  const std::string display = std::string("DISPLAY=") + SDL_getenv("DISPLAY");
  if (!XServerAnswers()) {
    error = "no display to open the game window on (no X server answers at " + display + ")";
    return false;
  }
  SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
  if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  error = "the X server at " + display + " answers, but SDL cannot open a window there (" + why +
          "; without RandR: " + SDL_GetError() + ")";
  return false;
}
#endif

// SDL's video on the driver chosen. An SDL_Init that fails undoes itself and keeps
// the hints, so that it may be tried again; SDL_Quit, only at the end, clears them.
bool StartVideo(std::string& error) {
  [[maybe_unused]] const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
#if NELUP_WAYLAND
  if (driver != nullptr && SDL_strcasecmp(driver, "wayland") == 0 && !WaylandHasSeat()) {
    error = "no display to open the game window on (the Wayland compositor has no seat)";
    return false;
  }
#endif
  if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  const std::string why = SDL_GetError();
#if NELUP_X11
  if (driver != nullptr && SDL_strcasecmp(driver, "x11") == 0 && StartX11Video(why, error)) {
    return true;
  }
#endif
  if (error.empty()) error = "no display to open the game window on (" + why + ")";
  SDL_Quit();
  return false;
}

void SetIcon(SDL_Window* window) {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  if (!DecodeIcon(EmbeddedIconPng(IconSize), width, height, rgba)) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32, width * 4,
                                                         SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

SDL_Window* CreateWindow(Uint32 flags) {
  return SDL_CreateWindow("The ネルプ", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ClientWidth,
                          ClientHeight, SDL_WINDOW_HIDDEN | flags);
}

#if NELUP_WAYLAND
// dlopen waits for good on a FIFO: the stand-in is loaded only when it is a file.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// On Wayland, a window SDL makes without GL: as a Vulkan window, with the game's
// stand-in for the Vulkan loader (wayland_surface.c says why), found beside the
// program as its sound files are. Null where the video driver is another, the user
// has named a Vulkan loader of their own, or the stand-in is missing or refused.
SDL_Window* CreateWindowWithoutGl(const std::string& programFolder) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "wayland") != 0 ||
      HasVariable("SDL_VULKAN_LIBRARY")) {
    return nullptr;
  }
  const std::string standIn = programFolder + "/" + WaylandSurfaceLibrary;
  if (!IsRegularFile(standIn) || SDL_Vulkan_LoadLibrary(standIn.c_str()) != 0) return nullptr;
  SDL_Window* window = CreateWindow(SDL_WINDOW_VULKAN);
  // The window holds the library now, until it is destroyed.
  SDL_Vulkan_UnloadLibrary();
  return window;
}
#endif

}  // namespace

SDL_Window* OpenGameWindow([[maybe_unused]] const std::string& programFolder, std::string& error) {
#if NELUP_X11
  // Before SDL puts its own handler in front, which passes on to this one.
  if (HandlerBeforeOurs == nullptr) HandlerBeforeOurs = XSetErrorHandler(LetLateEventsPass);
  XSetIOErrorHandler(EndOnXLost);
#endif
#if NELUP_WAYLAND
  wl_log_set_handler_client(Silent);
#endif
  SetHints();
  if (!ChooseVideoDriver(error) || !StartVideo(error)) return nullptr;
  SDL_Window* window = nullptr;
#if NELUP_WAYLAND
  window = CreateWindowWithoutGl(programFolder);
#endif
  if (window == nullptr) window = CreateWindow(0);
  if (window == nullptr) {
    error = std::string("cannot open the game window (") + SDL_GetError() + ")";
    SDL_Quit();
    return nullptr;
  }
  return window;
}

bool MadeWithoutGl(SDL_Window* window) {
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_VULKAN) != 0;
}

SDL_Window* ReopenGameWindow(SDL_Window* window, std::string& error) {
  SDL_DestroyWindow(window);
  window = CreateWindow(0);
  if (window == nullptr)
    error = std::string("cannot open the game window (") + SDL_GetError() + ")";
  return window;
}

void DressWindow(SDL_Window* window) {
  // The field takes only presses and releases; pointer motion and text input
  // would only wake the loop.
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  SDL_StopTextInput();
  SetTitle(window, "The ネルプ");
  SetIcon(window);
}

// SDL writes the caption's UTF-8 bytes into WM_NAME labelled as Latin-1, where
// window managers that read only WM_NAME show each byte as a letter of its own;
// Xlib labels it properly (COMPOUND_TEXT where it is not plain Latin-1).
void SetTitle(SDL_Window* window, const std::string& title) {
  SDL_SetWindowTitle(window, title.c_str());
#if NELUP_X11
  SDL_SysWMinfo info;
  if (!WindowSystemInfo(window, SDL_SYSWM_X11, info)) return;
  char* list[] = {const_cast<char*>(title.c_str())};
  XTextProperty name{};
  if (Xutf8TextListToTextProperty(info.info.x11.display, list, 1, XStdICCTextStyle, &name) !=
      Success) {
    return;
  }
  XSetWMName(info.info.x11.display, info.info.x11.window, &name);
  XFree(name.value);
  // SDL has sent its own WM_NAME at once; ours follows it now, not with the next
  // picture, which may come only after a song has loaded.
  XFlush(info.info.x11.display);
#endif
}

#if NELUP_X11 || NELUP_WAYLAND
bool WindowSystemInfo(SDL_Window* window, SDL_SYSWM_TYPE system, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == system;
}
#endif

std::vector<SDL_Keycode> KeysHeld([[maybe_unused]] SDL_Window* window,
                                  [[maybe_unused]] std::initializer_list<SDL_Keycode> keys) {
  std::vector<SDL_Keycode> held;
#if NELUP_X11
  SDL_SysWMinfo info;
  if (!WindowSystemInfo(window, SDL_SYSWM_X11, info)) return held;
  Display* display = info.info.x11.display;
  char down[32] = {};
  XQueryKeymap(display, down);
  for (const SDL_Keycode key : keys) {
    KeySym symbol = NoSymbol;
    switch (key) {
      case SDLK_LEFT:
        symbol = XK_Left;
        break;
      case SDLK_RIGHT:
        symbol = XK_Right;
        break;
      case SDLK_UP:
        symbol = XK_Up;
        break;
      case SDLK_ESCAPE:
        symbol = XK_Escape;
        break;
      default:
        continue;
    }
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code != 0 && (down[code / 8] & (1 << (code % 8))) != 0) held.push_back(key);
  }
#endif
  return held;
}

bool CompositorLost([[maybe_unused]] SDL_Window* window) {
#if NELUP_WAYLAND
  SDL_SysWMinfo info;
  return WindowSystemInfo(window, SDL_SYSWM_WAYLAND, info) &&
         wl_display_get_error(info.info.wl.display) != 0;
#else
  return false;
#endif
}

void EndWithDisplayLost() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool wayland = driver != nullptr && std::strcmp(driver, "wayland") == 0;
  const char* variable = wayland ? "WAYLAND_DISPLAY" : "DISPLAY";
  const char* value = SDL_getenv(variable);
  std::fprintf(stderr, "nelup: lost the display (the %s at %s=%s went away)\n",
               wayland ? "Wayland compositor" : "X server", variable,
               value != nullptr ? value : "");
  std::fflush(stderr);
  // Nothing the game holds is worth a wait now: the window is gone with its server.
  _exit(1);
}
