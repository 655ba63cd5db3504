// The joystick reader with the scripted stick: thresholds, precedence, the latch.
#include <gtest/gtest.h>

#include "support.h"
#include "tests/support/stick_steering.h"

namespace {

TEST(Joystick, TheProbeFindsTheStickOnce) {
  Loaded t(true);
  EXPECT_TRUE(t.g.JoyPresent);
  EXPECT_EQ(t.g.JoyInfo.dwSize, 52u);
  EXPECT_EQ(t.g.JoyInfo.dwFlags, 255u);
  EXPECT_EQ(t.p.Stick.Captures, 1);
  EXPECT_EQ(t.p.Stick.Releases, 1);
}

TEST(Joystick, ThresholdsOfTheXAxis) {
  for (const auto& [x, turn] : StickSteerings) {
    Loaded t(true);
    StartAt(t.h, 1);
    t.p.Stick.X = x;
    t.p.Stick.Y = 0;  // pushed up: not looked at while playing
    t.h.Tick();
    EXPECT_EQ(t.g.HeadDir, 24 + turn) << "X " << x;
    EXPECT_FALSE(t.g.JoyUpLatch);
  }
}

TEST(Joystick, AHeldKeyWinsOverTheStick) {
  Loaded t(true);
  StartAt(t.h, 1);
  t.p.Stick.X = 0;
  t.h.KeyDown(vbKeyRight);
  t.h.Tick();
  EXPECT_EQ(t.g.HeadDir, 25);
  t.h.KeyUp(vbKeyRight);
  t.h.Tick();
  EXPECT_EQ(t.g.HeadDir, 24);
}

TEST(Joystick, APushOnTheTitleScreenGoesOnWhenLetGo) {
  Loaded t(true);
  t.p.Stick.Y = 0;
  for (int tick = 0; tick < 3; ++tick) {
    for (int i = 0; i < 31; ++i) Give(t.h, {0.5});
    t.h.Tick();
    EXPECT_EQ(t.g.Mode, Title);
    EXPECT_TRUE(t.g.JoyUpLatch);
  }
  GiveCornerObstacles(t.h, 1);
  GiveTarget(t.h, 500, 60);
  const int64_t draws = t.p.Random.Draws;
  t.p.Stick.Y = 24576;
  t.h.Tick();
  EXPECT_EQ(t.g.Mode, Playing);
  EXPECT_FALSE(t.g.JoyUpLatch);
  EXPECT_EQ(t.p.Random.Draws - draws, 26) << "one stage start";
  // The first play step ran in that same tick, straight on.
  EXPECT_EQ(t.g.HeadY, 232);
  EXPECT_EQ(t.g.HeadDir, 24);
  EXPECT_EQ(t.g.Grace, 29);
}

TEST(Joystick, APushHeldWhenTheStageEndsLatchesOnTheNewScreen) {
  Loaded t(true);
  StartAt(t.h, 2);
  t.p.Stick.Y = 0;
  t.h.Tick();
  EXPECT_FALSE(t.g.JoyUpLatch);
  EnterMode(t.g, t.p, GameOver);
  t.h.Tick();
  EXPECT_TRUE(t.g.JoyUpLatch);
  EXPECT_EQ(t.g.Mode, GameOver);
  // A failed read leaves the latch and goes on nowhere.
  t.p.Stick.Fail = true;
  t.p.Stick.Y = 40000;
  t.h.Tick();
  EXPECT_TRUE(t.g.JoyUpLatch);
  EXPECT_EQ(t.g.Mode, GameOver);
  t.p.Stick.Fail = false;
  GiveCornerObstacles(t.h, 2);
  GiveTarget(t.h, 500, 60);
  t.h.Tick();
  EXPECT_EQ(t.g.Mode, Playing);
  EXPECT_EQ(t.g.Stage, 2);
  EXPECT_EQ(t.g.HeadY, 232);
}

TEST(Joystick, FailedReadsInPlayDoNotSteer) {
  Loaded t(true);
  StartAt(t.h, 1);
  t.p.Stick.X = 0;
  t.p.Stick.Fail = true;
  t.h.Tick();
  EXPECT_EQ(t.g.HeadDir, 24);
  t.p.Stick.Fail = false;
  t.h.Tick();
  EXPECT_EQ(t.g.HeadDir, 23);
}

TEST(Joystick, AStickMissingAtStartUpIsNeverRead) {
  Loaded t(false);
  EXPECT_FALSE(t.g.JoyPresent);
  t.p.Stick.Present = true;  // plugged in later
  t.p.Stick.X = 0;
  t.p.Stick.Y = 0;
  for (int i = 0; i < 31; ++i) Give(t.h, {0.5});
  t.h.Tick();
  StartAt(t.h, 1);
  t.h.Tick();
  EXPECT_EQ(t.p.Stick.Reads, 0);
  EXPECT_EQ(t.g.HeadDir, 24);
  EXPECT_EQ(t.p.Stick.Captures, 1);
}

// Any other joystick calls can stand in for the scripted stick.
struct AlwaysLeft : JoyStickCalls {
  uint32_t joySetCapture(uint32_t) override { return 0; }
  uint32_t joyReleaseCapture(uint32_t) override { return 0; }
  uint32_t joyGetPosEx(uint32_t, JOYINFOEX& info) override {
    info.dwXpos = 100;
    info.dwYpos = 32768;
    return 0;
  }
};

TEST(Joystick, TheDriverTakesOtherJoystickCalls) {
  AlwaysLeft stick;
  Headless h(&stick);
  h.Load();
  EXPECT_TRUE(h.Game.JoyPresent);
  StartAt(h, 1);
  h.Tick();
  EXPECT_EQ(h.Game.HeadDir, 23);
}

}  // namespace
