// The play tick: steering, the probe, eating, crashing and grace, and the ring.
#include <gtest/gtest.h>

#include "support.h"

namespace {

// A stage 1 in play with a cleared field, the target out of the worm's way.
struct InPlay : Loaded {
  explicit InPlay(bool stick = false) : Loaded(stick) {
    StartAt(h, 1);
    Cls(h.Pict);
  }
};

TEST(PlayTick, DarkAndLitColours) {
  // The probe of the first tick is (327, 223); the target box is put around it.
  struct Case {
    Colour c;
    bool lit;
  };
  const Case cases[] = {{0, false},         {0x000F0000, false}, {0x000F0F0F, false},
                        {0x00000010, true}, {0x00001000, true},  {0x00100000, true},
                        {0x00FFFFFF, true}, {-1, true}};
  for (const Case& k : cases) {
    EXPECT_EQ(IsDark(k.c), !k.lit) << std::hex << k.c;
    if (k.c < 0) continue;
    InPlay t;
    t.g.TargetX = 320;
    t.g.TargetY = 210;
    Line(t.h.Pict, 327, 223, 327, 223, k.c);
    GiveTarget(t.h, 400, 400);
    t.h.Tick();
    EXPECT_EQ(t.g.Eaten, k.lit ? 1 : 0) << std::hex << k.c;
  }
}

TEST(PlayTick, FirstTickMovesUpAndProbesTwoStepsAhead) {
  for (const int dx : {0, 1}) {
    InPlay t;
    t.g.Grace = 0;
    Line(t.h.Pict, 327 + dx, 223, 327 + dx, 223, 0x00FFFFFF);
    t.h.Tick();
    EXPECT_EQ(t.g.HeadX, 320);
    EXPECT_EQ(t.g.HeadY, 232);
    EXPECT_EQ(t.g.Mode, dx == 0 ? GameOver : Playing) << "lit pixel at x " << 327 + dx;
  }
}

TEST(PlayTick, HeadingWrapsAndKeysWinOverTheStick) {
  struct Case {
    int16_t dir, steer;
    uint32_t stickX;
    int16_t expected;
  };
  const Case cases[] = {
      {31, 1, 32768, 0},  {0, -1, 32768, 31}, {24, 1, 0, 25},     {24, -1, 65535, 23},
      {24, 0, 65535, 25}, {24, 0, 0, 23},     {24, 0, 32768, 24},
  };
  for (const Case& k : cases) {
    InPlay t(true);
    t.p.Stick.X = k.stickX;
    t.g.HeadDir = k.dir;
    t.g.Steer = k.steer;
    t.h.Tick();
    EXPECT_EQ(t.g.HeadDir, k.expected) << k.dir << " steer " << k.steer << " stick " << k.stickX;
  }
}

TEST(PlayTick, EatingCrashingAndGrace) {
  struct Case {
    bool inBox;
    int16_t grace;
    int16_t mode, eaten, score;
    const char* calls;
  };
  const Case cases[] = {
      {true, 0, Playing, 1, 6, "PlayEffect:1"},
      {true, 20, Playing, 1, 6, "PlayEffect:1"},  // targets are eaten during grace too
      {false, 0, GameOver, 0, 0, "StopMusic,PlayEffect:2"},
      {false, 2, Playing, 0, 5, ""},  // Grace drops to 1: forgiven
  };
  for (const Case& k : cases) {
    InPlay t;
    t.g.Score = 5;
    t.g.HiScore = 7;
    t.g.Grace = k.grace;
    t.g.TargetX = k.inBox ? 316 : 100;
    t.g.TargetY = 200;
    Line(t.h.Pict, 327, 223, 327, 223, 0x000000FF);
    GiveTarget(t.h, 400, 400);
    const size_t from = t.p.Calls.size();
    t.h.Tick();
    EXPECT_EQ(t.g.Mode, k.mode);
    EXPECT_EQ(t.g.Eaten, k.eaten);
    EXPECT_EQ(t.g.Score, k.score);
    EXPECT_EQ(t.g.HiScore, 7);
    EXPECT_EQ(CallsSince(t.h, from), k.calls);
    if (k.eaten == 1) {
      EXPECT_EQ(t.p.CaptionText, "The ネルプ - STAGE:01 SCORE:006 HI-SCORE:007");
      EXPECT_EQ(t.g.TargetX, 400);
      EXPECT_EQ(LitCount(t.h, 316, 200, 316 + 23, 200 + 23), 0) << "the eaten box is black";
    }
  }
}

TEST(PlayTick, OffTheFieldIsAWallOnceGraceIsOver) {
  InPlay t;
  t.g.HeadY = 8;  // the probe lands at y -9
  t.g.Grace = 5;
  t.h.Tick();
  EXPECT_EQ(t.g.Mode, Playing);
  t.g.Grace = 1;
  t.h.Tick();
  EXPECT_EQ(t.g.Mode, GameOver);
}

TEST(PlayTick, NinthAndTenthTarget) {
  for (const int16_t before : {8, 9}) {
    InPlay t;
    t.g.Stage = 3;
    t.g.Eaten = before;
    t.g.TargetX = 316;
    t.g.TargetY = 200;
    Line(t.h.Pict, 327, 223, 327, 223, 0x000000FF);
    GiveTarget(t.h, 400, 400);
    const size_t from = t.p.Calls.size();
    t.h.Tick();
    EXPECT_EQ(t.g.Eaten, before + 1);
    EXPECT_EQ(t.p.CaptionText, "The ネルプ - STAGE:03 SCORE:001 HI-SCORE:001");
    if (before == 8) {
      EXPECT_EQ(t.g.Mode, Playing);
      EXPECT_EQ(t.g.Stage, 3);
      EXPECT_EQ(CallsSince(t.h, from), "PlayEffect:1");
    } else {
      EXPECT_EQ(t.g.Mode, StageClear);
      EXPECT_EQ(t.g.Stage, 4);
      EXPECT_EQ(CallsSince(t.h, from), "StopMusic,PlayEffect:3");
    }
  }
}

TEST(PlayTick, StageClearBannerShowsTheStageJustClearedAndARepaintTheNext) {
  InPlay t;
  t.g.Eaten = 9;
  t.g.TargetX = 316;
  t.g.TargetY = 200;
  Line(t.h.Pict, 327, 223, 327, 223, 0x000000FF);
  GiveTarget(t.h, 400, 400);
  t.h.Tick();
  ASSERT_EQ(t.g.Mode, StageClear);
  ASSERT_EQ(t.g.Stage, 2);

  // The banner as entering StageClear drew it, with the old stage, over the field.
  auto bannerOf = [&](int16_t stage) {
    Headless other;
    other.Game = t.g;
    other.Game.Stage = stage;
    DrawBanner(other.Game, other.Platform, StageClear);
    return other.PixelHash();
  };
  Cls(t.h.Pict);
  DrawBanner(t.g, t.p, StageClear);  // now with Stage 2
  const uint64_t stage2 = t.h.PixelHash();
  EXPECT_EQ(stage2, bannerOf(2));
  EXPECT_NE(stage2, bannerOf(1));
  // A repaint builds the banner from Stage as it is now.
  t.g.ObsCount = 0;
  t.h.Paint();
  EXPECT_EQ(t.h.PixelHash(), stage2);
}

TEST(PlayTick, ScoresStopAtTheTopOfTheirRange) {
  InPlay t;
  t.g.Score = 32767;
  t.g.HiScore = 32767;
  t.g.TargetX = 316;
  t.g.TargetY = 200;
  Line(t.h.Pict, 327, 223, 327, 223, 0x000000FF);
  GiveTarget(t.h, 400, 400);
  t.h.Tick();
  EXPECT_EQ(t.g.Score, 32767);
  EXPECT_EQ(t.g.HiScore, 32767);
  EXPECT_EQ(t.g.Eaten, 1);
  EXPECT_EQ(t.p.CaptionText, "The ネルプ - STAGE:01 SCORE:32767 HI-SCORE:32767");
}

TEST(PlayTick, CarriedObsCursorComesBackIntoTheStage) {
  InPlay t;
  t.g.ObsCursor = 20;
  t.h.Tick();
  EXPECT_EQ(t.g.ObsCount, 8);
  EXPECT_EQ(t.g.ObsCursor, 5);
}

TEST(PlayTick, TheRingUsesTwentyNineSlots) {
  InPlay t;
  t.g.TailSlot = 27;
  t.g.SegX[29] = 1234;
  for (int tick = 1; tick <= 70; ++tick) {
    t.g.Grace = 10;  // keep the worm alive wherever it goes
    t.h.Tick();
    ASSERT_GE(t.g.TailSlot, 0);
    ASSERT_LE(t.g.TailSlot, 28) << "tick " << tick;
    if (tick == 29) {
      for (int s = 0; s < 29; ++s) EXPECT_NE(t.g.SegY[s], 500) << "slot " << s;
    }
  }
  EXPECT_EQ(t.g.SegX[29], 1234);
  EXPECT_EQ(t.g.SegY[29], 500);
}

TEST(PlayTick, GraceErasesTheStageNumberAtOneAndForgivesUntilZero) {
  Loaded t;
  StartAt(t.h, 1);
  // Lit pixels of the stage number around the middle of the field.
  const int before = LitCount(t.h, 100, 150, 530, 300);
  ASSERT_GT(before, 100);
  for (int tick = 1; tick <= 28; ++tick) t.h.Tick();
  EXPECT_EQ(t.g.Grace, 2);
  EXPECT_GT(LitCount(t.h, 100, 150, 300, 300), 50) << "left part of the banner still there";
  t.h.Tick();  // Grace 1: the banner goes, and the worm's head is off the top
  EXPECT_EQ(t.g.Grace, 1);
  EXPECT_EQ(t.g.HeadY, 8);
  EXPECT_EQ(LitCount(t.h, 100, 150, 300, 300), 0);
  EXPECT_EQ(t.g.Mode, Playing);
  t.h.Tick();  // Grace 0, probe off the field
  EXPECT_EQ(t.g.Grace, 0);
  EXPECT_EQ(t.g.Mode, GameOver);
}

TEST(PlayTick, GameOverAndStageClearLeaveEverythingAlone) {
  for (const int16_t mode : {GameOver, StageClear}) {
    InPlay t;
    EnterMode(t.g, t.p, mode);
    const GameState before = t.g;
    const uint64_t pixels = t.h.PixelHash();
    const int64_t draws = t.p.Random.Draws;
    t.h.Tick();
    EXPECT_EQ(DescribeState(t.g), DescribeState(before));
    EXPECT_EQ(DescribeTables(t.g), DescribeTables(before));
    EXPECT_EQ(t.h.PixelHash(), pixels);
    EXPECT_EQ(t.p.Random.Draws, draws);
  }
}

// A tick the window may let pass must be one that changes nothing and calls
// nothing; every other tick reads the stick, moves or animates.
TEST(PlayTick, IdleOnlyWhereATickChangesNothing) {
  struct Case {
    int16_t mode;
    bool stick;
    bool idle;
  };
  const Case cases[] = {
      {GameOver, false, true},        {StageClear, false, true}, {GameOver, true, false},
      {StageClear, true, false},      {Playing, false, false},   {Title, false, false},
      {Congratulation, false, false},
  };
  for (const Case& c : cases) {
    InPlay t(c.stick);
    EnterMode(t.g, t.p, c.mode);
    t.p.Random.Values.assign(200, 0.5);  // enough for an attract tick
    EXPECT_EQ(PlayTickIsIdle(t.g), c.idle) << "mode " << c.mode << " stick " << c.stick;
    const std::string state = DescribeState(t.g) + DescribeTables(t.g);
    const uint64_t pixels = t.h.PixelHash();
    const size_t calls = t.p.Calls.size();
    const int reads = t.p.Stick.Reads;
    t.h.Tick();
    const bool unchanged = DescribeState(t.g) + DescribeTables(t.g) == state &&
                           t.h.PixelHash() == pixels && t.p.Calls.size() == calls &&
                           t.p.Stick.Reads == reads;
    EXPECT_EQ(unchanged, c.idle) << "mode " << c.mode << " stick " << c.stick;
  }
}

}  // namespace
