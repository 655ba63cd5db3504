// Text on the play field: banners must cover the same pixels every time, take
// nothing but glyph pixels, vanish when printed again in black, and survive any
// text, size or place.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "game/sheet.h"
#include "shell/surface.h"
#include "shell/text.h"

namespace {

constexpr int W = 640;
constexpr int H = 480;

class TextTest : public testing::Test {
 protected:
  void SetUp() override {
    Face = OpenFieldFont();
    ASSERT_NE(Face, nullptr) << "no Japanese font: run tools/install-deps.sh";
    Pict = NewSurface(W, H);
    Pict.Face = Face;
  }
  void TearDown() override { CloseFieldFont(Face); }

  static void PrintAt(Surface& pict, int x, int y, int size, Colour colour, std::string_view text) {
    pict.CurrentX = x;
    pict.CurrentY = y;
    pict.FontSize = size;
    pict.ForeColor = colour;
    Print(pict, text);
  }

  TextFace* Face = nullptr;
  Surface Pict;
};

struct Banner {
  const char* Text;
  int Size;
};

// Every text the game prints, at its own size.
const Banner GameBanners[] = {{"The ネルプ", 72},
                              {"GAME OVER", 36},
                              {"Stage:07", 36},
                              {"Stage:10 Clear!!", 36},
                              {"Congratulation !!!", 36},
                              {"Presented by Orvel", 20},
                              {"↑ボタンを押すかマウスをWクリックしてね", 20}};

TEST_F(TextTest, SameTextAtTheSamePlaceCoversTheSamePixels) {
  for (const Banner& banner : GameBanners) {
    Surface first = NewSurface(W, H);
    first.Face = Face;
    PrintAt(first, 30, 100, banner.Size, 0x00FFFFFF, banner.Text);
    // Other sizes in between must not disturb the glyphs of this one.
    PrintAt(Pict, 0, 0, 20, 0x0000FF00, "Stage:01");
    PrintAt(Pict, 0, 0, 72, 0x0000FF00, "The ネルプ");
    Cls(Pict);
    PrintAt(Pict, 30, 100, banner.Size, 0x00FFFFFF, banner.Text);
    EXPECT_EQ(first.Pixels, Pict.Pixels) << banner.Text;
    int lit = 0;
    for (uint32_t pixel : first.Pixels) lit += pixel != 0;
    EXPECT_GT(lit, 100) << banner.Text;
  }
}

TEST_F(TextTest, BlackReprintLeavesEveryPixelDark) {
  for (const Banner& banner : GameBanners) {
    Cls(Pict);
    for (Colour colour : {0x000000FF, 0x0000FFFF, 0x00FFFFFF}) {
      PrintAt(Pict, 25, 180, banner.Size, colour, banner.Text);
    }
    PrintAt(Pict, 25, 180, banner.Size, 0, banner.Text);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x)
        ASSERT_TRUE(IsDark(Point(Pict, x, y))) << banner.Text << " " << x << "," << y;
    }
  }
}

TEST_F(TextTest, GlyphPixelsAreForeColorAndTheRestKeepsItsColour) {
  constexpr Colour Ground = 0x00336699;
  constexpr Colour Ink = 0x00FFFF00;
  for (const Banner& banner : GameBanners) {
    Line(Pict, 0, 0, W - 1, H - 1, Ground);
    PrintAt(Pict, 20, 150, banner.Size, Ink, banner.Text);
    const int width = static_cast<int>(TextWidth(Pict, banner.Text));
    const int height = static_cast<int>(TextHeight(Pict, banner.Text));
    int ink = 0;
    int groundInside = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const Colour c = Point(Pict, x, y);
        ASSERT_TRUE(c == Ground || c == Ink) << banner.Text << " " << x << "," << y << " " << c;
        if (c == Ink) {
          ++ink;
          // The glyphs stay in the line box that starts at (CurrentX, CurrentY).
          ASSERT_GE(y, 150) << banner.Text;
          ASSERT_LT(y, 150 + height) << banner.Text;
          ASSERT_GE(x, 20 - 2) << banner.Text;
          ASSERT_LE(x, 20 + width + 2) << banner.Text;
        } else if (x >= 20 && x < 20 + width && y >= 150 && y < 150 + height) {
          ++groundInside;
        }
      }
    }
    EXPECT_GT(ink, 100) << banner.Text;
    // The colour under the text shows between the strokes.
    EXPECT_GT(groundInside, ink) << banner.Text;
  }
}

TEST_F(TextTest, TextCutAtTheEdgesKeepsItsVisiblePart) {
  // The whole title, on a surface large enough to hold it anywhere.
  constexpr int RefX = 400, RefY = 300;
  Surface whole = NewSurface(W + 800, H + 600);
  whole.Face = Face;
  PrintAt(whole, RefX, RefY, 72, 0x00FFFFFF, "The ネルプ");
  for (const auto& [px, py] : {std::pair{-30, 200}, std::pair{450, 200}, std::pair{200, -30},
                               std::pair{200, 440}, std::pair{-300, -60}}) {
    Cls(Pict);
    PrintAt(Pict, px, py, 72, 0x00FFFFFF, "The ネルプ");
    int lit = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const Colour expected = std::max(Point(whole, x - px + RefX, y - py + RefY), 0);
        ASSERT_EQ(Point(Pict, x, y), expected) << px << "," << py << " at " << x << "," << y;
        lit += expected != 0;
      }
    }
    EXPECT_GT(lit, 0) << px << "," << py;
  }
}

TEST_F(TextTest, MeasuresLieInASaneRange) {
  Pict.FontSize = 36;
  const double gameOver = TextWidth(Pict, "GAME OVER");
  const double height36 = TextHeight(Pict, "GAME OVER");
  Pict.FontSize = 72;
  const double title = TextWidth(Pict, "The ネルプ");
  const double height72 = TextHeight(Pict, "The ネルプ");
  Pict.FontSize = 36;
  const double titleAt36 = TextWidth(Pict, "The ネルプ");
  std::printf("GAME OVER at 36 pt: %.2f x %.2f px; The ネルプ at 72 pt: %.2f x %.2f px\n", gameOver,
              height36, title, height72);
  // A 36-pt em is 48 pixels; nine bold capitals and a space are 5 to 8 ems.
  EXPECT_GT(gameOver, 200);
  EXPECT_LT(gameOver, 400);
  // Four Latin characters and three kana at a 96-pixel em.
  EXPECT_GT(title, 330);
  EXPECT_LT(title, 650);
  EXPECT_GE(height36, 48);
  EXPECT_LT(height36, 80);
  EXPECT_GE(height72, 96);
  EXPECT_LT(height72, 160);
  EXPECT_NEAR(title, 2 * titleAt36, 0.1 * title);
  EXPECT_EQ(TextWidth(Pict, ""), 0);
}

TEST_F(TextTest, AwkwardTextSizesAndPlacesDrawSafely) {
  const std::string awkward[] = {"",
                                 "\xff\xfe",              // bytes that never occur in UTF-8
                                 "\xc3",                  // cut off
                                 "GAME\xe3\x81",          // cut off after text
                                 "\xed\xa0\x80",          // a surrogate
                                 "\xc0\xaf\xe0\x80\xaf",  // overlong forms
                                 "\xf4\x90\x80\x80",      // beyond U+10FFFF
                                 "\x80\x80 stray continuations",
                                 "\U0001F600 \U0010FFFF \uE000",  // characters the face lacks
                                 std::string("nul\0inside", 10),
                                 "tab\tand\nnewline"};
  const int places[] = {INT_MIN, -32768, -500, -1, 0, 300, 639, 32767, INT_MAX};
  const int sizes[] = {INT_MIN, -5, 0, 1, 20, 72, 3000};
  for (const std::string& text : awkward) {
    for (int size : sizes) {
      Pict.FontSize = size;
      const double width = TextWidth(Pict, text);
      const double height = TextHeight(Pict, text);
      if (size < 1 || size > 2160) {
        EXPECT_EQ(width, 0) << text;
        EXPECT_EQ(height, 0) << text;
      } else {
        // A width a layout can use: each byte is at most one glyph, and no glyph of
        // the face is wider than two ems; a line is at most three ems high.
        EXPECT_EQ(width > 0, !text.empty()) << text;
        EXPECT_LE(width, 2.0 * size * static_cast<double>(text.size())) << text;
        EXPECT_GT(height, 0) << text;
        EXPECT_LE(height, 3.0 * size) << text;
      }
      for (int x : places) {
        for (int y : {places[1], -40, 200, 470, places[7]})
          PrintAt(Pict, x, y, size, 0x00FFFFFF, text);
      }
    }
  }
  for (uint32_t pixel : Pict.Pixels) ASSERT_EQ(pixel & 0xFF000000u, 0u);
  // Sizes outside the accepted range draw nothing at all.
  Cls(Pict);
  for (int size : {0, -5, 3000}) PrintAt(Pict, 10, 10, size, 0x00FFFFFF, "GAME OVER");
  for (uint32_t pixel : Pict.Pixels) ASSERT_EQ(pixel, 0u);
}

// A fontconfig of the test's own that knows only the fonts of one folder (none
// for an empty name), for as long as it lives.
class FontsOnlyFrom {
 public:
  explicit FontsOnlyFrom(const std::string& folder) {
    char pattern[] = "/tmp/nelup-fonts-XXXXXX";
    Root = ::mkdtemp(pattern);
    const std::string file = Root + "/fonts.conf";
    std::FILE* conf = std::fopen(file.c_str(), "w");
    std::fprintf(conf,
                 "<?xml version=\"1.0\"?>\n<fontconfig>%s<cachedir>%s</cachedir></fontconfig>\n",
                 folder.empty() ? "" : ("<dir>" + folder + "</dir>").c_str(), Root.c_str());
    std::fclose(conf);
    const char* before = std::getenv("FONTCONFIG_FILE");
    if (before != nullptr) Before = before;
    ::setenv("FONTCONFIG_FILE", file.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): no thread runs
  }
  FontsOnlyFrom(const FontsOnlyFrom&) = delete;
  FontsOnlyFrom& operator=(const FontsOnlyFrom&) = delete;
  ~FontsOnlyFrom() {
    // The fonts the other tests draw with (tests/support/field_font.conf) come back.
    if (Before.empty()) {
      ::unsetenv("FONTCONFIG_FILE");  // NOLINT(concurrency-mt-unsafe): no thread runs
    } else {
      // NOLINTNEXTLINE(concurrency-mt-unsafe): no thread runs
      ::setenv("FONTCONFIG_FILE", Before.c_str(), 1);
    }
    std::filesystem::remove_all(Root);
  }

 private:
  std::string Root;
  std::string Before;
};

long LitPixels(const Surface& pict) {
  return std::count_if(pict.Pixels.begin(), pict.Pixels.end(), [](uint32_t c) { return c != 0; });
}

TEST(TextFallback, WithoutAJapaneseFaceEachTextIsPrintedInAFaceThatHasItsCharacters) {
  const FontsOnlyFrom dejavu("/usr/share/fonts/truetype/dejavu");
  TextFace* face = OpenFieldFont();
  ASSERT_NE(face, nullptr) << "no DejaVu fonts: run tools/install-deps.sh";
  for (const Banner& banner : GameBanners) {
    Surface pict = NewSurface(W, H);
    pict.Face = face;
    pict.FontSize = banner.Size;
    pict.ForeColor = 0x00FFFFFF;
    Print(pict, banner.Text);
    // The Japanese characters show as the face's placeholder glyph, the rest as themselves.
    EXPECT_GT(LitPixels(pict), 100) << banner.Text;
    EXPECT_GT(TextWidth(pict, banner.Text), banner.Size) << banner.Text;
    EXPECT_GT(TextHeight(pict, banner.Text), banner.Size) << banner.Text;
  }
  CloseFieldFont(face);
}

TEST(TextFallback, WithNoFontAtAllThereIsNoFace) {
  const FontsOnlyFrom none("");
  EXPECT_EQ(OpenFieldFont(), nullptr);
}

TEST(TextWithoutFont, PrintsNothingAndMeasuresZero) {
  Surface pict = NewSurface(W, H);
  pict.CurrentX = 10;
  pict.CurrentY = 10;
  pict.ForeColor = 0x00FFFFFF;
  Print(pict, "GAME OVER");
  Print(pict, "\xff");
  for (uint32_t pixel : pict.Pixels) ASSERT_EQ(pixel, 0u);
  EXPECT_EQ(TextWidth(pict, "GAME OVER"), 0);
  EXPECT_EQ(TextHeight(pict, "GAME OVER"), 0);
  CloseFieldFont(nullptr);
}

}  // namespace
