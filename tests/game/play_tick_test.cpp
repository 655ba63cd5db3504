// The play tick: steering, the probe, eating, crashing and grace, and the ring.
#include <gtest/gtest.h>

#include "support.h"

namespace {

// A stage 1 in play with a cleared field, the target out of the worm's way.
struct InPlay : Loaded {
  explicit InPlay(bool stick = false) : Loaded(stick) {
    StartAt(H, 1);
    Cls(H.Pict);
  }
};

// The target's box put around the first tick's probe (327, 223), which is lit, the
// next target out of the way; then that tick, in which the worm eats the target.
void EatTheTargetAhead(InPlay& t) {
  t.G.TargetX = 316;
  t.G.TargetY = 200;
  Line(t.H.Pict, 327, 223, 327, 223, 0x000000FF);
  GiveTarget(t.H, 400, 400);
  t.H.Tick();
}

TEST(PlayTick, DarkAndLitColours) {
  // The probe of the first tick is (327, 223); the target box is put around it.
  struct Case {
    Colour C;
    bool Lit;
  };
  const Case cases[] = {{0, false},         {0x000F0000, false}, {0x000F0F0F, false},
                        {0x00000010, true}, {0x00001000, true},  {0x00100000, true},
                        {0x00FFFFFF, true}, {-1, true}};
  for (const Case& k : cases) {
    EXPECT_EQ(IsDark(k.C), !k.Lit) << std::hex << k.C;
    if (k.C < 0) continue;
    InPlay t;
    t.G.TargetX = 320;
    t.G.TargetY = 210;
    Line(t.H.Pict, 327, 223, 327, 223, k.C);
    GiveTarget(t.H, 400, 400);
    t.H.Tick();
    EXPECT_EQ(t.G.Eaten, k.Lit ? 1 : 0) << std::hex << k.C;
  }
}

TEST(PlayTick, FirstTickMovesUpAndProbesTwoStepsAhead) {
  for (const int dx : {0, 1}) {
    InPlay t;
    t.G.Grace = 0;
    Line(t.H.Pict, 327 + dx, 223, 327 + dx, 223, 0x00FFFFFF);
    t.H.Tick();
    EXPECT_EQ(t.G.HeadX, 320);
    EXPECT_EQ(t.G.HeadY, 232);
    EXPECT_EQ(t.G.Mode, dx == 0 ? GameOver : Playing) << "lit pixel at x " << 327 + dx;
  }
}

TEST(PlayTick, HeadingWrapsAndKeysWinOverTheStick) {
  struct Case {
    int16_t Dir, Steer;
    uint32_t StickX;
    int16_t Expected;
  };
  const Case cases[] = {
      {31, 1, 32768, 0},  {0, -1, 32768, 31}, {24, 1, 0, 25},     {24, -1, 65535, 23},
      {24, 0, 65535, 25}, {24, 0, 0, 23},     {24, 0, 32768, 24},
  };
  for (const Case& k : cases) {
    InPlay t(true);
    t.P.Stick.X = k.StickX;
    t.G.HeadDir = k.Dir;
    t.G.Steer = k.Steer;
    t.H.Tick();
    EXPECT_EQ(t.G.HeadDir, k.Expected) << k.Dir << " steer " << k.Steer << " stick " << k.StickX;
  }
}

TEST(PlayTick, EatingCrashingAndGrace) {
  struct Case {
    bool InBox;
    int16_t Grace;
    int16_t Mode, Eaten, Score;
    const char* Calls;
  };
  const Case cases[] = {
      {true, 0, Playing, 1, 6, "PlayEffect:1"},
      {true, 20, Playing, 1, 6, "PlayEffect:1"},  // targets are eaten during grace too
      {false, 0, GameOver, 0, 0, "StopMusic,PlayEffect:2"},
      {false, 2, Playing, 0, 5, ""},  // Grace drops to 1: forgiven
  };
  for (const Case& k : cases) {
    InPlay t;
    t.G.Score = 5;
    t.G.HiScore = 7;
    t.G.Grace = k.Grace;
    t.G.TargetX = k.InBox ? 316 : 100;
    t.G.TargetY = 200;
    Line(t.H.Pict, 327, 223, 327, 223, 0x000000FF);
    GiveTarget(t.H, 400, 400);
    const size_t from = t.P.Calls.size();
    t.H.Tick();
    EXPECT_EQ(t.G.Mode, k.Mode);
    EXPECT_EQ(t.G.Eaten, k.Eaten);
    EXPECT_EQ(t.G.Score, k.Score);
    EXPECT_EQ(t.G.HiScore, 7);
    EXPECT_EQ(CallsSince(t.H, from), k.Calls);
    if (k.Eaten == 1) {
      EXPECT_EQ(t.P.CaptionText, "The ネルプ - STAGE:01 SCORE:006 HI-SCORE:007");
      EXPECT_EQ(t.G.TargetX, 400);
      EXPECT_EQ(LitCount(t.H, 316, 200, 316 + 23, 200 + 23), 0) << "the eaten box is black";
    }
  }
}

TEST(PlayTick, OffTheFieldIsAWallOnceGraceIsOver) {
  InPlay t;
  t.G.HeadY = 8;  // the probe lands at y -9
  t.G.Grace = 5;
  t.H.Tick();
  EXPECT_EQ(t.G.Mode, Playing);
  t.G.Grace = 1;
  t.H.Tick();
  EXPECT_EQ(t.G.Mode, GameOver);
}

TEST(PlayTick, EatingATargetCountsAndScores) {
  struct Case {
    int16_t Stage, Eaten, Score;
    int16_t Mode, StageAfter;
    const char* Caption;
    const char* Calls;
  };
  const Case cases[] = {
      {3, 8, 0, Playing, 3, "The ネルプ - STAGE:03 SCORE:001 HI-SCORE:001", "PlayEffect:1"},
      // The tenth target clears the stage.
      {3, 9, 0, StageClear, 4, "The ネルプ - STAGE:03 SCORE:001 HI-SCORE:001",
       "StopMusic,PlayEffect:3"},
      // The scores stop at the top of their range.
      {1, 0, 32767, Playing, 1, "The ネルプ - STAGE:01 SCORE:32767 HI-SCORE:32767", "PlayEffect:1"},
  };
  for (const Case& k : cases) {
    InPlay t;
    t.G.Stage = k.Stage;
    t.G.Eaten = k.Eaten;
    t.G.Score = k.Score;
    t.G.HiScore = k.Score;
    const size_t from = t.P.Calls.size();
    EatTheTargetAhead(t);
    EXPECT_EQ(t.G.Eaten, k.Eaten + 1) << k.Caption;
    EXPECT_EQ(t.G.Mode, k.Mode) << k.Caption;
    EXPECT_EQ(t.G.Stage, k.StageAfter) << k.Caption;
    EXPECT_EQ(t.P.CaptionText, k.Caption);
    EXPECT_EQ(CallsSince(t.H, from), k.Calls) << k.Caption;
  }
}

TEST(PlayTick, StageClearBannerShowsTheStageJustClearedAndARepaintTheNext) {
  InPlay t;
  t.G.Eaten = 9;
  EatTheTargetAhead(t);
  ASSERT_EQ(t.G.Mode, StageClear);
  ASSERT_EQ(t.G.Stage, 2);

  // The StageClear banner of a stage, as it is drawn on an empty field.
  auto bannerOf = [&](int16_t stage) {
    Headless other;
    other.Game = t.G;
    other.Game.Stage = stage;
    DrawBanner(other.Game, other.Platform, StageClear);
    return other.Pict.Pixels;
  };
  const auto cleared = bannerOf(1), next = bannerOf(2);
  // The tick drew the banner of the stage just cleared over the field: every pixel
  // that banner lights is as it draws it, and where the next stage's banner would
  // differ (its number), that one is not shown.
  const auto& field = t.H.Pict.Pixels;
  int lit = 0, differing = 0;
  for (size_t i = 0; i < field.size(); ++i) {
    if (cleared[i] != 0) {
      ++lit;
      EXPECT_EQ(field[i], cleared[i]) << "pixel " << i;
    }
    if (cleared[i] != next[i]) {
      ++differing;
      if (cleared[i] == 0) {
        EXPECT_NE(field[i], next[i]) << "pixel " << i;
      }
    }
  }
  EXPECT_GT(lit, 1000);
  EXPECT_GT(differing, 50);
  // A repaint builds the banner from Stage as it is now, on a field without obstacles.
  t.G.ObsCount = 0;
  t.H.Paint();
  EXPECT_TRUE(field == next);
}

TEST(PlayTick, CarriedObsCursorComesBackIntoTheStage) {
  InPlay t;
  t.G.ObsCursor = 20;
  t.H.Tick();
  EXPECT_EQ(t.G.ObsCount, 8);
  EXPECT_EQ(t.G.ObsCursor, 5);
}

TEST(PlayTick, TheRingUsesTwentyNineSlots) {
  InPlay t;
  t.G.TailSlot = 27;
  t.G.SegX[29] = 1234;
  for (int tick = 1; tick <= 70; ++tick) {
    t.G.Grace = 10;  // keep the worm alive wherever it goes
    t.H.Tick();
    ASSERT_GE(t.G.TailSlot, 0);
    ASSERT_LE(t.G.TailSlot, 28) << "tick " << tick;
    if (tick == 29) {
      for (int s = 0; s < 29; ++s) EXPECT_NE(t.G.SegY[s], 500) << "slot " << s;
    }
  }
  EXPECT_EQ(t.G.SegX[29], 1234);
  EXPECT_EQ(t.G.SegY[29], 500);
}

TEST(PlayTick, GraceErasesTheStageNumberAtOneAndForgivesUntilZero) {
  Loaded t;
  StartAt(t.H, 1);
  // Lit pixels of the stage number around the middle of the field.
  const int before = LitCount(t.H, 100, 150, 530, 300);
  ASSERT_GT(before, 100);
  for (int tick = 1; tick <= 28; ++tick) t.H.Tick();
  EXPECT_EQ(t.G.Grace, 2);
  EXPECT_GT(LitCount(t.H, 100, 150, 300, 300), 50) << "left part of the banner still there";
  t.H.Tick();  // Grace 1: the banner goes, and the worm's head is off the top
  EXPECT_EQ(t.G.Grace, 1);
  EXPECT_EQ(t.G.HeadY, 8);
  EXPECT_EQ(LitCount(t.H, 100, 150, 300, 300), 0);
  EXPECT_EQ(t.G.Mode, Playing);
  t.H.Tick();  // Grace 0, probe off the field
  EXPECT_EQ(t.G.Grace, 0);
  EXPECT_EQ(t.G.Mode, GameOver);
}

TEST(PlayTick, GameOverAndStageClearLeaveEverythingAlone) {
  for (const int16_t mode : {GameOver, StageClear}) {
    InPlay t;
    EnterMode(t.G, t.P, mode);
    const GameState before = t.G;
    const uint64_t pixels = t.H.PixelHash();
    const int64_t draws = t.P.Random.Draws;
    t.H.Tick();
    EXPECT_EQ(DescribeState(t.G), DescribeState(before));
    EXPECT_EQ(DescribeTables(t.G), DescribeTables(before));
    EXPECT_EQ(t.H.PixelHash(), pixels);
    EXPECT_EQ(t.P.Random.Draws, draws);
  }
}

// A tick the window may let pass must be one that changes nothing and calls
// nothing; every other tick reads the stick, moves or animates.
TEST(PlayTick, IdleOnlyWhereATickChangesNothing) {
  struct Case {
    int16_t Mode;
    bool Stick;
    bool Idle;
  };
  const Case cases[] = {
      {GameOver, false, true},        {StageClear, false, true}, {GameOver, true, false},
      {StageClear, true, false},      {Playing, false, false},   {Title, false, false},
      {Congratulation, false, false},
  };
  for (const Case& c : cases) {
    InPlay t(c.Stick);
    EnterMode(t.G, t.P, c.Mode);
    t.P.Random.Values.assign(200, 0.5);  // enough for an attract tick
    EXPECT_EQ(PlayTickIsIdle(t.G), c.Idle) << "mode " << c.Mode << " stick " << c.Stick;
    const std::string state = DescribeState(t.G) + DescribeTables(t.G);
    const uint64_t pixels = t.H.PixelHash();
    const size_t calls = t.P.Calls.size();
    const int reads = t.P.Stick.Reads;
    t.H.Tick();
    const bool unchanged = DescribeState(t.G) + DescribeTables(t.G) == state &&
                           t.H.PixelHash() == pixels && t.P.Calls.size() == calls &&
                           t.P.Stick.Reads == reads;
    EXPECT_EQ(unchanged, c.Idle) << "mode " << c.Mode << " stick " << c.Stick;
  }
}

}  // namespace
