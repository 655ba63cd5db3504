// The sheet's regions drawn with the raster operations the game uses: the
// mask erases exactly what the segment drew, and obstacles can be redrawn freely.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/sprite_sheet.h"
#include "shell/surface.h"

namespace {

const Picture& Sheet() {
  static const Picture Sheet = LoadSpriteSheet();
  return Sheet;
}

// A field with a scattered trail of coloured pixels, as a game leaves it.
Surface BusyField() {
  Surface pict = NewSurface(96, 64);
  uint32_t seed = 99;
  for (uint32_t& p : pict.Pixels) {
    seed = seed * 1664525u + 1013904223u;
    p = (seed >> 8) % 5 == 0 ? (seed & 0xFFFFFF) : 0;
  }
  return pict;
}

TEST(Raster, ObstacleOredTwiceIsOredOnce) {
  for (int k = 0; k < 12; ++k) {
    Surface once = BusyField(), twice = BusyField();
    PaintPicture(once, Sheet(), 30, 20, 32, 32, 32 * k, 0, 32, 32, vbSrcPaint);
    PaintPicture(twice, Sheet(), 30, 20, 32, 32, 32 * k, 0, 32, 32, vbSrcPaint);
    PaintPicture(twice, Sheet(), 30, 20, 32, 32, 32 * k, 0, 32, 32, vbSrcPaint);
    EXPECT_EQ(once.Pixels, twice.Pixels) << "cell " << k;
    EXPECT_NE(once.Pixels, BusyField().Pixels) << "cell " << k;
  }
}

TEST(Raster, MaskErasesTheSegmentToBlack) {
  // In the open, and half off each edge of the field.
  for (const auto& [x, y] : {std::pair{40, 24}, {-8, 10}, {88, 50}, {20, -9}, {-7, 57}}) {
    Surface pict = NewSurface(96, 64);
    PaintPicture(pict, Sheet(), x, y, 16, 16, SegmentLeft, SegmentTop, 16, 16, vbSrcPaint);
    EXPECT_NE(pict.Pixels, NewSurface(96, 64).Pixels) << x << "," << y;
    PaintPicture(pict, Sheet(), x, y, 16, 16, SegmentLeft, SegmentMaskTop, 16, 16, vbSrcAnd);
    EXPECT_EQ(pict.Pixels, NewSurface(96, 64).Pixels) << x << "," << y;
  }
}

TEST(Raster, MaskOverAnObstacleClearsExactlyTheDisc) {
  for (int k = 0; k < 12; ++k) {
    Surface pict = NewSurface(96, 64);
    PaintPicture(pict, Sheet(), 30, 20, 32, 32, ObstacleSize * k, 0, 32, 32, vbSrcPaint);
    const Surface before = pict;
    PaintPicture(pict, Sheet(), 38, 26, 16, 16, SegmentLeft, SegmentMaskTop, 16, 16, vbSrcAnd);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 96; ++x) {
        const bool inDisc =
            x >= 38 && x < 54 && y >= 26 && y < 42 &&
            Sheet().Pixels[(y - 26 + SegmentMaskTop) * SheetWidth + SegmentLeft + x - 38] == 0;
        const Colour now = Point(pict, x, y);
        if (inDisc) {
          ASSERT_EQ(now, 0) << "cell " << k << " at " << x << "," << y;
        } else {
          ASSERT_EQ(now, Point(before, x, y)) << "cell " << k << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Raster, GhostGroundIsFreeToCross) {
  Surface pict = NewSurface(64, 64);
  PaintPicture(pict, Sheet(), 16, 16, 32, 32, 9 * ObstacleSize, 0, 32, 32, vbSrcPaint);
  EXPECT_EQ(Point(pict, 16, 16), 0x0F0000);
  EXPECT_TRUE(IsDark(Point(pict, 16, 16)));
  EXPECT_TRUE(IsDark(Point(pict, 47, 47)));
  EXPECT_EQ(Point(pict, 15, 15), 0);
  // The ghost itself, in the middle of the square, is solid.
  EXPECT_FALSE(IsDark(Point(pict, 32, 28)));
}

TEST(Raster, TargetBlackensTheTrailInItsBox) {
  Surface pict = BusyField();
  PaintPicture(pict, Sheet(), 30, 20, 24, 24, TargetLeft, 0, 24, 24, vbSrcCopy);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      const uint32_t s = Sheet().Pixels[y * SheetWidth + TargetLeft + x];
      ASSERT_EQ(static_cast<uint32_t>(Point(pict, 30 + x, 20 + y)), s);
    }
  }
  EXPECT_EQ(Point(pict, 30, 20), 0);  // a corner, outside the swirl
}

}  // namespace
