// The joystick calls on SDL2: joystick 0 is SDL's device 0, opened when it is
// first read and opened again after it has been unplugged and plugged back in.
#include "devices/joystick_sdl.h"

#include <SDL.h>

namespace {

class SdlJoystick final : public JoystickCalls {
 public:
  SdlJoystick() {
    // The game reads the stick on every tick, whether or not its window has the
    // focus, as it reads the clock.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The stick is read when the game asks, never through events: SDL then
    // neither looks for sticks on every pass of the event loop nor, with a stick
    // open, wakes the loop every millisecond.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    Ready = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (Ready) SDL_JoystickEventState(SDL_IGNORE);
  }

  ~SdlJoystick() override {
    if (Stick != nullptr) SDL_JoystickClose(Stick);
    if (Ready) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  SdlJoystick(const SdlJoystick&) = delete;
  SdlJoystick& operator=(const SdlJoystick&) = delete;

  uint32_t joySetCapture(uint32_t joystick) override {
    if (!Ready || joystick != JOYSTICKID1) return JOYERR_PARMS;
    const bool wasOpen = Stick != nullptr;
    JOYINFOEX probe{};
    const uint32_t result = joyGetPosEx(joystick, probe);
    // What the probe opened, the release closes again.
    Captured = result == JOYERR_NOERROR && !wasOpen;
    return result;
  }

  uint32_t joyReleaseCapture(uint32_t joystick) override {
    if (joystick != JOYSTICKID1) return JOYERR_PARMS;
    if (Captured) {
      Close();
      Captured = false;
    }
    return JOYERR_NOERROR;
  }

  uint32_t joyGetPosEx(uint32_t joystick, JOYINFOEX& info) override {
    if (!Ready || joystick != JOYSTICKID1) return JOYERR_PARMS;
    SDL_JoystickUpdate();  // also notices sticks plugged in or pulled out
    // An unplugged stick stays detached for good; plugged back in, it is a new device 0.
    if (Stick != nullptr && !SDL_JoystickGetAttached(Stick)) Close();
    if (Stick == nullptr) {
      if (SDL_NumJoysticks() < 1) return JOYERR_UNPLUGGED;
      Stick = SDL_JoystickOpen(0);
      if (Stick == nullptr) return JOYERR_UNPLUGGED;
      SDL_JoystickUpdate();  // fetches the new device's first position
    }
    // A device without axes cannot steer: it counts as no joystick.
    if (!SDL_JoystickGetAttached(Stick) || SDL_JoystickNumAxes(Stick) < 1) {
      return JOYERR_UNPLUGGED;
    }
    // A missing Y axis reads as centred: SDL answers 0 for it.
    info.dwXpos = Scaled(SDL_JoystickGetAxis(Stick, 0));
    info.dwYpos = Scaled(SDL_JoystickNumAxes(Stick) > 1 ? SDL_JoystickGetAxis(Stick, 1) : 0);
    return JOYERR_NOERROR;
  }

 private:
  // SDL's -32768..32767 to the game's 0 (left, up) .. 65535 (right, down).
  static uint32_t Scaled(Sint16 value) { return static_cast<uint32_t>(int32_t{value} + 32768); }

  void Close() {
    SDL_JoystickClose(Stick);
    Stick = nullptr;
  }

  bool Ready = false;
  bool Captured = false;
  SDL_Joystick* Stick = nullptr;
};

}  // namespace

std::unique_ptr<JoystickCalls> MakeSdlJoystick() {
  return std::make_unique<SdlJoystick>();
}
