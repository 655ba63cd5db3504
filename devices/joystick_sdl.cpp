// The joystick calls on SDL2: joystick 0 is SDL's device 0, opened when it is
// first read and opened again after it has been unplugged and plugged back in.
// A device SDL knows as a game controller is read through its mapping, so the
// left stick steers whichever raw axes it sits on; any other device, or one whose
// mapping has neither stick nor D-pad, is read from its first two axes and hat. Either way a D-pad
// or hat pushed one way is the stick pushed fully that way, so the game sees the same position for
// both.
#include "devices/joystick_sdl.h"

#include <SDL.h>

namespace {

struct StickPosition {
  Sint16 X = 0;
  Sint16 Y = 0;
};

// The stick's value on one axis with the D-pad's two ways on it: one way held
// wins over the stick, both or neither leave the stick as it is.
Sint16 WithDpad(Sint16 stick, bool towardsMin, bool towardsMax) {
  if (towardsMin == towardsMax) return stick;
  return towardsMin ? SDL_JOYSTICK_AXIS_MIN : SDL_JOYSTICK_AXIS_MAX;
}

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
    // The game controller subsystem brings the joystick one with it, and loads
    // the mappings, the user's own from SDL_GAMECONTROLLERCONFIG among them.
    Ready = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (Ready) {
      SDL_JoystickEventState(SDL_IGNORE);
      SDL_GameControllerEventState(SDL_IGNORE);
    }
  }

  ~SdlJoystick() override {
    Close();
    if (Ready) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  SdlJoystick(const SdlJoystick&) = delete;
  SdlJoystick& operator=(const SdlJoystick&) = delete;

  uint32_t joySetCapture(uint32_t joystick) override {
    if (!Ready || joystick != JOYSTICKID1) return JOYERR_PARMS;
    const bool wasOpen = Device != nullptr;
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
    if (Device != nullptr && !SDL_JoystickGetAttached(Device)) Close();
    if (Device == nullptr) {
      if (!Open()) return JOYERR_UNPLUGGED;
      SDL_JoystickUpdate();  // fetches the new device's first position
    }
    // A device with nothing to steer with counts as no joystick.
    if (!SDL_JoystickGetAttached(Device) || !CanSteer) return JOYERR_UNPLUGGED;
    const StickPosition position = Pad != nullptr ? PadPosition() : PlainPosition();
    info.dwXpos = Scaled(position.X);
    info.dwYpos = Scaled(position.Y);
    return JOYERR_NOERROR;
  }

 private:
  // SDL's -32768..32767 to the game's 0 (left, up) .. 65535 (right, down).
  static uint32_t Scaled(Sint16 value) { return static_cast<uint32_t>(int32_t{value} + 32768); }

  bool Open() {
    if (SDL_NumJoysticks() < 1) return false;
    if (SDL_IsGameController(0)) {
      Pad = SDL_GameControllerOpen(0);
      // A mapping without a left stick or a D-pad leaves the raw axes to steer.
      if (Pad != nullptr && !PadCanSteer()) Close();
    }
    Device = Pad != nullptr ? SDL_GameControllerGetJoystick(Pad) : SDL_JoystickOpen(0);
    if (Device == nullptr) {
      Close();
      return false;
    }
    CanSteer = Pad != nullptr || SDL_JoystickNumAxes(Device) > 0 || SDL_JoystickNumHats(Device) > 0;
    return true;
  }

  void Close() {
    if (Pad != nullptr) {
      SDL_GameControllerClose(Pad);  // closes its joystick with it
    } else if (Device != nullptr) {
      SDL_JoystickClose(Device);
    }
    Pad = nullptr;
    Device = nullptr;
  }

  bool PadCanSteer() const {
    return SDL_GameControllerHasAxis(Pad, SDL_CONTROLLER_AXIS_LEFTX) ||
           SDL_GameControllerHasAxis(Pad, SDL_CONTROLLER_AXIS_LEFTY) ||
           SDL_GameControllerHasButton(Pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) ||
           SDL_GameControllerHasButton(Pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) ||
           SDL_GameControllerHasButton(Pad, SDL_CONTROLLER_BUTTON_DPAD_UP) ||
           SDL_GameControllerHasButton(Pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  }

  // The mapping's left stick and D-pad; what the mapping lacks reads as centred
  // and released.
  StickPosition PadPosition() const {
    const auto held = [this](SDL_GameControllerButton button) {
      return SDL_GameControllerGetButton(Pad, button) != 0;
    };
    return {
        WithDpad(SDL_GameControllerGetAxis(Pad, SDL_CONTROLLER_AXIS_LEFTX),
                 held(SDL_CONTROLLER_BUTTON_DPAD_LEFT), held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)),
        WithDpad(SDL_GameControllerGetAxis(Pad, SDL_CONTROLLER_AXIS_LEFTY),
                 held(SDL_CONTROLLER_BUTTON_DPAD_UP), held(SDL_CONTROLLER_BUTTON_DPAD_DOWN)),
    };
  }

  // Axes 0 and 1 and the first hat; a missing one reads as centred.
  StickPosition PlainPosition() const {
    const int axes = SDL_JoystickNumAxes(Device);
    const Sint16 x = axes > 0 ? SDL_JoystickGetAxis(Device, 0) : Sint16{0};
    const Sint16 y = axes > 1 ? SDL_JoystickGetAxis(Device, 1) : Sint16{0};
    const Uint8 hat =
        SDL_JoystickNumHats(Device) > 0 ? SDL_JoystickGetHat(Device, 0) : Uint8{SDL_HAT_CENTERED};
    return {
        WithDpad(x, (hat & SDL_HAT_LEFT) != 0, (hat & SDL_HAT_RIGHT) != 0),
        WithDpad(y, (hat & SDL_HAT_UP) != 0, (hat & SDL_HAT_DOWN) != 0),
    };
  }

  bool Ready = false;
  bool Captured = false;
  bool CanSteer = false;
  SDL_GameController* Pad = nullptr;  // set when device 0 is read through its mapping
  SDL_Joystick* Device = nullptr;     // device 0 while open, the pad's own when there is one
};

}  // namespace

std::unique_ptr<JoystickCalls> MakeSdlJoystick() {
  return std::make_unique<SdlJoystick>();
}
