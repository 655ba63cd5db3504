// The play field's raster: exact colours, clipping on every side, the raster
// operations, the shrink of the swirl sprites, boxes, and arguments anywhere in
// the 16-bit range (and beyond) without a stray access.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "shell/surface.h"

namespace {

// Checks the field's drawing calls by painting into a surface in memory and reading pixels back,
// mostly through Point, against colours worked out in the test. Source pictures are built here
// too, many of them numbered so that a colour names its source pixel. The parameterized suites
// pair a case struct with a table of edge cases, and each case's text or coordinates become part
// of the test's name. Each test makes its own surfaces, so the tests share no state and can run in
// any order. W and H set the field size that the edge cases are computed from.
constexpr int W = 640;
constexpr int H = 480;

// A sheet where every pixel has its own non-black colour, so a drawn pixel tells
// exactly which source pixel it came from.
uint32_t SheetColour(int x, int y) {
  // Adding 1 to both coordinates keeps pixel (0, 0) from being black. The column has the low 12
  // bits to itself, so colours stay distinct up to a width of 4095: (384, 0) gives 0x1181 and
  // (407, 23) gives 0x18198.
  return static_cast<uint32_t>(((y + 1) << 12) | (x + 1));
}

Picture NumberedSheet(int width = 496, int height = 32) {
  Picture sheet;
  sheet.Width = width;
  sheet.Height = height;
  sheet.Pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      sheet.Pixels[static_cast<size_t>(y) * width + x] = SheetColour(x, y);
  }
  return sheet;
}

// Walks a's pixels and indexes b with the same position, so b must have at least as many pixels as
// a.
int CountDiffering(const Surface& a, const Surface& b) {
  int count = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) count += a.Pixels[i] != b.Pixels[i];
  return count;
}

TEST(SurfaceTest, NewSurfaceIsBlackAndSized) {
  Surface pict = NewSurface(W, H);
  EXPECT_EQ(ScaleWidth(pict), W);
  EXPECT_EQ(ScaleHeight(pict), H);
  ASSERT_EQ(pict.Pixels.size(), static_cast<size_t>(W) * H);
  for (uint32_t pixel : pict.Pixels) ASSERT_EQ(pixel, 0u);
  // A negative width must give an empty pixel store; -5 * 10 converted to size_t would otherwise
  // ask for an enormous one.
  EXPECT_EQ(NewSurface(-5, 10).Pixels.size(), 0u);
}

// A case's name in a test's name: its words run together, each capitalised.
std::string WordsRunTogether(const std::string& text) {
  std::string name;
  bool capital = true;
  for (const char c : text) {
    // googletest accepts only letters, digits and underscores in a parameterized test's name, so
    // anything else is dropped and the next character is raised. "parked at Y 500" becomes
    // "ParkedAtY500". The cast to unsigned char is needed because isalnum is undefined for
    // negative char values.
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      capital = true;
      continue;
    }
    name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    capital = false;
  }
  return name;
}

std::string Coordinate(int value) {
  // A minus sign is not allowed in a test name, so it is spelled out. The value is widened before
  // it is negated because -INT_MIN does not fit in an int; it comes out as Minus2147483648.
  return value < 0 ? "Minus" + std::to_string(-static_cast<int64_t>(value)) : std::to_string(value);
}

struct PointCase {
  int X, Y;
  bool OnField;
};

// googletest finds this overload through the argument's namespace and uses it to describe the
// parameter, so it has to stay in the same namespace as PointCase.
void PrintTo(const PointCase& c, std::ostream* out) {
  *out << "(" << c.X << ", " << c.Y << ")" << (c.OnField ? " on the field" : " off the field");
}

class PointEdges : public testing::TestWithParam<PointCase> {};

TEST_P(PointEdges, GivesTheStoredColourOnTheFieldAndMinusOneOff) {
  const PointCase c = GetParam();
  Surface pict = NewSurface(W, H);
  // Every pixel its own colour, with all three channels in use.
  for (int y = 0; y < H; ++y) {
    // The largest index is 307199, which gives 0xFB5000. So every colour is distinct, none is
    // black, and none has a top byte that could make it read as negative.
    for (int x = 0; x < W; ++x)
      pict.Pixels[static_cast<size_t>(y) * W + x] = 0x00FFFFFFu - (y * W + x);
  }
  if (c.OnField) {
    EXPECT_EQ(Point(pict, c.X, c.Y), static_cast<Colour>(0x00FFFFFF - (c.Y * W + c.X)));
  } else {
    EXPECT_EQ(Point(pict, c.X, c.Y), -1);
  }
  // After clearing, the field reads 0 while places off it still read -1, so black and "no pixel"
  // stay distinguishable.
  Cls(pict);
  EXPECT_EQ(Point(pict, c.X, c.Y), c.OnField ? 0 : -1);
}

// (W, 0) would land on index 640, a real pixel belonging to (0, 1), so a check of the combined
// index alone would pass it. Each axis therefore has cases that step over one edge while the other
// coordinate is valid.
INSTANTIATE_TEST_SUITE_P(
    AllFourEdges, PointEdges,
    testing::Values(PointCase{0, 0, true}, PointCase{W - 1, 0, true}, PointCase{0, H - 1, true},
                    PointCase{W - 1, H - 1, true}, PointCase{-1, 0, false}, PointCase{0, -1, false},
                    PointCase{W, 0, false}, PointCase{0, H, false}, PointCase{W - 1, H, false},
                    PointCase{W, H - 1, false}, PointCase{-32768, 5, false},
                    PointCase{5, 32767, false}, PointCase{INT_MIN, INT_MAX, false}),
    [](const auto& info) { return Coordinate(info.param.X) + "_" + Coordinate(info.param.Y); });

// Result is what the field must hold once Source has been combined with Destination by Rop.
struct RopCase {
  const char* Name;
  RasterOp Rop;
  uint32_t Destination, Source, Result;
};

void PrintTo(const RopCase& c, std::ostream* out) {
  *out << c.Name;
}

class RasterOps : public testing::TestWithParam<RopCase> {};

TEST_P(RasterOps, CombineKnownColoursOverTheWholeRectangle) {
  const RopCase c = GetParam();
  Picture sheet;
  sheet.Width = 32;
  sheet.Height = 32;
  sheet.Pixels.assign(32 * 32, c.Source);
  Surface pict = NewSurface(W, H);
  // Fills the whole field with the destination colour first, so the operation has known bits to
  // combine with and the surroundings have a known colour to keep.
  Line(pict, 0, 0, W - 1, H - 1, static_cast<Colour>(c.Destination));
  PaintPicture(pict, sheet, 100, 200, 32, 32, 0, 0, 32, 32, c.Rop);
  // The scan reaches ten pixels past the painted 32 x 32 square on every side, so a rectangle that
  // is shifted or one pixel too large also fails.
  for (int y = 190; y < 242; ++y) {
    for (int x = 90; x < 142; ++x) {
      const bool inside = x >= 100 && x < 132 && y >= 200 && y < 232;
      ASSERT_EQ(Point(pict, x, y), static_cast<Colour>(inside ? c.Result : c.Destination))
          << c.Name << " at " << x << "," << y;
    }
  }
}

// In "AND per bit", 0xFF00FF & 0x00FFFF leaves 0x0000FF: only the low byte is set in both. This
// tells a bitwise AND from an all-or-nothing mask.
INSTANTIATE_TEST_SUITE_P(
    KnownColours, RasterOps,
    testing::Values(
        RopCase{"red OR green is yellow", vbSrcPaint, 0x0000FF00, 0x000000FF, 0x0000FFFF},
        RopCase{"OR of black keeps", vbSrcPaint, 0x00123456, 0x00000000, 0x00123456},
        RopCase{"AND of a black mask clears", vbSrcAnd, 0x00FFFFFF, 0x00000000, 0},
        RopCase{"AND of a white mask keeps", vbSrcAnd, 0x00123456, 0x00FFFFFF, 0x00123456},
        RopCase{"AND per bit", vbSrcAnd, 0x00FF00FF, 0x0000FFFF, 0x000000FF},
        RopCase{"copy replaces", vbSrcCopy, 0x00FFFFFF, 0x00345678, 0x00345678},
        RopCase{"copy of black clears", vbSrcCopy, 0x00FFFFFF, 0, 0},
        // A stray top byte in a picture never reaches the field, where it
        // would read as the -1 of the edge.
        RopCase{"copy drops a top byte", vbSrcCopy, 0, 0xFF0000FF, 0x000000FF},
        RopCase{"OR drops a top byte", vbSrcPaint, 0x00000100, 0xFFFFFFFF, 0x00FFFFFF}),
    [](const auto& info) { return WordsRunTogether(info.param.Name); });

// Cases that draw nothing use 0 for all four bounds, which makes the rectangle empty: no pixel
// counts as inside and the expected area is 0.
struct ClipCase {
  const char* Name;
  int X, Y;           // where the 16 x 16 segment goes
  int Left, Top;      // the part of the field that may change
  int Right, Bottom;  // exclusive
};

void PrintTo(const ClipCase& c, std::ostream* out) {
  *out << c.Name;
}

class SpriteClipping : public testing::TestWithParam<ClipCase> {};

TEST_P(SpriteClipping, ChangesOnlyTheVisiblePartWithTheRightSourcePixels) {
  const ClipCase c = GetParam();
  const Picture sheet = NumberedSheet();
  // Copying to black and ORing onto black both yield the source pixel, so one expectation serves
  // both operations.
  for (RasterOp rop : {vbSrcCopy, vbSrcPaint}) {
    Surface pict = NewSurface(W, H);
    PaintPicture(pict, sheet, c.X, c.Y, 16, 16, 480, 0, 16, 16, rop);
    int changed = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        // Clipping must skip source pixels, not shift them. With the segment at X -8, field column
        // 0 has to show sheet column 480 + 0 + 8 = 488, the ninth column of the segment.
        const bool inside = x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom;
        const Colour expected =
            inside ? static_cast<Colour>(SheetColour(480 + x - c.X, y - c.Y)) : 0;
        ASSERT_EQ(Point(pict, x, y), expected) << c.Name << " at " << x << "," << y;
        changed += inside;
      }
    }
    // The count covers pixels that were expected to change, so this confirms that the case's own
    // rectangle lies wholly on the field.
    EXPECT_EQ(changed, (c.Right - c.Left) * (c.Bottom - c.Top)) << c.Name;
  }
}

// The cut sizes follow from 16-pixel sides: at Y -15 one row is left, at X -16 none, and at (W -
// 4, H - 6) a 4 x 6 piece.
INSTANTIATE_TEST_SUITE_P(
    EverySide, SpriteClipping,
    testing::Values(ClipCase{"inside", 100, 100, 100, 100, 116, 116},
                    ClipCase{"left half cut", -8, 10, 0, 10, 8, 26},
                    ClipCase{"top cut", 20, -15, 20, 0, 36, 1},
                    ClipCase{"bottom right corner", W - 4, H - 6, W - 4, H - 6, W, H},
                    ClipCase{"parked at Y 500", 320, 500, 0, 0, 0, 0},
                    ClipCase{"just beyond the left edge", -16, 100, 0, 0, 0, 0},
                    ClipCase{"just beyond the right edge", W, 100, 0, 0, 0, 0},
                    ClipCase{"far negative", -32768, -32768, 0, 0, 0, 0},
                    ClipCase{"far positive", 32767, 32767, 0, 0, 0, 0}),
    [](const auto& info) { return WordsRunTogether(info.param.Name); });

TEST(SurfaceTest, SourceWindowsReachingOffTheSheetDrawOnlyTheSheetsPixels) {
  const Picture sheet = NumberedSheet();
  Surface pict = NewSurface(W, H);
  // The window starts 8 pixels before the sheet and ends 8 after its right edge.
  PaintPicture(pict, sheet, 10, 10, 16, 16, -8, 0, 16, 16, vbSrcCopy);
  // This window also runs off the bottom: rows 24 to 39 of a 32-row sheet. Only its upper left 8 x
  // 8 quarter has source pixels, which is the onSheet test below.
  PaintPicture(pict, sheet, 100, 10, 16, 16, 488, 24, 16, 16, vbSrcCopy);
  for (int y = 10; y < 26; ++y) {
    for (int x = 10; x < 26; ++x) {
      // Source column 0 falls on field column 18, because the first eight columns of the window
      // lie before the sheet.
      const Colour expected = x >= 18 ? static_cast<Colour>(SheetColour(x - 18, y - 10)) : 0;
      ASSERT_EQ(Point(pict, x, y), expected) << x << "," << y;
    }
    for (int x = 100; x < 116; ++x) {
      const bool onSheet = x < 108 && y < 18;
      const Colour expected =
          onSheet ? static_cast<Colour>(SheetColour(488 + x - 100, 24 + y - 10)) : 0;
      ASSERT_EQ(Point(pict, x, y), expected) << x << "," << y;
    }
  }
}

TEST(SurfaceTest, SegmentMaskCutsTheCircleAndKeepsItsSurroundings) {
  // A 16 x 16 sheet cell: a disc of white in the sprite, the same disc black in the mask.
  Picture sheet;
  sheet.Width = 32;
  sheet.Height = 16;
  sheet.Pixels.assign(32 * 16, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Doubling the coordinates puts the centre at 7.5 without fractions, with a radius of 7.5.
      // In row 7, x = 1 gives 169 + 1 = 170 and is in the disc; x = 0 gives 225 + 1 = 226 and is
      // not.
      const bool disc = (2 * x - 15) * (2 * x - 15) + (2 * y - 15) * (2 * y - 15) < 225;
      sheet.Pixels[y * 32 + x] = disc ? 0x00FFFFFF : 0;
      sheet.Pixels[y * 32 + 16 + x] = disc ? 0 : 0x00FFFFFF;
    }
  }
  Surface pict = NewSurface(W, H);
  Line(pict, 40, 40, 80, 80, 0x00203040);
  // ORing the sprite whitens the disc and its black surroundings leave the ground alone. The AND
  // then clears the disc through the mask's black, while the mask's white keeps the ground.
  PaintPicture(pict, sheet, 50, 50, 16, 16, 0, 0, 16, 16, vbSrcPaint);
  PaintPicture(pict, sheet, 50, 50, 16, 16, 16, 0, 16, 16, vbSrcAnd);
  for (int y = 50; y < 66; ++y) {
    for (int x = 50; x < 66; ++x) {
      const bool disc = sheet.Pixels[(y - 50) * 32 + (x - 50)] != 0;
      ASSERT_EQ(Point(pict, x, y), disc ? 0 : 0x00203040) << x << "," << y;
    }
  }
}

TEST(SurfaceTest, SwirlShrinkReadsOnlyInsideItsSourceWindow) {
  // The 24 x 24 window at (384, 0) is ringed by pixels with a marker bit that no
  // pixel inside has; the shrunk picture must show none of them.
  constexpr uint32_t Marker = 0x00800000;
  Picture sheet;
  sheet.Width = 496;
  sheet.Height = 32;
  // Colours inside the window reach at most 0x18198, far below bit 23, so one marker bit in the
  // result proves a read outside the window.
  sheet.Pixels.assign(496 * 32, Marker);
  for (int y = 0; y < 24; ++y) {
    for (int x = 384; x < 408; ++x) sheet.Pixels[y * 496 + x] = SheetColour(x, y);
  }
  Surface pict = NewSurface(W, H);
  PaintPicture(pict, sheet, 100, 200, 16, 16, 384, 0, 24, 24, vbSrcPaint);
  int changed = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const Colour c = Point(pict, x, y);
      const bool inside = x >= 100 && x < 116 && y >= 200 && y < 216;
      if (!inside) {
        ASSERT_EQ(c, 0) << x << "," << y;
        continue;
      }
      ASSERT_NE(c, 0) << x << "," << y;
      ASSERT_EQ(c & Marker, 0) << x << "," << y;
      ++changed;
    }
  }
  EXPECT_EQ(changed, 256);
  // The shrink spans the whole window, corner to corner.
  EXPECT_EQ(Point(pict, 100, 200), static_cast<Colour>(SheetColour(384, 0)));
  // The last column must come from source column 23. Plain scaling by 24 / 16 would give 15 * 24 /
  // 16 = 22 and miss the window's far edge.
  EXPECT_EQ(Point(pict, 115, 215), static_cast<Colour>(SheetColour(407, 23)));

  // The same shrink half off the field's left edge keeps its right half in place.
  Surface cut = NewSurface(W, H);
  // Field columns 0 to 7 are sprite columns 8 to 15, so they must match columns 108 to 115 of the
  // uncut drawing. Clipping may not change which source pixels the shrink picks.
  PaintPicture(cut, sheet, -8, 200, 16, 16, 384, 0, 24, 24, vbSrcPaint);
  for (int y = 200; y < 216; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(Point(cut, x, y), Point(pict, 108 + x, y));
  }
}

// The input corners may come in any order, while the expected box is already sorted and cut to the
// field.
struct BoxCase {
  int X1, Y1, X2, Y2;
  int Left, Top, Right, Bottom;  // the expected box, inclusive; Left > Right for none
};

void PrintTo(const BoxCase& c, std::ostream* out) {
  *out << "(" << c.X1 << ", " << c.Y1 << ") to (" << c.X2 << ", " << c.Y2 << ")";
}

class BoxFill : public testing::TestWithParam<BoxCase> {};

TEST_P(BoxFill, FillsTheClosedBoxWithBothCornersIncluded) {
  const BoxCase c = GetParam();
  Surface pict = NewSurface(W, H);
  const Surface before = pict;
  Line(pict, c.X1, c.Y1, c.X2, c.Y2, 0x00ABCDEF);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const bool inside = x >= c.Left && x <= c.Right && y >= c.Top && y <= c.Bottom;
      ASSERT_EQ(Point(pict, x, y), inside ? 0x00ABCDEF : 0) << x << "," << y;
    }
  }
  // Both ends belong to the box, hence the + 1: 10 to 33 is 24 pixels, and 24 * 24 is 576.
  const int expected = c.Left > c.Right ? 0 : (c.Right - c.Left + 1) * (c.Bottom - c.Top + 1);
  EXPECT_EQ(CountDiffering(before, pict), expected);
}

// The boxes wholly off the field expect 1, 0, 0, 0, where Left > Right means nothing is painted.
// In the INT_MIN to INT_MAX box even the width does not fit in an int.
INSTANTIATE_TEST_SUITE_P(
    Corners, BoxFill,
    testing::Values(BoxCase{10, 10, 33, 33, 10, 10, 33, 33},  // a target's 576 pixels
                    BoxCase{33, 33, 10, 10, 10, 10, 33, 33},
                    BoxCase{33, 10, 10, 33, 10, 10, 33, 33}, BoxCase{7, 9, 7, 9, 7, 9, 7, 9},
                    BoxCase{-10, -10, 5, 3, 0, 0, 5, 3},
                    BoxCase{630, 470, 700, 500, 630, 470, W - 1, H - 1},
                    BoxCase{-100, -100, -1, -1, 1, 0, 0, 0},
                    BoxCase{W, 0, 32767, H - 1, 1, 0, 0, 0},
                    BoxCase{-32768, -32768, 32767, 32767, 0, 0, W - 1, H - 1},
                    BoxCase{INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, W - 1, H - 1}),
    [](const auto& info) {
      const BoxCase& c = info.param;
      return Coordinate(c.X1) + "_" + Coordinate(c.Y1) + "_To_" + Coordinate(c.X2) + "_" +
             Coordinate(c.Y2);
    });

TEST(SurfaceTest, LineCountsTheTargetBox) {
  Surface pict = NewSurface(W, H);
  Line(pict, 0, 0, W - 1, H - 1, 0x00FFFFFF);
  Line(pict, 10, 10, 33, 33, 0);
  int black = 0;
  for (uint32_t pixel : pict.Pixels) black += pixel == 0;
  EXPECT_EQ(black, 576);
}

TEST(SurfaceTest, ScalingUpRepeatsEachSourcePixel) {
  const Picture sheet = NumberedSheet();
  // Whole factors, also wider than a field row's stretch of columns and cut at the
  // left edge, where every source pixel must still cover exactly `factor` pixels.
  for (const auto& [x, factor] : {std::pair{0, 2}, std::pair{5, 10}, std::pair{-75, 10}}) {
    Surface pict = NewSurface(W, H);
    PaintPicture(pict, sheet, x, 0, 16 * factor, 16 * factor, 480, 0, 16, 16, vbSrcCopy);
    for (int y = 0; y < 16 * factor; ++y) {
      // Starts at the first visible column, since Point gives -1 to the left of the field. For x =
      // -75 that is dx = 75, halfway through source column 7, which then shows only its last five
      // pixels.
      for (int dx = std::max(0, -x); dx < 16 * factor; ++dx) {
        ASSERT_EQ(Point(pict, x + dx, y),
                  static_cast<Colour>(SheetColour(480 + dx / factor, y / factor)))
            << x << " x" << factor << " at " << dx << "," << y;
      }
    }
  }
}

// Deterministic arguments from a list of awkward values: every call must stay in
// bounds (the sanitizer build checks that) and leave no top byte on the field.
TEST(SurfaceTest, AnyArgumentsStayInBounds) {
  // The values cluster around the sprite sizes and around the limits of this 64 x 48 field and the
  // 496-pixel-wide sheet, where off-by-one errors show, with extremes that overflow when added.
  const std::vector<int> values = {INT_MIN, -32768, -1000, -40, -24, -17,   -16,    -1, 0,
                                   1,       2,      15,    16,  23,  24,    32,     47, 48,
                                   63,      64,     495,   496, 500, 32767, INT_MAX};
  Picture sheet = NumberedSheet();
  // Plants a source pixel with its top byte set, so that copying or ORing it would show in the
  // final scan.
  sheet.Pixels[5] = 0xFFFFFFFF;
  Surface pict = NewSurface(64, 48);
  uint64_t seed = 12345;
  const auto pick = [&] {
    // Unsigned overflow wraps, so the sequence repeats from run to run. The index uses the high
    // bits because the low bits of such a generator have short cycles.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return values[(seed >> 33) % values.size()];
  };
  const RasterOp rops[] = {vbSrcCopy, vbSrcPaint, vbSrcAnd, static_cast<RasterOp>(0)};
  for (int i = 0; i < 20000; ++i) {
    const int a = pick(), b = pick(), c = pick(), d = pick();
    PaintPicture(pict, sheet, a, b, c, d, pick(), pick(), pick(), pick(), rops[i % 4]);
    // The top byte is set on purpose. Were it stored, the pixel would read as a number below -1,
    // such as -16777216 for i = 0, and fail the check on Point.
    Line(pict, a, b, c, d, static_cast<Colour>(0xFF000000u | static_cast<uint32_t>(i)));
    const Colour p = Point(pict, a, b);
    ASSERT_GE(p, -1);
  }
  // A stored 0xFFFFFFFF would read as -1 and pass the check in the loop, so the raw pixels are
  // scanned as well.
  for (uint32_t pixel : pict.Pixels) ASSERT_EQ(pixel & 0xFF000000u, 0u);

  // Broken records draw nothing and read as off the field.
  Surface hollow;
  // The size claims a full field while Pixels is empty, so checking coordinates against Width and
  // Height is not enough to protect an access.
  hollow.Width = W;
  hollow.Height = H;
  PaintPicture(hollow, sheet, 0, 0, 16, 16, 0, 0, 16, 16);
  Line(hollow, 0, 0, 10, 10, 0x00FFFFFF);
  Cls(hollow);
  EXPECT_EQ(Point(hollow, 0, 0), -1);
  Picture empty;
  // An empty picture is drawn once at equal size and once shrunk from 24 to 16, so both unscaled
  // and scaled drawing meet a source without pixels.
  PaintPicture(pict, empty, 0, 0, 16, 16, 0, 0, 16, 16);
  PaintPicture(pict, empty, 0, 0, 16, 16, 0, 0, 24, 24);
}

}  // namespace
