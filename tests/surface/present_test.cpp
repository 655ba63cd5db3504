// What the window sends of the field: the boxes the drawing calls touch, and the
// copy of those pixels into the screen's byte order.
#include <gtest/gtest.h>

#include <vector>

#include "shell/pixel_copy.h"
#include "shell/surface.h"

namespace {

bool Covered(const Surface& pict, int x, int y) {
  for (int i = 0; i < pict.Touched.Count; ++i) {
    const Box& b = pict.Touched.Boxes[i];
    if (x >= b.Left && x < b.Right && y >= b.Top && y < b.Bottom) return true;
  }
  return false;
}

// Every pixel that differs between before and after lies in a touched box, and
// the boxes stay inside the surface and within their number.
void ExpectCovered(const Surface& before, const Surface& after, const char* what) {
  ASSERT_LE(after.Touched.Count, TouchedBoxes::Capacity) << what;
  for (int i = 0; i < after.Touched.Count; ++i) {
    const Box& b = after.Touched.Boxes[i];
    EXPECT_TRUE(b.Left >= 0 && b.Top >= 0 && b.Right <= after.Width && b.Bottom <= after.Height &&
                b.Left < b.Right && b.Top < b.Bottom)
        << what << ": box " << i;
  }
  for (int y = 0; y < after.Height; ++y) {
    for (int x = 0; x < after.Width; ++x) {
      const size_t at = static_cast<size_t>(y) * after.Width + x;
      if (before.Pixels[at] != after.Pixels[at]) {
        ASSERT_TRUE(Covered(after, x, y)) << what << ": (" << x << ", " << y << ") not sent";
      }
    }
  }
}

Picture Sheet() {
  Picture sheet;
  sheet.Width = 64;
  sheet.Height = 32;
  sheet.Pixels.resize(64 * 32);
  for (size_t i = 0; i < sheet.Pixels.size(); ++i) sheet.Pixels[i] = (i * 2654435761u) | 0x10;
  return sheet;
}

TEST(TouchedBoxes, CoverEveryDrawAndStayFew) {
  const Picture sheet = Sheet();
  struct Case {
    const char* What;
    int Draws;   // sprites at scattered places, more than there are boxes when many
    bool Edges;  // half of them hanging over the surface's edges
    bool Scaled;
  };
  const Case cases[] = {
      {"one sprite", 1, false, false},
      {"a tick's worth of particles", 30, false, false},
      {"more sprites than boxes", 200, false, false},
      {"sprites over the edges", 60, true, false},
      {"shrunk sprites", 40, false, true},
  };
  for (const Case& c : cases) {
    Surface pict = NewSurface(630, 451);
    const Surface before = pict;
    unsigned seed = 12345;
    for (int i = 0; i < c.Draws; ++i) {
      seed = seed * 1103515245u + 12345u;
      int x = static_cast<int>(seed >> 8) % 630;
      int y = static_cast<int>(seed >> 4) % 451;
      if (c.Edges && i % 2 == 0) {
        x = i % 4 == 0 ? -10 : 620;
        y = i % 8 < 4 ? -8 : 440;
      }
      const int size = c.Scaled ? 16 : 24;
      PaintPicture(pict, sheet, x, y, size, size, i % 40, 0, 24, 24, vbSrcPaint);
    }
    ExpectCovered(before, pict, c.What);
    EXPECT_GE(pict.Touched.Count, 1) << c.What;
  }
}

TEST(TouchedBoxes, BoxesLinesClearingAndNothingDrawn) {
  Surface pict = NewSurface(100, 80);
  // A box wholly off the surface touches nothing, and an empty one neither.
  Line(pict, -50, -50, -10, -10, 0xFFFFFF);
  Line(pict, 10, 10, 5, 5, 0);  // corners either way round: the box 5..10
  EXPECT_EQ(pict.Touched.Count, 1);
  EXPECT_EQ(pict.Touched.Boxes[0].Left, 5);
  EXPECT_EQ(pict.Touched.Boxes[0].Right, 11);
  // Overlapping boxes become one.
  Line(pict, 8, 8, 20, 12, 0x00FF00);
  EXPECT_EQ(pict.Touched.Count, 1);
  EXPECT_EQ(pict.Touched.Boxes[0].Right, 21);
  // Far apart, two.
  Line(pict, 80, 60, 90, 70, 0x0000FF);
  EXPECT_EQ(pict.Touched.Count, 2);
  // Clearing touches all of it, once.
  Cls(pict);
  ASSERT_EQ(pict.Touched.Count, 1);
  EXPECT_EQ(pict.Touched.Boxes[0].Right, 100);
  EXPECT_EQ(pict.Touched.Boxes[0].Bottom, 80);
  Line(pict, 1, 1, 2, 2, 0xFFFFFF);
  EXPECT_EQ(pict.Touched.Count, 1);
}

TEST(PixelCopy, BothOrdersOpaqueAtEveryWidthAndStride) {
  // Widths around the vector width, with a tail; the destination wider than the source.
  for (const int width : {1, 3, 4, 7, 8, 9, 15, 16, 17, 630}) {
    const int height = 3;
    const size_t sourceStride = width + 5;
    const size_t destinationStride = width + 11;
    std::vector<uint32_t> source(sourceStride * height);
    for (size_t i = 0; i < source.size(); ++i) source[i] = (i * 2654435761u) & 0x00FFFFFF;
    for (const PixelOrder order : {PixelOrder::Same, PixelOrder::RedBlueSwapped}) {
      std::vector<uint32_t> destination(destinationStride * height, 0x12345678u);
      CopyPixels(source.data(), sourceStride, destination.data(), destinationStride, width, height,
                 order);
      for (int y = 0; y < height; ++y) {
        for (size_t x = 0; x < destinationStride; ++x) {
          const uint32_t shown = destination[y * destinationStride + x];
          if (static_cast<int>(x) >= width) {
            ASSERT_EQ(shown, 0x12345678u) << "written past the row, width " << width;
            continue;
          }
          const uint32_t field = source[y * sourceStride + x];
          const uint32_t r = field & 0xFF, g = (field >> 8) & 0xFF, b = (field >> 16) & 0xFF;
          const uint32_t expected = order == PixelOrder::Same
                                        ? 0xFF000000u | (b << 16) | (g << 8) | r
                                        : 0xFF000000u | (r << 16) | (g << 8) | b;
          ASSERT_EQ(shown, expected) << "width " << width << " at " << x << ", " << y;
        }
      }
    }
  }
}

}  // namespace
