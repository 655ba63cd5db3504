// The window's events, each to its handler: keys and mouse buttons translated for
// the field's input procedures, exposures and resets to the presenter, a close to
// Unload.
#include <algorithm>

#include "game/game.h"
#include "shell/window.h"
#include "shell/window_system.h"

namespace {

int16_t KeyCodeOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_LEFT:
      return vbKeyLeft;
    case SDLK_RIGHT:
      return vbKeyRight;
    case SDLK_UP:
      return vbKeyUp;
    case SDLK_ESCAPE:
      return vbKeyEscape;
    default:
      return 0;
  }
}

int16_t ButtonOf(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return vbLeftButton;
    case SDL_BUTTON_RIGHT:
      return vbRightButton;
    default:
      return 0;
  }
}

// The keys the game takes.
constexpr std::initializer_list<SDL_Keycode> GameKeys = {SDLK_LEFT, SDLK_RIGHT, SDLK_UP,
                                                         SDLK_ESCAPE};

// Takes the key out of those held from before; false when it was not one of them.
bool ForgetHeldFromBefore(Form1& form, SDL_Keycode key) {
  auto& held = form.HeldFromBefore;
  const auto found = std::find(held.begin(), held.end(), key);
  if (found == held.end()) return false;
  held.erase(found);
  return true;
}

bool OnField(int x, int y) {
  return x >= PictFrame && x < PictFrame + PictWidth && y >= PictFrame &&
         y < PictFrame + PictHeight;
}

void DeliverMouse(Form1& form, const SDL_MouseButtonEvent& event) {
  const int16_t button = ButtonOf(event.button);
  if (button == 0) return;
  bool& captured = form.Captured[button];
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    // Presses on the frame belong to the window, which handles none.
    if (!OnField(event.x, event.y)) return;
    captured = true;
    MouseDown(form.Game, form.Platform, button);
    // Every second press of a series is a double click. It still presses the
    // button first, so quick taps all steer; starting a stage then clears that.
    if (event.clicks % 2 == 0 && !form.Platform.Unloaded) DblClick(form.Game, form.Platform);
  } else {
    // The field keeps the mouse while a button it saw pressed is down.
    if (!captured) return;
    captured = false;
    MouseUp(form.Game, form.Platform, button);
  }
}

void DeliverWindowEvent(Form1& form, const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      UnloadForm1(form);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // The field is kept in memory and loses nothing when covered: show it again.
      if (form.Presentation) form.Presentation->Reshow(form.Pict);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (form.Presentation) form.Presentation->Reset();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // A key held from before and let go before the window had the keyboard
      // brings no release: only those still held stay set aside.
      if (!form.HeldFromBefore.empty()) {
        const std::vector<SDL_Keycode> still = KeysHeld(form.Window, GameKeys);
        std::erase_if(form.HeldFromBefore, [&](SDL_Keycode key) {
          return std::find(still.begin(), still.end(), key) == still.end();
        });
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool DeliverEvent(Form1& form, const SDL_Event& event) {
  if (form.Platform.Unloaded) return false;
  switch (event.type) {
    case SDL_QUIT:
      // The last window's close, or SIGTERM, SIGINT and SIGHUP, which SDL turns into
      // a quit; or a lost compositor, which it turns into one too.
      if (CompositorLost(form.Window)) EndWithDisplayLost();
      UnloadForm1(form);
      break;
    case SDL_WINDOWEVENT:
      DeliverWindowEvent(form, event.window);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (form.Presentation) form.Presentation->Reset();
      break;
    case SDL_KEYDOWN:
      // A key held down repeats its key-down, as the desktop sends it; but Escape
      // acts once per press, so that holding it a little long never quits the game.
      if (event.key.repeat != 0 && event.key.keysym.sym == SDLK_ESCAPE) break;
      if (std::find(form.HeldFromBefore.begin(), form.HeldFromBefore.end(), event.key.keysym.sym) !=
          form.HeldFromBefore.end()) {
        break;
      }
      if (const int16_t key = KeyCodeOf(event.key.keysym.sym); key != 0) {
        KeyDown(form.Game, form.Platform, key);
      }
      break;
    case SDL_KEYUP:
      if (ForgetHeldFromBefore(form, event.key.keysym.sym)) break;
      if (const int16_t key = KeyCodeOf(event.key.keysym.sym); key != 0) {
        KeyUp(form.Game, form.Platform, key);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      DeliverMouse(form, event.button);
      break;
    default:
      break;
  }
  return !form.Platform.Unloaded;
}

void NoteKeysHeldFromBefore(Form1& form) {
  form.HeldFromBefore = KeysHeld(form.Window, GameKeys);
}
