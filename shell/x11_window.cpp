// What the game's window needs on X11 beyond SDL's own driver (SDL 2.26): quieter
// X error handlers, a second start without RandR, a WM_NAME every window manager
// reads, and the keys already held when the window opens.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include "shell/window_backends.h"
#include "shell/window_system.h"

namespace {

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

// A lost X server: Xlib's own handler would say so in its words; the game says it
// in one line, as for a lost compositor, and ends with status 1.
int EndOnXLost(Display*) {
  EndWithDisplayLost();
}

}  // namespace

void HandleX11Errors() {
  // Before SDL puts its own handler in front, which passes on to this one.
  if (HandlerBeforeOurs == nullptr) HandlerBeforeOurs = XSetErrorHandler(LetLateEventsPass);
  XSetIOErrorHandler(EndOnXLost);
}

bool XServerAnswers() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

// SDL counts the screens by RandR's outputs, and finds none while every output is
// off (a server without a monitor, a mode change that failed), though the X screens
// themselves are there: where an X server answers at all, SDL is tried without RandR.
bool StartX11WithoutRandr(const std::string& why, std::string& error) {
  const std::string noServer = WhyNoXServer();
  if (!noServer.empty()) {
    error = NoDisplay(noServer);
    return false;
  }
  SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
  if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  error = std::string("the X server at DISPLAY=") + SDL_getenv("DISPLAY") +
          " answers, but SDL cannot open a window there (" + why +
          "; without RandR: " + SDL_GetError() + ")";
  return false;
}

// SDL writes the caption's UTF-8 bytes into WM_NAME labelled as Latin-1, where
// window managers that read only WM_NAME show each byte as a letter of its own;
// Xlib labels it properly (COMPOUND_TEXT where it is not plain Latin-1).
void SetX11Title(SDL_Window* window, const std::string& title) {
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
}

// Asked of the X server itself: SDL's own keyboard state holds only what came after
// the window had the keyboard.
std::vector<SDL_Keycode> KeysHeld(SDL_Window* window, std::initializer_list<SDL_Keycode> keys) {
  std::vector<SDL_Keycode> held;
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
  return held;
}
