// The SDL joystick calls against SDL's virtual joystick: the probe, the scaled
// position, and a stick pulled out and plugged back in.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "devices/joystick_sdl.h"
#include "tests/joystick/virtual_stick.h"
#include "tests/support/stick_steering.h"

namespace {

constexpr JOYINFOEX Untouched{52, 255, 1111, 2222, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void ExpectUntouched(const JOYINFOEX& info) {
  EXPECT_EQ(info.dwXpos, 1111u);
  EXPECT_EQ(info.dwYpos, 2222u);
  EXPECT_EQ(info.dwSize, 52u);
  EXPECT_EQ(info.dwFlags, 255u);
}

using SdlCalls = SdlJoystickTest;

TEST_F(SdlCalls, WithoutAStickTheProbeAndEveryReadFail) {
  auto calls = MakeSdlJoystick();
  EXPECT_NE(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
  JOYINFOEX info = Untouched;
  EXPECT_NE(calls->joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
  ExpectUntouched(info);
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
  VirtualStick stick;
  stick.Move(-32768, 32767);
  auto calls = MakeSdlJoystick();
  ASSERT_EQ(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
  calls->joyReleaseCapture(JOYSTICKID1);
  JOYINFOEX info{};
  ASSERT_EQ(calls->joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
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
  ASSERT_EQ(calls->joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
  EXPECT_EQ(info.dwXpos, 32768u);
  EXPECT_EQ(info.dwYpos, 32768u);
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

TEST_F(SdlCalls, ASingleAxisReadsCentredUpDownAndNoAxisIsNoStick) {
  {
    VirtualStick stick(1);
    stick.Move(32767, 0);
    auto calls = MakeSdlJoystick();
    ASSERT_EQ(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
    calls->joyReleaseCapture(JOYSTICKID1);
    JOYINFOEX info{};
    ASSERT_EQ(calls->joyGetPosEx(JOYSTICKID1, info), JOYERR_NOERROR);
    EXPECT_EQ(info.dwXpos, 65535u);
    EXPECT_EQ(info.dwYpos, 32768u);
  }
  VirtualStick buttonsOnly(0);
  auto calls = MakeSdlJoystick();
  EXPECT_NE(calls->joySetCapture(JOYSTICKID1), JOYERR_NOERROR);
}

TEST(SdlCallsLifetime, TheSubsystemLivesAsLongAsTheCalls) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
  {
    auto calls = MakeSdlJoystick();
    auto more = MakeSdlJoystick();
    EXPECT_NE(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    more.reset();
    EXPECT_NE(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
}

}  // namespace
