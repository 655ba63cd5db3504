// The window icons: every size decodes, square, with a worm curled into an S
// on a transparent ground.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "shell/sprite_sheet.h"

namespace {

struct Icon {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgba;
  int Alpha(int x, int y) const { return Rgba[(static_cast<size_t>(y) * Width + x) * 4 + 3]; }
};

// How many separate opaque runs a column crosses, top to bottom.
int RunsDown(const Icon& icon, int x) {
  int runs = 0;
  bool in = false;
  for (int y = 0; y < icon.Height; ++y) {
    const bool opaque = icon.Alpha(x, y) >= 128;
    runs += opaque && !in;
    in = opaque;
  }
  return runs;
}

class IconSize : public testing::TestWithParam<int> {};

TEST_P(IconSize, IsAnSOnATransparentGround) {
  const int size = GetParam();
  Icon icon;
  ASSERT_TRUE(DecodeIcon(EmbeddedIconPng(size), icon.Width, icon.Height, icon.Rgba));
  ASSERT_EQ(icon.Width, size);
  ASSERT_EQ(icon.Height, size);
  ASSERT_EQ(icon.Rgba.size(), static_cast<size_t>(size) * size * 4);
  for (int c : {0, size - 1}) {
    EXPECT_EQ(icon.Alpha(c, 0), 0);
    EXPECT_EQ(icon.Alpha(c, size - 1), 0);
  }
  int opaque = 0, clear = 0, pinkish = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const uint8_t* p = &icon.Rgba[(static_cast<size_t>(y) * size + x) * 4];
      opaque += p[3] == 255;
      clear += p[3] == 0;
      pinkish += p[3] == 255 && p[0] > p[1] + 40 && p[0] > p[2];
    }
  }
  EXPECT_GT(opaque, size * size / 6);
  EXPECT_GT(clear, size * size / 3);
  // Most of the worm is red to pink, not its outline or eyes.
  EXPECT_GT(pinkish, opaque / 2);
  // The S: its middle column crosses the top, the middle and the bottom strokes.
  EXPECT_EQ(RunsDown(icon, size / 2), 3);
}

INSTANTIATE_TEST_SUITE_P(Embedded, IconSize, testing::Values(16, 32, 48, 64, 128, 256),
                         [](const auto& info) {
                           const std::string side = std::to_string(info.param);
                           return side + "x" + side;
                         });

TEST(SmallIcons, AreSixteenColourPixelArt) {
  // The window's own two sizes are drawn pixel by pixel: hard edges, few colours.
  for (int size : {16, 32}) {
    Icon icon;
    ASSERT_TRUE(DecodeIcon(EmbeddedIconPng(size), icon.Width, icon.Height, icon.Rgba));
    std::set<uint32_t> colours;
    for (size_t i = 0; i < icon.Rgba.size(); i += 4) {
      const uint8_t a = icon.Rgba[i + 3];
      EXPECT_TRUE(a == 0 || a == 255) << size;
      if (a == 255) colours.insert(icon.Rgba[i] | icon.Rgba[i + 1] << 8 | icon.Rgba[i + 2] << 16);
    }
    EXPECT_LE(colours.size(), 15u) << size;  // and the transparent ground
    EXPECT_GE(colours.size(), 4u) << size;   // shaded, not flat
  }
}

TEST(DecodeIcon, BadBytesFail) {
  const auto good = EmbeddedIconPng(32);
  int width = 7, height = 7;
  std::vector<uint8_t> rgba(5, 1);
  EXPECT_FALSE(DecodeIcon({}, width, height, rgba));
  EXPECT_TRUE(rgba.empty());
  EXPECT_FALSE(DecodeIcon(good.first(good.size() / 2), width, height, rgba));
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_TRUE(rgba.empty());
}

}  // namespace
