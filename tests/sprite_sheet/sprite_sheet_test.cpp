// The embedded sprite sheet keeps the pixel rules the game's collisions rely
// on, matches the committed file, and bad bytes never crash the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/sprite_sheet.h"

namespace {

// Pixels hold red in the low byte, green in the next and blue in the third, so 0x0F0000 is blue 15
// with no red or green. The rules compare these values exactly, not by nearness.
constexpr uint32_t Black = 0x000000;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t NearBlack = 0x0F0000;  // blue 15
// Width of the disc in each of the segment's 16 rows, centred on column 8. Each width must be
// even, because the rule below halves it: row 0, width 6, covers x from 5 to 10, and a row of
// width 16 covers 0 to 15.
constexpr std::array<int, 16> DiscRows{6, 8, 10, 12, 14, 16, 16, 16, 16, 16, 16, 14, 12, 10, 8, 6};
// The obstacles whose figures stay clear of at least one edge of their cell:
// the coffee cup, the ghost in its dark square, and the skull.
const std::set<int> FreeStanding{8, 9, 11};

int MaxChannel(uint32_t c) {
  return static_cast<int>(std::max({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}));
}

// Decoded once, on the first call, and shared by the tests in this file. It stays const, so no
// test can disturb what another one reads.
const Picture& Sheet() {
  static const Picture Sheet = LoadSpriteSheet();
  return Sheet;
}
// The index is not range-checked. Callers must keep x below SheetWidth and y within the sheet,
// since a large x would read from a later row.
uint32_t At(int x, int y) {
  return Sheet().Pixels[static_cast<size_t>(y) * SheetWidth + x];
}

// Each rule answers an empty string when kept, or what breaks it.
struct Rule {
  const char* Name;
  std::function<std::string()> Check;
};

// The coordinates go into the stream before std::hex, so they stay decimal and only the colour is
// hexadecimal. It isn't padded: (5, 2) with blue 15 reads "(5, 2) = 0xf0000".
std::string Where(int x, int y, uint32_t c) {
  std::ostringstream s;
  s << "(" << x << ", " << y << ") = 0x" << std::hex << c;
  return s.str();
}

// Whether the lit pixels of a w x h box reach within `slack` pixels of each edge.
std::string EdgesReached(int x0, int y0, int w, int h, int slack) {
  // Each flag stays set once a lit pixel falls in its band, and a corner pixel can set two at
  // once. With w = 24 and slack = 1, the left band is x 0 to 1 and the right band is x 22 to 23.
  bool left = false, right = false, top = false, bottom = false;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!IsLit(At(x0 + x, y0 + y))) continue;
      left |= x <= slack;
      right |= x >= w - 1 - slack;
      top |= y <= slack;
      bottom |= y >= h - 1 - slack;
    }
  }
  // Empty means every edge was reached. Otherwise each name brings its own leading space, as in "
  // left top", so callers can append the result straight after "misses:".
  std::string missing;
  if (!left) missing += " left";
  if (!right) missing += " right";
  if (!top) missing += " top";
  if (!bottom) missing += " bottom";
  return missing;
}

// A rule's position in this list is its test parameter, and its name becomes part of the test's
// name. The list is built on the first call, but the sheet is not loaded until a Check runs.
const std::vector<Rule>& Rules() {
  static const std::vector<Rule> Rules{
      {"SheetIs496By32WithNoTopByte",
       [] {
         // The size comes first because At trusts it. Reading pixels from a smaller sheet would
         // run past the end of the vector.
         if (Sheet().Width != 496 || Sheet().Height != 32 || Sheet().Pixels.size() != 496u * 32)
           return std::string("wrong size");
         for (int y = 0; y < 32; ++y)
           for (int x = 0; x < 496; ++x)
             if (At(x, y) >> 24) return Where(x, y, At(x, y));
         return std::string();
       }},
      {"NoNearBlackButTheOneBlue",
       [] {
         for (int y = 0; y < 32; ++y)
           for (int x = 0; x < 496; ++x) {
             const uint32_t c = At(x, y);
             if (!IsLit(c) && c != Black && c != NearBlack) return Where(x, y, c);
           }
         return std::string();
       }},
      {"NearBlueOnlyInCells0And4AndAsTheGhostsGround",
       [] {
         std::array<int, 16> count{};
         for (int y = 0; y < 32; ++y)
           for (int x = 0; x < 496; ++x)
             if (At(x, y) == NearBlack) {
               if (x >= TargetLeft || (x / 32 != 0 && x / 32 != 4 && x / 32 != 9))
                 return Where(x, y, NearBlack);
               // The cell index goes up to 495 / 32 = 15, which fits the 16 counters. Cell 9 is
               // counted too but has no limit here, as its whole ground may be this colour.
               ++count[x / 32];
             }
         // A few in the ball cells, at most a small fringe.
         for (int k : {0, 4})
           if (count[k] < 1 || count[k] > 40)
             return "cell " + std::to_string(k) + ": " + std::to_string(count[k]);
         return std::string();
       }},
      {"GhostCellHasNoPureBlackAndADarkBlueGround",
       [] {
         for (int y = 0; y < 32; ++y)
           for (int x = 288; x < 320; ++x) {
             const uint32_t c = At(x, y);
             if (c == Black || (!IsLit(c) && c != NearBlack)) return Where(x, y, c);
             // The outermost ring of cell 9, whose columns run from 9 * 32 = 288 to 319. Lit
             // pixels are allowed inside the ring but not on it, which is why the ghost belongs in
             // FreeStanding.
             const bool border = y == 0 || y == 31 || x == 288 || x == 319;
             if (border && c != NearBlack) return Where(x, y, c);
           }
         return std::string();
       }},
      {"NineObstaclesReachAllFourEdges",
       [] {
         for (int k = 0; k < 12; ++k) {
           const std::string missing = EdgesReached(32 * k, 0, 32, 32, 0);
           // This fails when the two sides agree. Cell 3 missing its top gives false == false, and
           // cell 8 reaching all its edges gives true == true, in which case the message lists
           // nothing after "misses:".
           if (missing.empty() == (FreeStanding.count(k) == 1))
             return "cell " + std::to_string(k) + " misses:" + missing;
         }
         return std::string();
       }},
      {"ObstaclesFillMostOfTheirCells",
       [] {
         for (int k = 0; k < 12; ++k) {
           int lit = 0;
           for (int y = 0; y < 32; ++y)
             for (int x = 0; x < 32; ++x) lit += IsLit(At(32 * k + x, y));
           // The floor is 400 lit pixels out of the cell's 32 * 32 = 1024.
           if (lit < 400) return "cell " + std::to_string(k) + ": " + std::to_string(lit) + " lit";
         }
         return std::string();
       }},
      {"TargetFramesOnPureBlackReachingTheirEdges",
       [] {
         for (int f = 0; f < 4; ++f) {
           const int x0 = TargetFrameLeft(f);
           for (int y = 0; y < 24; ++y)
             for (int x = 0; x < 24; ++x)
               if (!IsLit(At(x0 + x, y)) && At(x0 + x, y) != Black)
                 return Where(x0 + x, y, At(x0 + x, y));
           // Each corner is packed as y * 24 + x and unpacked with / and %. For example, 23 * 24 =
           // 552 gives x = 0, y = 23, while plain 23 gives x = 23, y = 0.
           for (int c : {0, 23 * 24 + 0, 23, 23 * 24 + 23})
             if (At(x0 + c % 24, c / 24) != Black)
               return "frame " + std::to_string(f) + ": corner lit";
           const std::string missing = EdgesReached(x0, 0, 24, 24, 1);
           if (!missing.empty()) return "frame " + std::to_string(f) + " misses:" + missing;
         }
         return std::string();
       }},
      {"SecondFrameLitInItsFirstThreeColumns",
       [] {
         // The congratulation screen reads 24 columns from 384 to 387.
         for (int x = 408; x < 411; ++x) {
           bool lit = false;
           for (int y = 0; y < 24; ++y) lit |= IsLit(At(x, y));
           if (!lit) return "column " + std::to_string(x) + " dark";
         }
         return std::string();
       }},
      {"TargetFramesTurnInEvenSteps",
       [] {
         // Each step, the last back to the first included, changes the picture by
         // about as much: no frame repeats, none jumps or comes out of turn.
         std::array<int, 4> change{};
         for (int f = 0; f < 4; ++f) {
           // The modulo closes the ring, so frame 3 is compared with frame 0.
           const int g = (f + 1) % 4;
           for (int y = 0; y < 24; ++y)
             for (int x = 0; x < 24; ++x) {
               const uint32_t a = At(TargetFrameLeft(f) + x, y), b = At(TargetFrameLeft(g) + x, y);
               for (int shift : {0, 8, 16})
                 change[f] += std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                       static_cast<int>((b >> shift) & 0xFF));
             }
         }
         const auto [low, high] = std::minmax_element(change.begin(), change.end());
         // Identical neighbours give a change of 0 and fail the floor of 5000. The largest step
         // may exceed the smallest by a tenth, in whole numbers: a low of 5000 allows a high of
         // 5500.
         if (*low < 5000 || *high > *low * 11 / 10)
           return "change per step: " + std::to_string(change[0]) + " " +
                  std::to_string(change[1]) + " " + std::to_string(change[2]) + " " +
                  std::to_string(change[3]);
         return std::string();
       }},
      {"SegmentIsTheExactDiscLitAtLeast36",
       [] {
         for (int y = 0; y < 16; ++y)
           for (int x = 0; x < 16; ++x) {
             const uint32_t c = At(SegmentLeft + x, SegmentTop + y);
             const bool inside = x >= 8 - DiscRows[y] / 2 && x < 8 + DiscRows[y] / 2;
             if (inside && MaxChannel(c) < 36) return Where(SegmentLeft + x, y, c);
             // Outside the disc only exact black will do. The segment is ORed onto the field, so
             // any set bit there would mark pixels beyond the disc.
             if (!inside && c != Black) return Where(SegmentLeft + x, y, c);
           }
         return std::string();
       }},
      {"MaskIsTheSegmentsComplement",
       [] {
         for (int y = 0; y < 16; ++y)
           for (int x = 0; x < 16; ++x) {
             const uint32_t m = At(SegmentLeft + x, SegmentMaskTop + y);
             // The mask is ANDed onto the field: black clears a pixel and white keeps its 24
             // colour bits. It is compared with the segment's lit pixels, not with DiscRows, so
             // the two pictures must agree with each other.
             if (m != (IsLit(At(SegmentLeft + x, SegmentTop + y)) ? Black : White))
               return Where(SegmentLeft + x, SegmentMaskTop + y, m);
           }
         return std::string();
       }},
      {"SpareStripIsWhite",
       [] {
         for (int y = SpareStripTop; y < SheetHeight; ++y)
           for (int x = TargetLeft; x < SegmentLeft; ++x)
             if (At(x, y) != White) return Where(x, y, At(x, y));
         return std::string();
       }},
  };
  return Rules;
}

class SheetRule : public testing::TestWithParam<size_t> {};

// One test per rule, so a broken rule doesn't hide the others. Comparing with "" puts the rule's
// own message in the failure output.
TEST_P(SheetRule, Holds) {
  const Rule& rule = Rules()[GetParam()];
  EXPECT_EQ(rule.Check(), "") << rule.Name;
}

INSTANTIATE_TEST_SUITE_P(EmbeddedSheet, SheetRule, testing::Range<size_t>(0, Rules().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique, so a new rule's Name has to keep to that.
                           return std::string(Rules()[info.param].Name);
                         });

// Binary mode and stream-buffer iterators keep every byte, including whitespace and line ends. A
// file that can't be opened yields an empty vector, which then fails the comparison with non-empty
// embedded bytes.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedPictures, AreTheCommittedFiles) {
  const std::string assets = std::string(NELUP_SOURCE_DIR) + "/assets/";
  const auto sheet = EmbeddedSpriteSheetPng();
  EXPECT_EQ(std::vector<uint8_t>(sheet.begin(), sheet.end()), ReadFile(assets + "sprites.png"));
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const auto icon = EmbeddedIconPng(size);
    EXPECT_EQ(std::vector<uint8_t>(icon.begin(), icon.end()),
              ReadFile(assets + "icon-" + std::to_string(size) + ".png"))
        << size;
  }
  // A size with no embedded icon answers with no bytes, not with the nearest size.
  EXPECT_TRUE(EmbeddedIconPng(24).empty());
}

TEST(DecodeSpriteSheet, BadBytesLeaveABlackSheet) {
  const auto good = EmbeddedSpriteSheetPng();
  std::vector<uint8_t> random(4000);
  uint32_t seed = 12345;
  // The fixed seed makes the noise the same on every run. Bits 16 to 23 are taken because the low
  // bits of such a generator repeat after short cycles.
  for (uint8_t& b : random) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  // A real PNG header followed by noise.
  std::vector<uint8_t> badBody(good.begin(), good.begin() + 33);
  // The 33 bytes kept are the 8-byte PNG signature and the 25-byte IHDR chunk, so the decoder
  // meets a valid size before the noise begins.
  badBody.insert(badBody.end(), random.begin(), random.end());
  // The picture's data damaged in the middle: its checksum no longer fits.
  std::vector<uint8_t> flipped(good.begin(), good.end());
  // XOR with a non-zero value changes every one of the 64 bytes, whatever it held.
  for (size_t i = flipped.size() / 2; i < flipped.size() / 2 + 64; ++i) flipped[i] ^= 0x5A;
  const auto wrongSize = EmbeddedIconPng(16);
  // The cuts follow the PNG layout: 8 bytes are the signature alone, 40 end seven bytes into the
  // chunk after the header, and dropping 13 removes the 12-byte IEND chunk and one byte before it.
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"empty", {}},
      {"signature only", {good.begin(), good.begin() + 8}},
      {"cut after the header", {good.begin(), good.begin() + 40}},
      {"cut in half", {good.begin(), good.begin() + std::ssize(good) / 2}},
      {"end cut off", {good.begin(), good.end() - 13}},
      {"random bytes", random},
      {"header then noise", badBody},
      {"damaged data", flipped},
      {"a picture of the wrong size", {wrongSize.begin(), wrongSize.end()}},
  };
  for (const auto& c : cases) {
    // Starts with a wrong size and a non-black colour, so the checks below pass only if the failed
    // decode really reset the picture.
    Picture sheet{3, 3, std::vector<uint32_t>(9, 0xABCDEF)};
    EXPECT_FALSE(DecodeSpriteSheet(c.Bytes, sheet)) << c.Name;
    EXPECT_EQ(sheet.Width, SheetWidth) << c.Name;
    EXPECT_EQ(sheet.Height, SheetHeight) << c.Name;
    EXPECT_EQ(sheet.Pixels, std::vector<uint32_t>(496 * 32, 0)) << c.Name;
  }
}

TEST(DecodeSpriteSheet, GoodBytesAfterBadOnes) {
  // The same picture goes through both calls, so a failed decode must not keep a later good one
  // from filling it.
  Picture sheet;
  EXPECT_FALSE(DecodeSpriteSheet({}, sheet));
  EXPECT_TRUE(DecodeSpriteSheet(EmbeddedSpriteSheetPng(), sheet));
  EXPECT_EQ(sheet.Pixels, Sheet().Pixels);
  // The spare strip's white proves the bytes really went through.
  EXPECT_EQ(sheet.Pixels[24 * 496 + 384], White);
}

}  // namespace
