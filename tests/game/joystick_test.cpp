// The joystick reader with the scripted stick: thresholds, precedence, the latch.
#include <gtest/gtest.h>

#include "support.h"
#include "tests/support/stick_steering.h"

namespace {

TEST(Joystick, TheProbeFindsTheStickOnce) {
  Loaded t(true);
  EXPECT_TRUE(t.G.JoyPresent);
  EXPECT_EQ(t.G.JoyInfo.dwSize, 52u);
  EXPECT_EQ(t.G.JoyInfo.dwFlags, 255u);
  // Loading tries the stick by capturing it and gives the capture back before the first tick.
  EXPECT_EQ(t.P.Stick.Captures, 1);
  EXPECT_EQ(t.P.Stick.Releases, 1);
}

TEST(Joystick, ThresholdsOfTheXAxis) {
  for (const auto& [x, turn] : StickSteerings) {
    Loaded t(true);
    StartAt(t.H, 1);
    t.P.Stick.X = x;
    t.P.Stick.Y = 0;  // pushed up: not looked at while playing
    t.H.Tick();
    // StartAt leaves the worm at heading 24, straight up, so one tick's turn shows as 24 + turn.
    EXPECT_EQ(t.G.HeadDir, 24 + turn) << "X " << x;
    EXPECT_FALSE(t.G.JoyUpLatch);
  }
}

TEST(Joystick, AHeldKeyWinsOverTheStick) {
  Loaded t(true);
  StartAt(t.H, 1);
  t.P.Stick.X = 0;
  t.H.KeyDown(vbKeyRight);
  t.H.Tick();
  // The key beats a stick held hard left: 24 + 1 = 25. Once the key is up, Steer is 0 and the
  // stick turns the worm back to 24.
  EXPECT_EQ(t.G.HeadDir, 25);
  t.H.KeyUp(vbKeyRight);
  t.H.Tick();
  EXPECT_EQ(t.G.HeadDir, 24);
}

TEST(Joystick, APushOnTheTitleScreenGoesOnWhenLetGo) {
  Loaded t(true);
  t.P.Stick.Y = 0;
  for (int tick = 0; tick < 3; ++tick) {
    // A title tick with all particles idle takes 31 values: 30 spawn tests and the draw for Steer.
    for (int i = 0; i < 31; ++i) Give(t.H, {0.5});
    t.H.Tick();
    EXPECT_EQ(t.G.Mode, Title);
    EXPECT_TRUE(t.G.JoyUpLatch);
  }
  // The stage starts inside the tick that sees the stick let go, so its random values must be
  // queued before that tick.
  GiveCornerObstacles(t.H, 1);
  GiveTarget(t.H, 500, 60);
  const int64_t draws = t.P.Random.Draws;
  t.P.Stick.Y = 24576;
  t.H.Tick();
  EXPECT_EQ(t.G.Mode, Playing);
  EXPECT_FALSE(t.G.JoyUpLatch);
  // Stage 1 has 1 * 3 + 5 = 8 obstacles at three draws each, plus two for the target. The attract
  // animation draws nothing in this tick.
  EXPECT_EQ(t.P.Random.Draws - draws, 26) << "one stage start";
  // The first play step ran in that same tick, straight on.
  EXPECT_EQ(t.G.HeadY, 232);
  EXPECT_EQ(t.G.HeadDir, 24);
  EXPECT_EQ(t.G.Grace, 29);
}

TEST(Joystick, APushHeldWhenTheStageEndsLatchesOnTheNewScreen) {
  Loaded t(true);
  StartAt(t.H, 2);
  t.P.Stick.Y = 0;
  t.H.Tick();
  EXPECT_FALSE(t.G.JoyUpLatch);
  EnterMode(t.G, t.P, GameOver);
  t.H.Tick();
  EXPECT_TRUE(t.G.JoyUpLatch);
  EXPECT_EQ(t.G.Mode, GameOver);
  // A failed read leaves the latch and goes on nowhere.
  t.P.Stick.Fail = true;
  // This position would count as letting go if the read had worked.
  t.P.Stick.Y = 40000;
  t.H.Tick();
  EXPECT_TRUE(t.G.JoyUpLatch);
  EXPECT_EQ(t.G.Mode, GameOver);
  t.P.Stick.Fail = false;
  GiveCornerObstacles(t.H, 2);
  GiveTarget(t.H, 500, 60);
  t.H.Tick();
  EXPECT_EQ(t.G.Mode, Playing);
  EXPECT_EQ(t.G.Stage, 2);
  EXPECT_EQ(t.G.HeadY, 232);
}

TEST(Joystick, FailedReadsInPlayDoNotSteer) {
  Loaded t(true);
  StartAt(t.H, 1);
  t.P.Stick.X = 0;
  t.P.Stick.Fail = true;
  t.H.Tick();
  EXPECT_EQ(t.G.HeadDir, 24);
  t.P.Stick.Fail = false;
  t.H.Tick();
  EXPECT_EQ(t.G.HeadDir, 23);
}

TEST(Joystick, AStickMissingAtStartUpIsNeverRead) {
  Loaded t(false);
  EXPECT_FALSE(t.G.JoyPresent);
  t.P.Stick.Present = true;  // plugged in later
  t.P.Stick.X = 0;
  t.P.Stick.Y = 0;
  for (int i = 0; i < 31; ++i) Give(t.H, {0.5});
  t.H.Tick();
  StartAt(t.H, 1);
  t.H.Tick();
  EXPECT_EQ(t.P.Stick.Reads, 0);
  EXPECT_EQ(t.G.HeadDir, 24);
  // The one capture is the failed probe at start-up; a stick that turns up later is not probed
  // again.
  EXPECT_EQ(t.P.Stick.Captures, 1);
}

// Any other joystick calls can stand in for the scripted stick.
struct AlwaysLeft : JoystickCalls {
  // Zero is the success code of the Windows joystick calls, so the probe finds a stick.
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
  // The driver is given a pointer, so the stick is declared first and outlives it.
  Headless h(&stick);
  h.Load();
  EXPECT_TRUE(h.Game.JoyPresent);
  StartAt(h, 1);
  h.Tick();
  EXPECT_EQ(h.Game.HeadDir, 23);
}

}  // namespace
