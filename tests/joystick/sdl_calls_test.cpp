// The SDL joystick calls against SDL's virtual joystick: the probe, the scaled
// position, a controller's mapping, a D-pad or hat held, and a stick pulled out
// and plugged back in.
#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "devices/joystick_sdl.h"
#include "tests/joystick/virtual_stick.h"
#include "tests/support/stick_steering.h"

namespace {

constexpr VirtualDevice HatOnlyStick{
    .What = "a hat alone", .Hats = 1, .Product = 5, .DpadOnHat = true};
constexpr VirtualDevice ButtonsOnlyStick{.What = "buttons alone", .Buttons = 4, .Product = 6};

constexpr JOYINFOEX Untouched{52, 255, 1111, 2222, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void ExpectUntouched(const JOYINFOEX& info) {
  EXPECT_EQ(info.dwXpos, 1111u);
  EXPECT_EQ(info.dwYpos, 2222u);
  EXPECT_EQ(info.dwSize, 52u);
  EXPECT_EQ(info.dwFlags, 255u);
}

using SdlCalls = SdlJoystickTest;

struct Reading {
  uint32_t X;
  uint32_t Y;
  bool operator==(const Reading&) const = default;
};

Reading Read(JoystickCalls& calls) {
  JOYINFOEX info = Untouched;
  EXPECT_EQ(calls.joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
  return {info.dwXpos, info.dwYpos};
}

TEST_F(SdlCalls, WithoutAStickOrWithNothingToSteerTheProbeAndEveryReadFail) {
  // No device; a controller whose mapping has neither stick nor D-pad; a plain
  // device with buttons only.
  for (const std::optional<VirtualDevice>& device :
       {std::optional<VirtualDevice>{}, std::optional{StickOnlyPad(0)},
        std::optional{ButtonsOnlyStick}}) {
    SCOPED_TRACE(device ? device->What : "no device");
    std::optional<VirtualStick> plugged;
    if (device) plugged.emplace(*device);
    auto calls = MakeSdlJoystick();
    EXPECT_NE(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
    JOYINFOEX info = Untouched;
    EXPECT_NE(calls->joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
    ExpectUntouched(info);
  }
}

TEST_F(SdlCalls, TheProbeFindsTheStickAndItsReleaseLeavesNothingOpen) {
  ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 0, 0), 0);
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(0);
  auto calls = MakeSdlJoystick();

  EXPECT_EQ(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
  EXPECT_EQ(calls->joyReleaseCapture(JOYSTICKID1), JOYERR_NOERROR);
  EXPECT_EQ(SDL_JoystickFromInstanceID(id), nullptr) << "the probe left the stick open";

  // Reading opens it again and keeps it for the next tick.
  JOYINFOEX info{};
  EXPECT_EQ(calls->joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
  EXPECT_NE(SDL_JoystickFromInstanceID(id), nullptr);
  EXPECT_EQ(info.dwXpos, 32768u);
  EXPECT_EQ(info.dwYpos, 32768u);

  // A probe of a stick the reads hold open does not close it on release.
  EXPECT_EQ(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
  calls->joyReleaseCapture(JOYSTICKID1);
  EXPECT_NE(SDL_JoystickFromInstanceID(id), nullptr);

  calls.reset();
  EXPECT_EQ(SDL_JoystickFromInstanceID(id), nullptr) << "the calls left the stick open";
  SDL_JoystickDetachVirtual(0);
}

TEST_F(SdlCalls, OnlyJoystickZeroIsAnswered) {
  VirtualStick stick;
  auto calls = MakeSdlJoystick();
  EXPECT_NE(calls->joySetCapture(1), JOYERR_NOERROR);
  JOYINFOEX info = Untouched;
  EXPECT_NE(calls->joyGetPosEx(1, info), JOYERR_NOERROR);
  ExpectUntouched(info);
}

TEST_F(SdlCalls, AxesAreScaledFromSdlRangeToTheGames) {
  struct Case {
    Sint16 Sdl;
    uint32_t Scaled;
  };
  // Both ends' neighbours, and each position the game's steering turns on.
  std::vector<Case> cases = {{-32767, 1}, {-1, 32767}};
  for (const auto& s : StickSteerings) cases.push_back({SdlAxisOf(s.X), s.X});
  VirtualStick stick;
  auto calls = MakeSdlJoystick();
  ASSERT_EQ(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
  calls->joyReleaseCapture(JOYSTICKID1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sdl);
    // X and Y move apart, so a swapped axis shows.
    stick.Move(c.Sdl, static_cast<Sint16>(-1 - c.Sdl));
    JOYINFOEX info = Untouched;
    ASSERT_EQ(calls->joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
    EXPECT_EQ(info.dwXpos, c.Scaled);
    EXPECT_EQ(info.dwYpos, 65535u - c.Scaled);
    EXPECT_EQ(info.dwSize, 52u) << "a read writes only the position";
    EXPECT_EQ(info.dwFlags, 255u);
  }
}

TEST_F(SdlCalls, AStickPulledOutFailsAndWorksAgainPluggedBackIn) {
  // A controller comes back with its mapping, a plain joystick as axes again.
  for (const VirtualDevice& device : {StickOnlyPad(2), PlainStickWithHat, MappedPad}) {
    SCOPED_TRACE(device.What);
    VirtualStick stick(device);
    stick.Move(-32768, 32767);
    auto calls = MakeSdlJoystick();
    ASSERT_EQ(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
    calls->joyReleaseCapture(JOYSTICKID1);
    JOYINFOEX info{};
    ASSERT_EQ(calls->joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
    EXPECT_EQ(info.dwXpos, 0u);
    const SDL_JoystickID before = stick.Instance();

    stick.Unplug();
    for (int tick = 0; tick < 3; ++tick) {
      info = Untouched;
      EXPECT_NE(calls->joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
      ExpectUntouched(info);
    }

    stick.Move(32767, -32768);
    stick.PlugIn();
    EXPECT_NE(stick.Instance(), before) << "SDL should give the stick a new instance";
    ASSERT_EQ(calls->joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
    EXPECT_EQ(info.dwXpos, 65535u);
    EXPECT_EQ(info.dwYpos, 0u);

    stick.Move(0, 0);
    stick.Hold(Dpad::Left);
    ASSERT_EQ(calls->joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
    EXPECT_EQ(info.dwXpos, device.Hats > 0 || device.Buttons > 0 ? 0u : 32768u);
    EXPECT_EQ(info.dwYpos, 32768u);
  }
}

TEST_F(SdlCalls, AStickAttachedAfterAFailedProbeIsReadTruthfully) {
  // The calls answer what is there; ignoring a late stick is the game's business.
  auto calls = MakeSdlJoystick();
  ASSERT_NE(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
  VirtualStick stick;
  stick.Move(-32768, 0);
  JOYINFOEX info{};
  ASSERT_EQ(calls->joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 0u);
}

TEST_F(SdlCalls, WhatADeviceLacksReadsCentredAndADeviceWithNothingToSteerIsNoStick) {
  struct Lacking {
    VirtualDevice Device;
    Sint16 StickX = 0;
    Dpad Held = Dpad::Released;
    Reading Expected{};
  };
  // One axis reads centred up and down; a hat alone steers.
  for (const Lacking& c : {Lacking{StickOnlyPad(1), 32767, Dpad::Released, {65535, 32768}},
                           Lacking{HatOnlyStick, 0, Dpad::Up, {32768, 0}}}) {
    SCOPED_TRACE(c.Device.What);
    VirtualStick stick(c.Device);
    stick.Move(c.StickX, 0);
    stick.Hold(c.Held);
    auto calls = MakeSdlJoystick();
    ASSERT_EQ(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
    calls->joyReleaseCapture(JOYSTICKID1);
    EXPECT_EQ(Read(*calls), c.Expected);
  }
}

TEST_F(SdlCalls, ADpadOrHatHeldOneWayReadsAsTheStickPushedFullyThatWay) {
  struct Way {
    Dpad Held;
    Sint16 StickX;  // the stick pushed fully the same way
    Sint16 StickY;
    Reading Expected;
  };
  constexpr Way Ways[] = {
      {Dpad::Left, -32768, 0, {0, 32768}},    {Dpad::Right, 32767, 0, {65535, 32768}},
      {Dpad::Up, 0, -32768, {32768, 0}},      {Dpad::Down, 0, 32767, {32768, 65535}},
      {Dpad::Released, 0, 0, {32768, 32768}},
  };
  struct Device {
    VirtualDevice Virtual;
    bool Controller = false;  // read through a mapping, SDL's own or ours
  };
  for (const Device& device : {Device{PadWithDpadButtons, true}, Device{PlainStickWithHat, false},
                               Device{MappedPad, true}}) {
    SCOPED_TRACE(device.Virtual.What);
    VirtualStick stick(device.Virtual);
    ASSERT_EQ(SDL_IsGameController(0), device.Controller ? SDL_TRUE : SDL_FALSE);
    auto calls = MakeSdlJoystick();
    ASSERT_EQ(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
    calls->joyReleaseCapture(JOYSTICKID1);
    for (const Way& way : Ways) {
      SCOPED_TRACE(int(way.Held));
      stick.Move(way.StickX, way.StickY);
      const Reading pushed = Read(*calls);
      stick.Move(0, 0);
      stick.Hold(way.Held);
      const Reading held = Read(*calls);
      EXPECT_EQ(held, pushed);
      EXPECT_EQ(held.X, way.Expected.X);
      EXPECT_EQ(held.Y, way.Expected.Y);
      stick.Hold(Dpad::Released);
    }
    // Held one way, the D-pad wins over the stick pushed the other way.
    stick.Move(32767, 32767);
    stick.Hold(Dpad::Left);
    EXPECT_EQ(Read(*calls), (Reading{0, 65535}));
    stick.Hold(Dpad::Up);
    EXPECT_EQ(Read(*calls), (Reading{65535, 0}));
    stick.Hold(Dpad::Released);
    stick.Move(0, 0);
  }
}

TEST_F(SdlCalls, AMappedControllerIsReadFromItsLeftStickNotFromAxesZeroAndOne) {
  VirtualStick stick(MappedPad);
  auto calls = MakeSdlJoystick();
  ASSERT_EQ(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
  calls->joyReleaseCapture(JOYSTICKID1);
  // Axes 0 and 1 are this pad's right stick: pushed hard, they steer nothing.
  stick.MoveAxis(0, -32768);
  stick.MoveAxis(1, -32768);
  EXPECT_EQ(Read(*calls), (Reading{32768, 32768}));
  for (const auto& s : StickSteerings) {
    SCOPED_TRACE(s.X);
    stick.MoveAxis(0, static_cast<Sint16>(-1 - SdlAxisOf(s.X)));
    stick.Move(SdlAxisOf(s.X), static_cast<Sint16>(-1 - SdlAxisOf(s.X)));
    EXPECT_EQ(Read(*calls), (Reading{s.X, 65535u - s.X}));
  }
}

TEST(SdlCallsLifetime, TheSubsystemsLiveAsLongAsTheCalls) {
  constexpr Uint32 Both = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
  ASSERT_EQ(SDL_WasInit(Both), 0u);
  {
    auto calls = MakeSdlJoystick();
    auto more = MakeSdlJoystick();
    EXPECT_EQ(SDL_WasInit(Both), Both);
    more.reset();
    EXPECT_EQ(SDL_WasInit(Both), Both);
  }
  EXPECT_EQ(SDL_WasInit(Both), 0u);
}

}  // namespace
