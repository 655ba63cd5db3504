// The road of a game: ten stages cleared by a worm going straight up past targets
// placed in its way, the congratulation screen, the title, and a lost game retried.
// Also the same runs twice over, to show that the game is deterministic.
#include <gtest/gtest.h>

#include <cstdio>

#include <functional>
#include <utility>

#include "support.h"

namespace {

// The probe of play tick t of a stage, going straight up from (320, 240).
constexpr int ProbeX = 327;
int ProbeY(int tick) {
  return 231 - 8 * tick;
}

// A pixel (dx, dy) of target frame `frame` that is lit, with dy in 16..23: a target
// whose box holds the probe of an even tick at that pixel lies wholly above the
// probe of the tick before, which then finds the black box of the target eaten last.
std::pair<int, int> LitLowPixel(const Picture& sheet, int frame) {
  for (int dy = 16; dy < 24; ++dy) {
    for (int dx = 0; dx < 24; ++dx) {
      const uint32_t px = sheet.Pixels[dy * sheet.Width + TargetFrameLeft(frame) + dx];
      if (!IsDark(static_cast<Colour>(px))) return {dx, dy};
    }
  }
  return {-1, -1};
}

// The values of a stage whose ten targets the worm eats at play ticks 2, 4, ... 20.
void GiveRoadStage(Headless& h, int stage) {
  GiveCornerObstacles(h, stage);
  const int firstFrame = h.Game.TargetFrame;
  for (int j = 1; j <= 10; ++j) {
    // Target j is first drawn in tick 2j - 1 and eaten in tick 2j.
    const auto [dx, dy] = LitLowPixel(h.Img, (firstFrame + 2 * j - 2) % 4);
    ASSERT_GE(dx, 0) << "the target frames have lit pixels in their lower third";
    GiveTarget(h, ProbeX - dx, ProbeY(2 * j) - dy);
  }
  GiveTarget(h, 500, 60);  // placed after the tenth, never shown
}

void PlayRoadStage(Headless& h, int stage) {
  GameState& g = h.Game;
  GiveRoadStage(h, stage);
  h.DblClick();
  ASSERT_EQ(g.Mode, Playing);
  ASSERT_EQ(g.Stage, stage);
  EXPECT_GT(LitCount(h, 0, 384, 31, 415), 100) << "the obstacles of stage " << stage;
  for (int tick = 1; tick <= 20; ++tick) {
    const int16_t targetX = g.TargetX, targetY = g.TargetY;
    h.Tick();
    EXPECT_EQ(g.HeadY, 240 - 8 * tick);
    EXPECT_EQ(g.Eaten, tick / 2) << "stage " << stage << " tick " << tick;
    if (tick % 2 == 0 && tick < 20) {
      EXPECT_EQ(g.Mode, Playing);
      EXPECT_EQ(LitCount(h, targetX, targetY, targetX + 23, targetY + 23), 0);
    }
  }
  EXPECT_EQ(g.Mode, StageClear);
  EXPECT_EQ(g.Stage, stage + 1);
  EXPECT_GT(LitCount(h, 0, 180, 629, 270), 500) << "the StageClear banner";
}

TEST(Road, TenStagesThenCongratulationThenTitle) {
  Loaded t;
  for (int stage = 1; stage <= 10; ++stage) {
    PlayRoadStage(t.H, stage);
    EXPECT_EQ(t.G.Score, 10 * stage);
    EXPECT_EQ(t.G.HiScore, 10 * stage);
    char caption[64];
    std::snprintf(caption, sizeof caption, "The ネルプ - STAGE:%02d SCORE:%03d HI-SCORE:%03d",
                  stage, 10 * stage, 10 * stage);
    EXPECT_EQ(t.P.CaptionText, caption);
  }
  EXPECT_EQ(t.G.Stage, 11);
  size_t from = t.P.Calls.size();
  t.H.DblClick();
  EXPECT_EQ(t.G.Mode, Congratulation);
  EXPECT_EQ(t.G.Stage, 1);
  EXPECT_EQ(CallsSince(t.H, from), "StopMusic,PlayMusic:2");
  EXPECT_TRUE(AllBlack(t.H));
  for (int i = 0; i < 31; ++i) Give(t.H, {0.5});
  t.H.Tick();
  EXPECT_GT(LitCount(t.H, 0, 180, 629, 270), 500) << "the Congratulation banner";
  from = t.P.Calls.size();
  t.H.DblClick();
  EXPECT_EQ(t.G.Mode, Title);
  EXPECT_EQ(CallsSince(t.H, from), "StopMusic,PlayMusic:3");
  EXPECT_EQ(t.G.Score, 100);
  EXPECT_EQ(t.P.CaptionText, "The ネルプ - STAGE:10 SCORE:100 HI-SCORE:100")
      << "the last line stays";

  // Stage 1 again, counting on from 100; straight on past the top of the field.
  StartAt(t.H, 1);
  for (int tick = 1; tick <= 29; ++tick) t.H.Tick();
  EXPECT_EQ(t.G.Mode, Playing);
  from = t.P.Calls.size();
  t.H.Tick();
  EXPECT_EQ(t.G.Mode, GameOver);
  EXPECT_EQ(CallsSince(t.H, from), "StopMusic,PlayEffect:2");
  EXPECT_EQ(t.G.Score, 0);
  EXPECT_EQ(t.G.HiScore, 100);
  EXPECT_EQ(t.P.CaptionText, "The ネルプ - STAGE:01 SCORE:100 HI-SCORE:100");
  EXPECT_GT(LitCount(t.H, 0, 180, 629, 270), 500) << "the GameOver banner";

  // The retry: the same stage, a new layout, score 0 and the hi-score kept.
  GiveRoadStage(t.H, 1);
  t.H.DblClick();
  EXPECT_EQ(t.G.Mode, Playing);
  EXPECT_EQ(t.G.Stage, 1);
  EXPECT_EQ(t.P.CaptionText, "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:100");
  for (int tick = 1; tick <= 4; ++tick) t.H.Tick();
  EXPECT_EQ(t.G.Score, 2);
  EXPECT_EQ(t.G.HiScore, 100);
}

// A fixed list of values that looks random: a linear congruential sequence.
void GiveSequence(Headless& h, int count, uint32_t seed) {
  for (int i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    h.Platform.Random.Append((seed >> 8) / 16777216.0);
  }
}

// The pixel hashes are those of the current sprite sheet and font: a change of the
// artwork or of the text rendering changes them too.
struct Replay {
  const char* Name;
  std::function<void(Headless&)> Play;  // the values and events given to a loaded game
  int16_t Mode, Score, Stage;
  uint64_t Pixels;
};

TEST(Determinism, TheSameValuesAndEventsGiveTheSameGame) {
  const Replay replays[] = {
      {"title screen, 200 ticks",
       [](Headless& h) {
         GiveSequence(h, 20000, 1);
         for (int i = 0; i < 200; ++i) h.Tick();
       },
       Title, 0, 1, 0x047789598ce50674},
      {"stage 1 cleared", [](Headless& h) { PlayRoadStage(h, 1); }, StageClear, 10, 2,
       0xf3d726920c329072},
      {"stage 3 with steering into a game over",
       [](Headless& h) {
         GiveSequence(h, 20000, 7);
         h.Game.Stage = 3;
         h.DblClick();
         h.KeyDown(vbKeyLeft);
         for (int i = 0; i < 10; ++i) h.Tick();
         h.KeyUp(vbKeyLeft);
         for (int i = 0; i < 60 && h.Game.Mode == Playing; ++i) h.Tick();
       },
       GameOver, 0, 3, 0x4f4f6bbd63f49ed2},
      {"congratulation screen, 100 ticks",
       [](Headless& h) {
         GiveSequence(h, 20000, 3);
         h.Game.Stage = 10;
         h.DblClick();
         EnterMode(h.Game, h.Platform, StageClear);
         h.Game.Stage = 11;
         h.DblClick();
         for (int i = 0; i < 100; ++i) h.Tick();
       },
       Congratulation, 0, 1, 0x8c69e9f15e3b371b},
  };
  for (const Replay& r : replays) {
    Headless a, b;
    a.Load();
    b.Load();
    r.Play(a);
    r.Play(b);
    EXPECT_EQ(a.Game.Mode, r.Mode) << r.Name;
    EXPECT_EQ(a.Game.Score, r.Score) << r.Name;
    EXPECT_EQ(a.Game.Stage, r.Stage) << r.Name;
    EXPECT_EQ(DescribeState(a.Game), DescribeState(b.Game)) << r.Name;
    EXPECT_EQ(DescribeTables(a.Game), DescribeTables(b.Game)) << r.Name;
    EXPECT_EQ(a.Platform.Random.Draws, b.Platform.Random.Draws) << r.Name;
    EXPECT_EQ(a.Platform.Calls, b.Platform.Calls) << r.Name;
    EXPECT_EQ(a.PixelHash(), b.PixelHash()) << r.Name;
    EXPECT_EQ(a.PixelHash(), r.Pixels) << r.Name << std::hex << " hash " << a.PixelHash();
  }
}

}  // namespace
