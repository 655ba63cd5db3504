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

// A push held on the title screen, or held from play into GAME OVER, latches there:
// nothing happens until it is let go, a failed read meanwhile included; letting go
// starts the stage, whose first step runs in that same tick.
TEST(Joystick, APushLatchesOnAScreenAndGoesOnWhenLetGo) {
  struct Case {
    int16_t Played;  // the stage lost before GAME OVER; 0: the title screen
    int16_t Screen, Stage;
  };
  const Case cases[] = {{0, Title, 1}, {2, GameOver, 2}};
  for (const Case& k : cases) {
    Loaded t(true);
    t.P.Stick.Y = 0;
    if (k.Played > 0) {
      StartAt(t.H, k.Played);
      t.H.Tick();
      EXPECT_FALSE(t.G.JoyUpLatch) << "pushed up in play";
      EnterMode(t.G, t.P, GameOver);
    }
    // The title screen's animation draws 31 random numbers a tick.
    auto screenTick = [&] {
      if (t.G.Mode == Title) {
        for (int i = 0; i < 31; ++i) Give(t.H, {0.5});
      }
      t.H.Tick();
    };
    for (int tick = 0; tick < 3; ++tick) {
      screenTick();
      EXPECT_EQ(t.G.Mode, k.Screen);
      EXPECT_TRUE(t.G.JoyUpLatch);
    }
    t.P.Stick.Fail = true;
    t.P.Stick.Y = 40000;
    screenTick();
    EXPECT_EQ(t.G.Mode, k.Screen) << "after a failed read";
    EXPECT_TRUE(t.G.JoyUpLatch) << "after a failed read";
    t.P.Stick.Fail = false;
    GiveCornerObstacles(t.H, k.Stage);
    GiveTarget(t.H, 500, 60);
    const int64_t draws = t.P.Random.Draws;
    t.P.Stick.Y = 24576;
    t.H.Tick();
    EXPECT_EQ(t.G.Mode, Playing) << "screen " << k.Screen;
    EXPECT_EQ(t.G.Stage, k.Stage);
    EXPECT_FALSE(t.G.JoyUpLatch);
    // Three numbers for each obstacle and two for the target: one stage start.
    EXPECT_EQ(t.P.Random.Draws - draws, 3 * ObstaclesOnStage(k.Stage) + 2);
    EXPECT_EQ(t.G.HeadY, 232);
    EXPECT_EQ(t.G.HeadDir, 24);
    EXPECT_EQ(t.G.Grace, 29);
  }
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
