// The mode controller's transitions and the player's keys, buttons and clicks.
#include <gtest/gtest.h>

#include <functional>

#include "support.h"

namespace {

TEST(Modes, StartUp) {
  Loaded t;
  EXPECT_EQ(t.g.Mode, Title);
  EXPECT_EQ(t.g.Stage, 1);
  EXPECT_EQ(t.g.Score, 0);
  EXPECT_EQ(t.g.HiScore, 0);
  EXPECT_EQ(t.g.DirY[24], -8);
  EXPECT_FALSE(t.g.JoyPresent);
  EXPECT_EQ(CallsSince(t.h, 0), "StopMusic,PlayMusic:3");
  EXPECT_EQ(t.p.CaptionText, "The ネルプ");
  EXPECT_EQ(t.p.Random.Draws, 0);
}

// Puts a loaded game into one mode as play would: stage 4 with score 6 and hi-score 9.
void Reach(Loaded& t, int16_t mode, int16_t stage = 4) {
  t.g.Score = 6;
  t.g.HiScore = 9;
  if (mode == Title) {
    t.g.Stage = stage;
    return;
  }
  StartAt(t.h, stage);
  if (mode == Playing) return;
  if (mode == StageClear) {
    EnterMode(t.g, t.p, StageClear);
    t.g.Stage = static_cast<int16_t>(t.g.Stage + 1);
  } else {
    EnterMode(t.g, t.p, mode);
  }
}

TEST(Modes, EveryTransition) {
  enum Event { AdvanceEvent, EscapeEvent };
  struct Row {
    int16_t from;
    int16_t stage;  // when reaching `from`
    Event event;
    int16_t to;
    int16_t stageAfter;
    int16_t scoreAfter;
    const char* calls;
  };
  const Row rows[] = {
      {Title, 4, AdvanceEvent, Playing, 4, 6, "StopMusic,PlayMusic:1"},
      {Playing, 4, EscapeEvent, Title, 4, 6, "StopMusic,PlayMusic:3"},
      {Playing, 4, AdvanceEvent, Playing, 4, 6, ""},
      {GameOver, 4, AdvanceEvent, Playing, 4, 0, "StopMusic,PlayMusic:1"},
      {GameOver, 4, EscapeEvent, Title, 4, 0, "StopMusic,PlayMusic:3"},
      {StageClear, 10, AdvanceEvent, Congratulation, 1, 6, "StopMusic,PlayMusic:2"},
      {StageClear, 3, AdvanceEvent, Playing, 4, 6, "StopMusic,PlayMusic:1"},
      {StageClear, 3, EscapeEvent, Title, 4, 6, "StopMusic,PlayMusic:3"},
      {Congratulation, 4, AdvanceEvent, Title, 1, 6, "StopMusic,PlayMusic:3"},
      {Congratulation, 4, EscapeEvent, Title, 1, 6, "StopMusic,PlayMusic:3"},
  };
  for (const Row& r : rows) {
    Loaded t;
    Reach(t, r.from, r.stage);
    t.g.JoyUpLatch = true;
    t.g.Steer = 1;
    GiveCornerObstacles(t.h, r.stageAfter);
    GiveTarget(t.h, 500, 60);
    const size_t from = t.p.Calls.size();
    const int64_t draws = t.p.Random.Draws;
    if (r.event == AdvanceEvent) {
      t.h.DblClick();
    } else {
      t.h.KeyDown(vbKeyEscape);
    }
    const std::string what =
        "from mode " + std::to_string(r.from) + " event " + std::to_string(r.event);
    EXPECT_EQ(t.g.Mode, r.to) << what;
    EXPECT_EQ(t.g.Stage, r.stageAfter) << what;
    EXPECT_EQ(t.g.Score, r.scoreAfter) << what;
    EXPECT_EQ(t.g.HiScore, 9) << what;
    EXPECT_EQ(CallsSince(t.h, from), r.calls) << what;
    if (r.from == Playing && r.to == Playing) {
      EXPECT_TRUE(t.g.JoyUpLatch) << what;
      EXPECT_EQ(t.g.Steer, 1) << what;
      continue;
    }
    EXPECT_FALSE(t.g.JoyUpLatch) << what;
    if (r.to == Playing) {
      EXPECT_EQ(t.g.Steer, 0) << what;
      EXPECT_EQ(t.g.Eaten, 0);
      EXPECT_EQ(t.g.Grace, 30);
      EXPECT_EQ(t.g.ObsCount, r.stageAfter * 3 + 5);
      EXPECT_EQ(t.p.Random.Draws - draws, 3 * t.g.ObsCount + 2) << what;
    }
    if (r.to == Title || r.to == Congratulation) {
      EXPECT_EQ(t.g.Steer, 0) << what;
      EXPECT_EQ(t.g.ObsCount, 0) << what;
    }
    if (r.to == Congratulation) {
      EXPECT_TRUE(AllBlack(t.h));
    }
  }
}

TEST(Modes, EscapeOnTheTitleScreenClosesTheWindow) {
  Loaded t;
  const size_t from = t.p.Calls.size();
  t.h.KeyDown(vbKeyEscape);
  EXPECT_TRUE(t.h.Closed());
  EXPECT_EQ(CallsSince(t.h, from), "Unload,StopMusic");
  t.h.Tick();  // the window is gone: nothing more happens
  EXPECT_EQ(CallsSince(t.h, from), "Unload,StopMusic");
}

TEST(Modes, EnteringGameOverAndStageClearDrawsTheirBannersOverTheField) {
  for (const int16_t mode : {GameOver, StageClear}) {
    Loaded t;
    StartAt(t.h, 2);
    Cls(t.h.Pict);
    EnterMode(t.g, t.p, mode);
    EXPECT_GT(LitCount(t.h, 0, 150, 629, 300), 200) << "mode " << mode;
  }
}

// Each case is a list of events and the Steer they leave.
TEST(Input, SteeringFollowsTheLastPress) {
  using Step = std::function<void(Headless&)>;
  const Step leftDown = [](Headless& h) { h.KeyDown(vbKeyLeft); };
  const Step leftUp = [](Headless& h) { h.KeyUp(vbKeyLeft); };
  const Step rightDown = [](Headless& h) { h.KeyDown(vbKeyRight); };
  const Step rightUp = [](Headless& h) { h.KeyUp(vbKeyRight); };
  const Step buttonLeftDown = [](Headless& h) { h.MouseDown(vbLeftButton); };
  const Step buttonLeftUp = [](Headless& h) { h.MouseUp(vbLeftButton); };
  const Step buttonRightDown = [](Headless& h) { h.MouseDown(vbRightButton); };
  const Step buttonRightUp = [](Headless& h) { h.MouseUp(vbRightButton); };
  const Step otherKey = [](Headless& h) { h.KeyDown(65); };
  const Step middleButton = [](Headless& h) { h.MouseDown(4); };
  struct Case {
    std::vector<Step> steps;
    int16_t steer;
  };
  const Case cases[] = {
      {{leftDown}, -1},
      {{rightDown}, 1},
      {{leftDown, rightDown}, 1},
      {{leftDown, rightDown, leftUp}, 1},
      {{leftDown, rightDown, leftUp, rightUp}, 0},
      {{leftDown, rightDown, rightUp}, 0},  // Left still held, but straight on
      {{leftDown, buttonLeftDown, buttonLeftUp}, 0},
      {{leftDown, leftDown, leftDown}, -1},
      {{buttonRightDown}, 1},
      {{buttonRightDown, buttonRightUp}, 0},
      {{buttonRightDown, leftDown, buttonRightUp}, -1},
      {{rightDown, otherKey, middleButton}, 1},
  };
  for (const int16_t mode : {Playing, GameOver, StageClear, Title, Congratulation}) {
    int n = 0;
    for (const Case& k : cases) {
      Loaded t;
      Reach(t, mode, 2);
      for (const Step& step : k.steps) step(t.h);
      EXPECT_EQ(t.g.Steer, k.steer) << "mode " << mode << " case " << n;
      EXPECT_EQ(t.g.Mode, mode);
      ++n;
    }
  }
}

TEST(Input, UpArrowActsOnItsRelease) {
  Loaded t;
  GiveCornerObstacles(t.h, 1);
  GiveTarget(t.h, 500, 60);
  t.h.KeyDown(vbKeyUp);
  t.h.KeyDown(vbKeyUp);
  EXPECT_EQ(t.g.Mode, Title);
  t.h.KeyUp(vbKeyUp);
  EXPECT_EQ(t.g.Mode, Playing);
  EXPECT_EQ(t.p.Random.Draws, 26);
  // While playing, the Up arrow and a double click do nothing.
  const GameState before = t.g;
  t.h.KeyUp(vbKeyUp);
  t.h.DblClick();
  EXPECT_EQ(DescribeState(t.g), DescribeState(before));
  EXPECT_EQ(t.p.Random.Draws, 26);
}

TEST(Input, APressOnTheTitleScreenPutsTheWipeOff) {
  Loaded t;
  t.h.KeyDown(vbKeyRight);
  // No wipe: just the 30 idle particles' spawn tests (all fail) and the wipe draw.
  for (int i = 0; i < 30; ++i) Give(t.h, {0.5});
  Give(t.h, {Pick(7, 120)});
  t.h.Tick();
  EXPECT_EQ(t.p.Random.Draws, 31);
  EXPECT_EQ(t.g.Steer, 7);
  // A press and release before the next tick leaves 0, and that tick wipes.
  t.h.KeyDown(vbKeyLeft);
  t.h.KeyUp(vbKeyLeft);
  EXPECT_EQ(t.g.Steer, 0);
  for (int i = 0; i < 30; ++i) Give(t.h, {0.5});
  Give(t.h, {Pick(3, 120)});
  t.h.Tick();
  EXPECT_EQ(t.g.ObsSprite[30], ParticleIdle);
  EXPECT_GT(LitCount(t.h, 0, 100, 629, 240), 500) << "the title banner";
}

}  // namespace
