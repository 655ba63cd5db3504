// A stick on SDL's virtual joystick driver, plugged in, moved and pulled out by
// the tests. SDL's joystick state is process-wide: one stick at a time.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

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

class VirtualStick {
 public:
  explicit VirtualStick(int axes = 2) : Axes(axes) { PlugIn(); }
  ~VirtualStick() { Unplug(); }
  VirtualStick(const VirtualStick&) = delete;
  VirtualStick& operator=(const VirtualStick&) = delete;

  // A fresh device each time, as SDL gives a stick plugged back in; it keeps
  // the position last set.
  void PlugIn() {
    if (Handle != nullptr) return;
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, Axes, 0, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    Handle = SDL_JoystickOpen(index);
    ASSERT_NE(Handle, nullptr) << SDL_GetError();
    for (int axis = 0; axis < Axes && axis < 2; ++axis) Axis(axis, Position[axis]);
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

  // SDL's own axis values, -32768..32767; the reads see them after SDL's next update.
  void Move(Sint16 x, Sint16 y) {
    Position[0] = x;
    Position[1] = y;
    if (Handle == nullptr) return;
    Axis(0, x);
    if (Axes > 1) Axis(1, y);
  }

  // The game's 0..65535 position, as the calls scale it.
  void MoveScaled(uint32_t x, uint32_t y) {
    Move(static_cast<Sint16>(int32_t(x) - 32768), static_cast<Sint16>(int32_t(y) - 32768));
  }

  SDL_JoystickID Instance() const { return SDL_JoystickInstanceID(Handle); }

 private:
  void Axis(int axis, Sint16 value) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(Handle, axis, value), 0) << SDL_GetError();
  }

  int Axes;
  Sint16 Position[2] = {0, 0};
  SDL_Joystick* Handle = nullptr;
};
