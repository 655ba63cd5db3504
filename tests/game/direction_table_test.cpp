// The worm's 32 headings: each one's step across and down, a clockwise turn from
// one to the next, and steps that sum to nothing round the circle.
#include <gtest/gtest.h>

#include <cmath>

#include "game/game.h"

namespace {

TEST(DirectionTable, MatchesTheHeadingTable) {
  GameState g;
  FillDirectionTable(g);
  // heading, DirX, DirY: the axes, the diagonals and both neighbours of each axis.
  const int rows[][3] = {{0, 8, 0},    {1, 8, 2},    {3, 7, 5},    {4, 6, 6},   {7, 2, 8},
                         {8, 0, 8},    {9, -2, 8},   {12, -6, 6},  {15, -8, 2}, {16, -8, 0},
                         {17, -8, -2}, {20, -6, -6}, {23, -2, -8}, {24, 0, -8}, {25, 2, -8},
                         {28, 6, -6},  {31, 8, -2}};
  for (const auto& r : rows) {
    EXPECT_EQ(g.DirX[r[0]], r[1]) << "heading " << r[0];
    EXPECT_EQ(g.DirY[r[0]], r[2]) << "heading " << r[0];
  }
}

TEST(DirectionTable, EachHeadingTurnsClockwiseAndTheStepsSumToZero) {
  GameState g;
  FillDirectionTable(g);
  int sumX = 0, sumY = 0, evenX = 0, evenY = 0;
  for (int h = 0; h < 32; ++h) {
    const int n = (h + 1) % 32;
    // On screen (Y down) a clockwise turn has a positive cross product.
    EXPECT_GT(g.DirX[h] * g.DirY[n] - g.DirY[h] * g.DirX[n], 0) << "heading " << h;
    const double len = std::hypot(g.DirX[h], g.DirY[h]);
    EXPECT_GE(len, 8.0);
    EXPECT_LE(len, 8.95);
    sumX += g.DirX[h];
    sumY += g.DirY[h];
    if (h % 2 == 0) {
      evenX += g.DirX[h];
      evenY += g.DirY[h];
    }
  }
  // Closed loops on the congratulation screen rest on these sums being zero.
  EXPECT_EQ(sumX, 0);
  EXPECT_EQ(sumY, 0);
  EXPECT_EQ(evenX, 0);
  EXPECT_EQ(evenY, 0);
}

}  // namespace
