// A device on SDL's virtual joystick driver, plugged in, moved and pulled out by
// the tests: a game controller with SDL's own mapping, a plain joystick with a hat,
// or a plain joystick given a controller mapping of its own. SDL's joystick state
// is process-wide: one device at a time.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

// Holds SDL's joystick subsystem for one test; fails the test when a real stick
// is attached, since SDL's device 0 would then not be ours.
class SdlJoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a real joystick is attached";
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }
};

// The way a D-pad or hat is held, if at all.
enum class Dpad { Released, Left, Right, Up, Down };

// What SDL is told the device has, and where its stick and D-pad are.
struct VirtualDevice {
  const char* What = "";
  SDL_JoystickType Type = SDL_JOYSTICK_TYPE_UNKNOWN;
  Uint16 Axes = 0;
  Uint16 Buttons = 0;
  Uint16 Hats = 0;
  Uint16 Product = 0;             // ids give a plain device a GUID of its own, for its mapping
  const char* Mapping = nullptr;  // our controller mapping after "GUID,", if any
  int StickX = 0;                 // the raw axes the stick is on
  int StickY = 1;
  bool DpadOnHat = false;  // else the controller's D-pad buttons as SDL maps them
};

// A virtual controller of axes only: SDL maps two as its left stick, and one or
// none as nothing.
constexpr VirtualDevice StickOnlyPad(Uint16 axes) {
  return {.What = "a controller's stick", .Type = SDL_JOYSTICK_TYPE_GAMECONTROLLER, .Axes = axes};
}
// SDL's full virtual controller: its D-pad is four buttons.
inline constexpr VirtualDevice PadWithDpadButtons{.What = "a controller's D-pad",
                                                  .Type = SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                                  .Axes = 6,
                                                  .Buttons = 15};
// No mapping: SDL knows it only as axes, buttons and a hat.
inline constexpr VirtualDevice PlainStickWithHat{.What = "a plain joystick with a hat",
                                                 .Axes = 2,
                                                 .Buttons = 4,
                                                 .Hats = 1,
                                                 .Product = 3,
                                                 .DpadOnHat = true};
// A pad whose axes 0 and 1 are its right stick, and whose D-pad is a hat.
inline constexpr VirtualDevice MappedPad{
    .What = "a mapped controller",
    .Axes = 4,
    .Buttons = 2,
    .Hats = 1,
    .Product = 4,
    .Mapping =
        "Mapped pad,a:b0,b:b1,leftx:a2,lefty:a3,rightx:a0,righty:a1,"
        "dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,",
    .StickX = 2,
    .StickY = 3,
    .DpadOnHat = true};

class VirtualStick {
 public:
  explicit VirtualStick(const VirtualDevice& device = StickOnlyPad(2)) : Device(device) {
    PlugIn();
  }
  explicit VirtualStick(Uint16 axes) : VirtualStick(StickOnlyPad(axes)) {}
  ~VirtualStick() { Unplug(); }
  VirtualStick(const VirtualStick&) = delete;
  VirtualStick& operator=(const VirtualStick&) = delete;

  // A fresh device each time, as SDL gives a stick plugged back in; it keeps
  // the position and the D-pad last set.
  void PlugIn() {
    if (Handle != nullptr) return;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(Device.Type);
    desc.naxes = Device.Axes;
    desc.nbuttons = Device.Buttons;
    desc.nhats = Device.Hats;
    // SDL maps a virtual controller only under the GUID it makes from the name.
    if (Device.Product != 0) {
      desc.vendor_id = 0x2000;
      desc.product_id = Device.Product;
    }
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    if (Device.Mapping != nullptr) {
      char guid[33];
      SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
      ASSERT_GE(SDL_GameControllerAddMapping((std::string(guid) + "," + Device.Mapping).c_str()), 0)
          << SDL_GetError();
    }
    Handle = SDL_JoystickOpen(index);
    ASSERT_NE(Handle, nullptr) << SDL_GetError();
    for (int axis = 0; axis < Device.Axes && axis < int(Axes.size()); ++axis) {
      SetAxis(axis, Axes[axis]);
    }
    Hold(Held);
  }

  void Unplug() {
    if (Handle == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(Handle);
    SDL_JoystickClose(Handle);
    Handle = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
  }

  // The stick in SDL's own values, -32768..32767; the reads see them after SDL's
  // next update.
  void Move(Sint16 x, Sint16 y) {
    MoveAxis(Device.StickX, x);
    MoveAxis(Device.StickY, y);
  }
  // Any of the device's raw axes, the stick's or not; one it lacks stays unmoved.
  void MoveAxis(int axis, Sint16 value) {
    if (axis >= Device.Axes) return;
    Axes.at(static_cast<size_t>(axis)) = value;
    if (Handle != nullptr) SetAxis(axis, value);
  }

  // The game's 0..65535 position, as the calls scale it.
  void MoveScaled(uint32_t x, uint32_t y) {
    Move(static_cast<Sint16>(int32_t(x) - 32768), static_cast<Sint16>(int32_t(y) - 32768));
  }

  // The D-pad or hat held one way, or released.
  void Hold(Dpad way) {
    Held = way;
    if (Handle == nullptr) return;
    if (Device.DpadOnHat) {
      constexpr Uint8 Hats[] = {SDL_HAT_CENTERED, SDL_HAT_LEFT, SDL_HAT_RIGHT, SDL_HAT_UP,
                                SDL_HAT_DOWN};
      ASSERT_EQ(SDL_JoystickSetVirtualHat(Handle, 0, Hats[int(way)]), 0) << SDL_GetError();
      return;
    }
    if (Device.Buttons <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) return;
    // SDL's mapping of its own virtual controller numbers the buttons as it names them.
    const std::pair<Dpad, int> buttons[] = {{Dpad::Left, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
                                            {Dpad::Right, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
                                            {Dpad::Up, SDL_CONTROLLER_BUTTON_DPAD_UP},
                                            {Dpad::Down, SDL_CONTROLLER_BUTTON_DPAD_DOWN}};
    for (const auto& [button, index] : buttons) {
      ASSERT_EQ(SDL_JoystickSetVirtualButton(Handle, index, button == way), 0) << SDL_GetError();
    }
  }

  SDL_JoystickID Instance() const { return SDL_JoystickInstanceID(Handle); }

 private:
  void SetAxis(int axis, Sint16 value) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(Handle, axis, value), 0) << SDL_GetError();
  }

  VirtualDevice Device;
  std::array<Sint16, 8> Axes{};
  Dpad Held = Dpad::Released;
  SDL_Joystick* Handle = nullptr;
};
