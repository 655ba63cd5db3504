// The mode controller's transitions and the player's keys, buttons and clicks.
#include <gtest/gtest.h>

#include <functional>

#include "support.h"

namespace {

TEST(Modes, StartUp) {
  Loaded t;
  EXPECT_EQ(t.G.Mode, Title);
  EXPECT_EQ(t.G.Stage, 1);
  EXPECT_EQ(t.G.Score, 0);
  EXPECT_EQ(t.G.HiScore, 0);
  EXPECT_EQ(t.G.DirY[24], -8);
  EXPECT_FALSE(t.G.JoyPresent);
  EXPECT_EQ(CallsSince(t.H, 0), "StopMusic,PlayMusic:3");
  EXPECT_EQ(t.P.CaptionText, "The ネルプ");
  EXPECT_EQ(t.P.Random.Draws, 0);
}

// Puts a loaded game into one mode as play would: stage 4 with score 6 and hi-score 9.
void Reach(Loaded& t, int16_t mode, int16_t stage = 4) {
  t.G.Score = 6;
  t.G.HiScore = 9;
  // A loaded game is already on the title screen, so only the stage has to be set.
  if (mode == Title) {
    t.G.Stage = stage;
    return;
  }
  StartAt(t.H, stage);
  if (mode == Playing) return;
  // The stage number goes up after the mode is entered, so the stage passed in is the one just
  // cleared: 3 leaves the game on 4, and 10 leaves it on 11, from where going on leads to the
  // congratulation screen.
  if (mode == StageClear) {
    EnterMode(t.G, t.P, StageClear);
    t.G.Stage = static_cast<int16_t>(t.G.Stage + 1);
  } else {
    EnterMode(t.G, t.P, mode);
  }
}

TEST(Modes, EveryTransition) {
  enum Action { AdvanceEvent, EscapeEvent };
  struct Row {
    int16_t From;
    int16_t Stage;  // when reaching From
    Action Event;
    int16_t To;
    int16_t StageAfter;
    int16_t ScoreAfter;
    const char* Calls;
  };
  // Escape from play keeps stage and score; passing through GAME OVER leaves the score at 0; the
  // congratulation screen puts the stage back to 1. The last column holds the sound calls made by
  // the event alone, and is empty where the event is ignored.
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
    Reach(t, r.From, r.Stage);
    // Both are set to values that a change of mode must clear, so a missed reset shows; an ignored
    // event must leave them alone.
    t.G.JoyUpLatch = true;
    t.G.Steer = 1;
    GiveCornerObstacles(t.H, r.StageAfter);
    GiveTarget(t.H, 500, 60);
    const size_t from = t.P.Calls.size();
    const int64_t draws = t.P.Random.Draws;
    if (r.Event == AdvanceEvent) {
      t.H.DblClick();
    } else {
      t.H.KeyDown(vbKeyEscape);
    }
    const std::string what =
        "from mode " + std::to_string(r.From) + " event " + std::to_string(r.Event);
    EXPECT_EQ(t.G.Mode, r.To) << what;
    EXPECT_EQ(t.G.Stage, r.StageAfter) << what;
    EXPECT_EQ(t.G.Score, r.ScoreAfter) << what;
    EXPECT_EQ(t.G.HiScore, 9) << what;
    EXPECT_EQ(CallsSince(t.H, from), r.Calls) << what;
    if (r.From == Playing && r.To == Playing) {
      EXPECT_TRUE(t.G.JoyUpLatch) << what;
      EXPECT_EQ(t.G.Steer, 1) << what;
      continue;
    }
    EXPECT_FALSE(t.G.JoyUpLatch) << what;
    if (r.To == Playing) {
      EXPECT_EQ(t.G.Steer, 0) << what;
      EXPECT_EQ(t.G.Eaten, 0);
      EXPECT_EQ(t.G.Grace, 30);
      // Stage 4 has 4 * 3 + 5 = 17 obstacles, so its start draws 3 * 17 + 2 = 53 numbers: three
      // for each obstacle and two for the target.
      EXPECT_EQ(t.G.ObsCount, r.StageAfter * 3 + 5);
      EXPECT_EQ(t.P.Random.Draws - draws, 3 * t.G.ObsCount + 2) << what;
    }
    if (r.To == Title || r.To == Congratulation) {
      // Steer at 0 is what makes the first tick of either screen wipe it and idle the particles.
      EXPECT_EQ(t.G.Steer, 0) << what;
      EXPECT_EQ(t.G.ObsCount, 0) << what;
    }
    if (r.To == Congratulation) {
      EXPECT_TRUE(AllBlack(t.H));
    }
  }
}

TEST(Modes, EscapeOnTheTitleScreenClosesTheWindow) {
  Loaded t;
  const size_t from = t.P.Calls.size();
  t.H.KeyDown(vbKeyEscape);
  EXPECT_TRUE(t.H.Closed());
  // The unload is recorded before the music stops. The tick below is given no random numbers,
  // because it must not reach the title animation.
  EXPECT_EQ(CallsSince(t.H, from), "Unload,StopMusic");
  t.H.Tick();  // the window is gone: nothing more happens
  EXPECT_EQ(CallsSince(t.H, from), "Unload,StopMusic");
}

TEST(Modes, EnteringGameOverAndStageClearDrawsTheirBannersOverTheField) {
  for (const int16_t mode : {GameOver, StageClear}) {
    Loaded t;
    StartAt(t.H, 2);
    // Clears what the stage start drew, so the lit pixels can come only from EnterMode, with no
    // tick needed.
    Cls(t.H.Pict);
    EnterMode(t.G, t.P, mode);
    EXPECT_GT(LitCount(t.H, 0, 150, 629, 300), 200) << "mode " << mode;
  }
}

// Each case is a list of events and the Steer they leave.
TEST(Input, SteeringFollowsTheLastPress) {
  using Event = std::function<void(Headless&)>;
  const Event leftDown = [](Headless& h) { h.KeyDown(vbKeyLeft); };
  const Event leftUp = [](Headless& h) { h.KeyUp(vbKeyLeft); };
  const Event rightDown = [](Headless& h) { h.KeyDown(vbKeyRight); };
  const Event rightUp = [](Headless& h) { h.KeyUp(vbKeyRight); };
  const Event buttonLeftDown = [](Headless& h) { h.MouseDown(vbLeftButton); };
  const Event buttonLeftUp = [](Headless& h) { h.MouseUp(vbLeftButton); };
  const Event buttonRightDown = [](Headless& h) { h.MouseDown(vbRightButton); };
  const Event buttonRightUp = [](Headless& h) { h.MouseUp(vbRightButton); };
  const Event otherKey = [](Headless& h) { h.KeyDown(65); };
  const Event middleButton = [](Headless& h) { h.MouseDown(4); };
  struct Case {
    std::vector<Event> Events;
    int16_t Steer;
  };
  // A press sets Steer to its side, and a release clears it only while Steer still holds that
  // side. What else is held is not remembered: after Left then Right, letting Left go keeps 1 and
  // letting Right go gives 0. The key and the button of one side count as the same, so releasing
  // the button ends a turn whose key is still down.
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
      // No tick runs before the check: on the title and congratulation screens it would overwrite
      // Steer with its wipe draw.
      for (const Event& event : k.Events) event(t.H);
      EXPECT_EQ(t.G.Steer, k.Steer) << "mode " << mode << " case " << n;
      EXPECT_EQ(t.G.Mode, mode);
      ++n;
    }
  }
}

TEST(Input, UpArrowActsOnItsRelease) {
  Loaded t;
  GiveCornerObstacles(t.H, 1);
  GiveTarget(t.H, 500, 60);
  t.H.KeyDown(vbKeyUp);
  t.H.KeyDown(vbKeyUp);
  EXPECT_EQ(t.G.Mode, Title);
  t.H.KeyUp(vbKeyUp);
  EXPECT_EQ(t.G.Mode, Playing);
  // Stage 1 has 8 obstacles at three numbers each, and the target takes two.
  EXPECT_EQ(t.P.Random.Draws, 26);
  // While playing, the Up arrow and a double click do nothing.
  const GameState before = t.G;
  t.H.KeyUp(vbKeyUp);
  t.H.DblClick();
  EXPECT_EQ(DescribeState(t.G), DescribeState(before));
  EXPECT_EQ(t.P.Random.Draws, 26);
}

TEST(Input, APressOnTheTitleScreenPutsTheWipeOff) {
  Loaded t;
  // On this screen Steer also holds the number drawn by the last tick, and a tick wipes only when
  // it finds 0 there. The press makes it 1.
  t.H.KeyDown(vbKeyRight);
  // No wipe: just the 30 idle particles' spawn tests (all fail) and the wipe draw.
  for (int i = 0; i < 30; ++i) Give(t.H, {0.5});
  Give(t.H, {Pick(7, 120)});
  t.H.Tick();
  EXPECT_EQ(t.P.Random.Draws, 31);
  EXPECT_EQ(t.G.Steer, 7);
  // A press and release before the next tick leaves 0, and that tick wipes.
  t.H.KeyDown(vbKeyLeft);
  t.H.KeyUp(vbKeyLeft);
  EXPECT_EQ(t.G.Steer, 0);
  for (int i = 0; i < 30; ++i) Give(t.H, {0.5});
  Give(t.H, {Pick(3, 120)});
  t.H.Tick();
  // Slot 30 lies one past the thirty particles that draw numbers, and the wipe marks it idle along
  // with them.
  EXPECT_EQ(t.G.ObsSprite[30], ParticleIdle);
  EXPECT_GT(LitCount(t.H, 0, 100, 629, 240), 500) << "the title banner";
}

}  // namespace
