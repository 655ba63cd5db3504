// Stage layout, target placement, the caption, the banners and the field repaint.
#include <gtest/gtest.h>

#include <set>

#include "support.h"

namespace {

// Layout takes three draws per obstacle and two for the target, so stage 1 with 8 obstacles uses
// 26 values and stage 10 with 35 uses 107. Every obstacle gets a different position, so a change
// in the draw order shows up in the tables.
TEST(Stage, DrawsComeAsXYPictureThenTheTarget) {
  for (const int stage : {1, 10}) {
    Loaded t;
    t.G.Stage = static_cast<int16_t>(stage);
    // Obstacles fill the tables from slot 1. The marker in slot 0 has to survive the layout.
    t.G.ObsX[0] = 777;
    const int count = stage * 3 + 5;
    // Obstacle i at (10 i, 5 i) with picture i mod 3, all in a band across the top.
    for (int i = 1; i <= count; ++i) {
      Give(t.H, {Pick(10 * i, 576), Pick(5 * i, 416), Pick(i % 3, 3)});
    }
    // The lowest obstacle sits at y 175, so a target at y 400 is accepted at once and adds no
    // further draws.
    GiveTarget(t.H, 300, 400);
    t.H.DblClick();
    EXPECT_EQ(t.P.Random.Draws, 3 * count + 2);
    EXPECT_EQ(t.P.Random.Values.size(), 0u);
    EXPECT_EQ(t.G.ObsCount, count);
    // Three stages share a band: 1 to 3 give band 0, and 10 gives band 3. There obstacle 1, with
    // picture 1, has sprite offset 32 + 288 = 320.
    const int band = (stage - 1) / 3;
    for (int i = 1; i <= count; ++i) {
      EXPECT_EQ(t.G.ObsX[i], 10 * i);
      EXPECT_EQ(t.G.ObsY[i], 5 * i);
      EXPECT_EQ(t.G.ObsSprite[i], 32 * (i % 3) + 96 * band);
    }
    EXPECT_EQ(t.G.ObsX[0], 777);
    EXPECT_EQ(t.G.TargetX, 300);
    EXPECT_EQ(t.G.TargetY, 400);
    EXPECT_EQ(t.G.HeadX, 320);
    EXPECT_EQ(t.G.HeadY, 240);
    EXPECT_EQ(t.G.HeadDir, 24);
    for (const int16_t y : t.G.SegY) EXPECT_EQ(y, 500);
  }
}

// With the obstacle at (100, 100), a place is rejected only when both x and y lie in 76..148. One
// coordinate outside is enough to pass: (75, 100) is accepted and (76, 76) is not.
TEST(Stage, TheRejectionWindowReachesTwentyFourBeforeAndFortyEightAfter) {
  struct Case {
    int X, Y;
    bool Accepted;
  };
  const Case cases[] = {
      {75, 100, true},   {149, 100, true}, {75, 76, true},   {149, 148, true},
      {76, 76, false},   {76, 148, false}, {148, 76, false}, {148, 148, false},
      {100, 100, false}, {76, 75, true},   {76, 149, true},  {148, 149, true},
  };
  for (const Case& k : cases) {
    Loaded t;
    t.G.ObsCount = 1;
    t.G.ObsX[1] = 100;
    t.G.ObsY[1] = 100;
    GiveTarget(t.H, k.X, k.Y);
    // A fallback well clear of the window. It is drawn only after a rejection, which makes 4 draws
    // instead of 2.
    GiveTarget(t.H, 500, 400);
    PlaceTarget(t.G, t.P);
    EXPECT_EQ(t.P.Random.Draws, k.Accepted ? 2 : 4) << k.X << ", " << k.Y;
    EXPECT_EQ(t.G.TargetX, k.Accepted ? k.X : 500);
    EXPECT_EQ(t.G.TargetY, k.Accepted ? k.Y : 400);
  }
}

// Slot 1 still holds an obstacle that would reject this very place, so acceptance shows that
// ObsCount, not the table contents, decides what is checked.
TEST(Stage, NoObstaclesAcceptsTheFirstPlace) {
  Loaded t;
  t.G.ObsCount = 0;
  t.G.ObsX[1] = 100;
  t.G.ObsY[1] = 100;
  GiveTarget(t.H, 100, 100);
  PlaceTarget(t.G, t.P);
  EXPECT_EQ(t.P.Random.Draws, 2);
  EXPECT_EQ(t.G.TargetX, 100);
}

// The two ends of the random range give the two ends of the placement: 0.9999999 * 552 truncates
// to 551, and the margin of 32 makes it 583. For y, 391 + 32 gives 423.
TEST(Stage, TheTargetStaysInItsRange) {
  Loaded t;
  t.G.ObsCount = 0;
  Give(t.H, {0.0, 0.0});
  PlaceTarget(t.G, t.P);
  EXPECT_EQ(t.G.TargetX, 32);
  EXPECT_EQ(t.G.TargetY, 32);
  Give(t.H, {0.9999999, 0.9999999});
  PlaceTarget(t.G, t.P);
  EXPECT_EQ(t.G.TargetX, 583);
  EXPECT_EQ(t.G.TargetY, 423);
}

// The widths are minimums: 27 is padded to 027, while 1234 keeps all four digits.
TEST(Stage, Caption) {
  EXPECT_EQ(CaptionLine(3, 27, 41), "The ネルプ - STAGE:03 SCORE:027 HI-SCORE:041");
  EXPECT_EQ(CaptionLine(10, 0, 1234), "The ネルプ - STAGE:10 SCORE:000 HI-SCORE:1234");
  Loaded t;
  t.G.Stage = 3;
  t.G.Score = 27;
  t.G.HiScore = 41;
  GiveTarget(t.H, 300, 300);
  // Placing a target also rewrites the caption from the current stage and scores.
  PlaceTarget(t.G, t.P);
  EXPECT_EQ(t.P.CaptionText, "The ネルプ - STAGE:03 SCORE:027 HI-SCORE:041");
}

// Escape on the StageClear screen after stage 10 brings 11 to the title screen.
// The game was won: it starts over at stage 1, as it would have after the
// congratulation screen, and never writes past the 36-slot tables.
TEST(Stage, AStageAboveTenStartsOverAtStageOne) {
  Loaded t;
  StartAt(t.H, 10);
  EnterMode(t.G, t.P, StageClear);
  t.G.Stage = 11;
  t.H.KeyDown(vbKeyEscape);
  ASSERT_EQ(t.G.Mode, Title);
  ASSERT_EQ(t.G.Stage, 11);
  // Starting stage 10 has already used draws, so the 26 expected below (8 * 3 + 2) are counted
  // from here.
  const int64_t draws = t.P.Random.Draws;
  for (int i = 0; i < 8; ++i) Give(t.H, {Pick(1, 576), Pick(1, 416), Pick(2, 3)});
  GiveTarget(t.H, 300, 300);
  t.H.DblClick();
  EXPECT_EQ(t.G.Mode, Playing);
  EXPECT_EQ(t.G.Stage, 1);
  EXPECT_EQ(t.G.ObsCount, 8);
  EXPECT_EQ(t.P.Random.Draws - draws, 26);
  EXPECT_EQ(t.G.ObsSprite[1], 64) << "band 0";
  EXPECT_EQ(t.G.ObsSprite[9], 288) << "stage 10's obstacles above slot 8 are left as they were";
  EXPECT_EQ(t.P.CaptionText, "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000");
}

// The edge is half the difference, rounded to the nearest integer with exact halves going to the
// even one: 329 / 2 = 164.5 gives 164, -2.5 gives -2 and 0.5 gives 0. Plain truncation would fail
// on 329.5, whose half 164.75 must give 165.
TEST(Banners, Centring) {
  const std::pair<double, int> cases[] = {
      {630.0 - 301.0, 164}, {329.5, 165}, {328.5, 164}, {-5.0, -2},
      {-4.5, -2},           {-5.5, -3},   {0.0, 0},     {1.0, 0},
  };
  for (const auto& [difference, edge] : cases) {
    EXPECT_EQ(CentredEdge(difference), edge) << difference;
  }
}

// Comparing whole sets catches a missing colour as well as a stray one. Black cannot be told from
// the cleared field, so it is left out, and the erase kind must leave an empty set.
TEST(Banners, EachKindPrintsInItsThreeColours) {
  struct Case {
    int16_t Kind;
    std::set<Colour> Colours;  // every non-black colour it leaves on a black field
  };
  const Case cases[] = {
      {GameOver, {0x000000FF, 0x0000FFFF}},
      {StageClear, {0x00FFFF00, 0x00FF0000, 0x00FFFFFF}},
      {Title, {0x00FFFFFF, 0x0000FFFF, 0x000000FF}},
      {Congratulation, {0x00FF0000, 0x000000FF, 0x0000FFFF}},
      {StageIntro, {0x000000FF, 0x0000FFFF}},
      {StageIntroErase, {}},
      {Credit, {0x00FFFF00, 0x00FF0000}},
      {Instruction, {0x000000FF, 0x0000FFFF}},
  };
  for (const Case& k : cases) {
    Loaded t;
    Cls(t.H.Pict);
    DrawBanner(t.G, t.P, k.Kind);
    std::set<Colour> seen;
    for (const uint32_t px : t.H.Pict.Pixels) {
      if (px != 0) seen.insert(static_cast<Colour>(px));
    }
    EXPECT_EQ(seen, k.Colours) << "kind " << k.Kind;
  }
}

TEST(Banners, TheTitleSitsLowerThanTheCreditAndTheInstruction) {
  // Kinds 3, 7 and 8 have fixed tops 120, 280 and 340; the outline reaches 2 above.
  const std::pair<int16_t, int> cases[] = {{Title, 118}, {Credit, 278}, {Instruction, 338}};
  for (const auto& [kind, top] : cases) {
    Loaded t;
    Cls(t.H.Pict);
    DrawBanner(t.G, t.P, kind);
    // Everything above the outline's first row must be dark. For the title that means rows 0 to
    // 117.
    EXPECT_EQ(LitCount(t.H, 0, 0, 629, top - 1), 0) << "kind " << kind;
    EXPECT_GT(LitCount(t.H, 0, top, 629, top + 80), 50) << "kind " << kind;
  }
}

TEST(Banners, TheEraseLeavesDarkEveryPixelTheStageNumberLit) {
  // Both one-digit and two-digit stage numbers are covered, as the text differs in width.
  for (const int16_t stage : std::initializer_list<int16_t>{1, 7, 10}) {
    Loaded t;
    t.G.Stage = stage;
    // A lit field under the banner: the erase clears what lies under the text too.
    Line(t.H.Pict, 0, 0, 629, 450, 0x00404040);
    DrawBanner(t.G, t.P, StageIntro);
    std::vector<size_t> changed;
    for (size_t i = 0; i < t.H.Pict.Pixels.size(); ++i) {
      // Any pixel that differs from the grey counts, including those the banner painted black. The
      // grey itself is lit to IsDark, so an erase that merely put the background back would fail.
      if (t.H.Pict.Pixels[i] != 0x00404040) changed.push_back(i);
    }
    // Without this, a banner that drew nothing would leave the loop below with nothing to check.
    ASSERT_GT(changed.size(), 500u);
    DrawBanner(t.G, t.P, StageIntroErase);
    for (const size_t i : changed) {
      ASSERT_TRUE(IsDark(static_cast<Colour>(t.H.Pict.Pixels[i]))) << "pixel " << i;
    }
  }
}

TEST(Banners, RepaintDrawsTheModesPicture) {
  Loaded t;
  StartAt(t.H, 1);
  // Playing: the obstacles alone, all in the corner.
  t.H.Paint();
  EXPECT_GT(LitCount(t.H, 0, 384, 31, 415), 100);
  // These two areas take in the worm's start at (320, 240) and the target at (500, 60), so neither
  // may appear in a repaint before the next tick.
  EXPECT_EQ(LitCount(t.H, 32, 0, 629, 450) + LitCount(t.H, 0, 0, 31, 383), 0);
  // GameOver: the obstacles and the banner.
  EnterMode(t.G, t.P, GameOver);
  t.H.Paint();
  EXPECT_GT(LitCount(t.H, 0, 384, 31, 415), 100);
  // The area leaves out the obstacles' corner, so the lit pixels counted here come from the
  // banner.
  EXPECT_GT(LitCount(t.H, 32, 0, 629, 383), 500);
  // Title: no obstacles, whatever the tables hold; three banners.
  EnterMode(t.G, t.P, Title);
  t.H.Paint();
  EXPECT_EQ(LitCount(t.H, 0, 384, 31, 415), 0);
  // The three areas start at the outline tops of the title, credit and instruction banners and do
  // not overlap, so each banner has to be there by itself.
  EXPECT_GT(LitCount(t.H, 0, 118, 629, 240), 500);
  EXPECT_GT(LitCount(t.H, 0, 278, 629, 330), 100);
  EXPECT_GT(LitCount(t.H, 0, 338, 629, 400), 100);
}

}  // namespace
