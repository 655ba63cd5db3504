// What the window sends of the field: the boxes the drawing calls touch, and the
// copy of those pixels into the screen's byte order.
#include <gtest/gtest.h>

#include <cstring>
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

// A screen of its own levels (16-bit 5-6-5 either way round, 15-bit, 30-bit): every
// level of every channel reads back as the field's, the top bits of a wide channel
// exactly, a narrow one as its top bits; full scale is all ones. In place too.
TEST(PixelConvert, EveryLevelReadsBackOnScreensOfTheirOwnLevels) {
  struct Case {
    const char* What;
    uint32_t Masks[3];  // red, green, blue
    int Bytes;
  };
  const Case cases[] = {
      {"16 bits, 5-6-5", {0xF800, 0x07E0, 0x001F}, 2},
      {"16 bits, blue first", {0x001F, 0x07E0, 0xF800}, 2},
      {"15 bits", {0x7C00, 0x03E0, 0x001F}, 2},
      {"30 bits", {0x3FF00000, 0x000FFC00, 0x000003FF}, 4},
  };
  for (const Case& c : cases) {
    ScreenLevels levels;
    ASSERT_TRUE(LevelsOf(c.Masks[0], c.Masks[1], c.Masks[2], c.Bytes, levels)) << c.What;
    // Each level in each channel once, the other two channels another level each.
    const int width = 256;
    const int height = 3;
    std::vector<uint32_t> field(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int v = 0; v < width; ++v) {
        const uint32_t others = static_cast<uint32_t>(255 - v);
        uint32_t channel[3] = {others, static_cast<uint32_t>(v * 7 % 256), others};
        channel[y] = static_cast<uint32_t>(v);
        field[static_cast<size_t>(y) * width + v] =
            0xAB000000u | channel[2] << 16 | channel[1] << 8 | channel[0];
      }
    }
    const size_t rowBytes = static_cast<size_t>(width) * c.Bytes + 8;
    std::vector<uint8_t> screen(rowBytes * height, 0x5A);
    ConvertPixels(field.data(), width, screen.data(), rowBytes, width, height, levels);
    // In place: the raster converted over itself, rows no longer than the field's.
    std::vector<uint32_t> inPlace = field;
    auto* raster = reinterpret_cast<uint8_t*>(inPlace.data());
    const size_t packedBytes = static_cast<size_t>(width) * c.Bytes;
    ConvertPixels(inPlace.data(), width, raster, packedBytes, width, height, levels);
    for (int y = 0; y < height; ++y) {
      ASSERT_EQ(screen[y * rowBytes + packedBytes], 0x5A) << c.What << ": written past the row";
      ASSERT_EQ(std::memcmp(&screen[y * rowBytes], raster + y * packedBytes, packedBytes), 0)
          << c.What << ": in place, row " << y;
      for (int v = 0; v < width; ++v) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, &screen[y * rowBytes + static_cast<size_t>(v) * c.Bytes], c.Bytes);
        if (c.Bytes == 2) pixel &= 0xFFFF;
        const uint32_t c32 = field[static_cast<size_t>(y) * width + v];
        for (int channel = 0; channel < 3; ++channel) {
          const uint32_t mask = c.Masks[channel];
          const int shift = __builtin_ctz(mask);
          const int bits = __builtin_popcount(mask);
          const uint32_t level = (pixel & mask) >> shift;
          const uint32_t drawn = (c32 >> (8 * channel)) & 0xFF;
          const uint32_t readBack = bits >= 8 ? level >> (bits - 8) : level << (8 - bits);
          ASSERT_EQ(readBack, bits >= 8 ? drawn : drawn & (0xFFu << (8 - bits) & 0xFF))
              << c.What << ", channel " << channel << ", level " << drawn;
          if (drawn == 255) {
            ASSERT_EQ(level, mask >> shift) << c.What << ": full scale";
          }
        }
        ASSERT_EQ(pixel & ~(c.Masks[0] | c.Masks[1] | c.Masks[2]), 0u) << c.What;
      }
    }
  }
}

TEST(PixelConvert, OnlyChannelsOfOneRunWithinThePixel) {
  ScreenLevels levels;
  EXPECT_FALSE(LevelsOf(0xF800, 0x07E0, 0, 2, levels)) << "no blue";
  EXPECT_FALSE(LevelsOf(0xF000, 0x0FE0, 0x005F, 2, levels)) << "blue in two runs";
  EXPECT_FALSE(LevelsOf(0xFF0000, 0xFF00, 0xFF, 2, levels)) << "red beyond two bytes";
  EXPECT_FALSE(LevelsOf(0xFFFF8000u, 0x7F00, 0xFF, 4, levels)) << "red of 17 bits";
  EXPECT_FALSE(LevelsOf(0xFF00, 0x0FF0, 0x000F, 2, levels)) << "red and green overlap";
  EXPECT_FALSE(LevelsOf(0xF800, 0x07E0, 0x001F, 3, levels)) << "three bytes";
  EXPECT_TRUE(LevelsOf(0xFFFF0000u, 0xFF00, 0xFF, 4, levels)) << "16-bit red";
}

}  // namespace
