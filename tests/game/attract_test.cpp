// The attract animation: draw counts, wipes, spawns, moves and the field's edges.
#include <gtest/gtest.h>

#include "support.h"

namespace {

// An attract screen whose first wipe has happened, with no particle active.
struct Attract : Loaded {
  // Runs the first tick here because its wipe would idle the particles a test sets up. The thirty
  // 0.5s fail the spawn tests, and the last draw leaves Steer above 0 (50 on the title screen), so
  // the test's own tick does not wipe. Draws is read last, so Used counts only what comes after.
  explicit Attract(int16_t mode) {
    if (mode == Congratulation) EnterMode(G, P, Congratulation);
    for (int i = 0; i < 30; ++i) Give(H, {0.5});
    Give(H, {Pick(50, 120)});
    H.Tick();
    Draws = P.Random.Draws;
  }
  int64_t Used() const { return P.Random.Draws - Draws; }
  // Particle i active at (x, y) with a heading and a turn.
  void Activate(int i, int16_t x, int16_t y, int16_t heading, int16_t turn) {
    // Particles live in the game's own arrays: the place in SegX and SegY, the heading in ObsX and
    // the turn in ObsSprite, where ParticleIdle marks a slot at rest.
    G.SegX[i] = x;
    G.SegY[i] = y;
    G.ObsX[i] = heading;
    G.ObsSprite[i] = turn;
  }
  int64_t Draws = 0;
};

TEST(Attract, TheFirstTickWipesAndIdlesEveryParticle) {
  for (const int16_t mode : {Title, Congratulation}) {
    Loaded t;
    if (mode == Congratulation) EnterMode(t.G, t.P, Congratulation);
    // Slots past 30 are filled too, to show where the wipe stops.
    for (int i = 0; i <= 35; ++i) t.G.ObsSprite[i] = 1;
    for (int i = 0; i < 30; ++i) Give(t.H, {0.5});
    Give(t.H, {Pick(9, 35)});
    t.H.Tick();
    // Thirty spawn tests and the wipe draw. An active particle on the congratulation screen draws
    // nothing, so 31 there also shows that the wipe comes before the spawn tests.
    EXPECT_EQ(t.P.Random.Draws, 31);
    for (int i = 0; i <= 30; ++i) EXPECT_EQ(t.G.ObsSprite[i], ParticleIdle) << i;
    EXPECT_EQ(t.G.ObsSprite[31], 1);
    // Each screen scales the last draw by its own range: about 0.27 gives 9 below 35 and 32 below
    // 120.
    EXPECT_EQ(t.G.Steer, mode == Title ? 32 : 9);
    EXPECT_GT(LitCount(t.H, 0, 0, 629, 450), 1000) << "the banners of mode " << mode;
  }
}

TEST(Attract, ACongratulationTickWithThirtyActiveParticlesDrawsOneValue) {
  Attract t(Congratulation);
  for (int i = 0; i < 30; ++i) t.Activate(i, 300, 200, static_cast<int16_t>(i), 1);
  Give(t.H, {Pick(4, 35)});
  t.H.Tick();
  EXPECT_EQ(t.Used(), 1);
  EXPECT_EQ(t.G.Steer, 4);
}

TEST(Attract, ATitleTickDrawsATurnTestPerActiveParticle) {
  Attract t(Title);
  for (int i = 0; i < 30; ++i) t.Activate(i, 300, 200, 0, 1);
  // Particle 3 draws a new turn (+2); the rest keep theirs.
  for (int i = 0; i < 30; ++i) {
    if (i == 3) {
      Give(t.H, {0.0, 0.9});
    } else {
      Give(t.H, {0.5});
    }
  }
  Give(t.H, {Pick(11, 120)});
  t.H.Tick();
  // Thirty turn tests, the new turn of particle 3 and the wipe draw. Particle 4 turns from 0 to 1
  // before it moves, so it takes the step of heading 1: 8 across, 2 down.
  EXPECT_EQ(t.Used(), 32);
  EXPECT_EQ(t.G.ObsSprite[3], 2);
  EXPECT_EQ(t.G.ObsSprite[4], 1);
  EXPECT_EQ(t.G.ObsX[4], 1);
  EXPECT_EQ(t.G.SegX[4], 308);
  EXPECT_EQ(t.G.SegY[4], 202);
}

TEST(Attract, HeadingsWrapAndCongratulationMovesTwiceAsFar) {
  struct Case {
    int16_t Mode, Heading, Turn, NewHeading;
  };
  const Case cases[] = {{Title, 31, 2, 1},
                        {Title, 0, -2, 30},
                        {Congratulation, 31, 1, 0},
                        {Congratulation, 0, -1, 31}};
  for (const Case& k : cases) {
    Attract t(k.Mode);
    t.Activate(0, 300, 200, k.Heading, k.Turn);
    for (int i = 0; i < 40; ++i) Give(t.H, {0.5});
    t.H.Tick();
    EXPECT_EQ(t.G.ObsX[0], k.NewHeading);
    // Gives 1 on the title screen and 2 on the congratulation screen; the step is that of the
    // heading after the turn.
    const int speed = k.Mode - 2;
    EXPECT_EQ(t.G.SegX[0], 300 + speed * t.G.DirX[k.NewHeading]);
    EXPECT_EQ(t.G.SegY[0], 200 + speed * t.G.DirY[k.NewHeading]);
  }
}

TEST(Attract, AParticleRestsOnlyPastTheEdge) {
  // Heading 31 turned by +1 is 0 (8 right); 7 turned +1 is 8 (8 down); 15 is 16 (8 left).
  struct Case {
    int16_t X, Y, Heading;
    bool Active;
  };
  // The place after the step decides, and the bounds themselves are inside: 622 + 8 = 630 stays
  // and 631 rests, 443 + 8 = 451 stays and 452 rests, 8 - 8 = 0 stays and -1 rests.
  const Case cases[] = {
      {622, 100, 31, true}, {623, 100, 31, false}, {100, 443, 7, true},
      {100, 444, 7, false}, {8, 100, 15, true},    {7, 100, 15, false},
  };
  for (const Case& k : cases) {
    Attract t(Title);
    t.Activate(0, k.X, k.Y, k.Heading, 1);
    for (int i = 0; i < 40; ++i) Give(t.H, {0.5});
    t.H.Tick();
    EXPECT_EQ(t.G.ObsSprite[0] != ParticleIdle, k.Active) << k.X << ", " << k.Y;
  }
}

TEST(Attract, ASpawnedParticleIsNotDrawnOnItsOwnTick) {
  Attract t(Title);
  const uint64_t before = t.H.PixelHash();
  // Particle 5 spawns: test, the draw below 8, the point, the turn, the heading.
  for (int i = 0; i < 30; ++i) {
    if (i == 5) {
      Give(t.H, {0.0, Pick(3, 8), Pick(100, 630), Pick(50, 451), 0.6, Pick(17, 32)});
    } else {
      Give(t.H, {0.5});
    }
  }
  Give(t.H, {Pick(60, 120)});
  t.H.Tick();
  EXPECT_EQ(t.Used(), 36);
  EXPECT_EQ(t.H.PixelHash(), before);
  EXPECT_EQ(t.G.SpawnX, 100);
  EXPECT_EQ(t.G.SpawnY, 50);
  EXPECT_EQ(t.G.SegX[5], 100);
  EXPECT_EQ(t.G.SegY[5], 50);
  EXPECT_EQ(t.G.ObsSprite[5], 1);
  EXPECT_EQ(t.G.ObsX[5], 17);
  // The next tick moves it to heading 18 and draws it there.
  for (int i = 0; i < 40; ++i) Give(t.H, {0.5});
  t.H.Tick();
  EXPECT_EQ(t.G.SegX[5], 100 + t.G.DirX[18]);
  EXPECT_NE(t.H.PixelHash(), before);
}

TEST(Attract, CongratulationSpawnsKeepTheirPointUnlessTheDrawBelowEightIsZero) {
  for (const int eight : {0, 5}) {
    Attract t(Congratulation);
    // A point unlike the drawn one, so a kept point can be told apart. A spawn takes six draws
    // with a new point and four without; 29 failed tests and the wipe draw make that 36 or 34.
    t.G.SpawnX = 11;
    t.G.SpawnY = 22;
    for (int i = 0; i < 30; ++i) {
      if (i == 0) {
        Give(t.H, {0.0, Pick(eight, 8)});
        if (eight == 0) Give(t.H, {Pick(200, 630), Pick(300, 451)});
        Give(t.H, {0.1, Pick(4, 32)});
      } else {
        Give(t.H, {0.5});
      }
    }
    Give(t.H, {Pick(1, 35)});
    t.H.Tick();
    EXPECT_EQ(t.Used(), eight == 0 ? 36 : 34);
    EXPECT_EQ(t.G.SegX[0], eight == 0 ? 200 : 11);
    EXPECT_EQ(t.G.SegY[0], eight == 0 ? 300 : 22);
    EXPECT_EQ(t.G.ObsSprite[0], -1);
  }
}

TEST(Attract, CongratulationSwirlsReadAWindowMovedByTheHeading) {
  for (const int16_t heading : std::initializer_list<int16_t>{0, 1, 2, 3, 6}) {
    Attract t(Congratulation);
    Cls(t.H.Pict);
    // Set one heading back, since the tick adds the turn of 1 before it draws.
    t.Activate(0, 300, 200, static_cast<int16_t>((heading + 31) % 32), 1);
    for (int i = 1; i < 30; ++i) Give(t.H, {0.5});
    Give(t.H, {Pick(4, 35)});
    t.H.Tick();
    Surface expected = t.H.Pict;
    Cls(expected);
    // The source window slides one pixel for each heading and starts over after four, so heading 6
    // reads from TargetLeft + 2. Both pictures start black, so only the swirl is compared.
    PaintPicture(expected, t.H.Img, t.G.SegX[0], t.G.SegY[0], 16, 16, TargetLeft + heading % 4, 0,
                 24, 24, vbSrcPaint);
    EXPECT_EQ(t.H.Pict.Pixels, expected.Pixels) << "heading " << heading;
  }
}

}  // namespace
