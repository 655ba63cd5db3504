// The contact sheet: every cell of the sprite sheet enlarged four times on a
// grey ground, with its number and name written under it, and the icons below.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "draw.h"
#include "game/sheet.h"

namespace {

// A 5 x 7 pixel font for capitals, digits and a little punctuation.
struct Glyph {
  char Ch;
  // Top row first, '#' for ink. Text indexes five characters in each row without checking the
  // length, so a shorter string would be read past its end.
  std::array<const char*, 7> Rows;
};

// The size must match the entries: a larger one would compile and leave glyphs with null rows at
// the end. There are no lower-case letters, so labels have to be written in capitals.
constexpr std::array<Glyph, 44> Font{{
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
}};

// Returns null for a character the font lacks; otherwise the pointer leads into the constant table
// and stays valid.
const Glyph* Find(char ch) {
  for (const Glyph& g : Font) {
    if (g.Ch == ch) return &g;
  }
  return nullptr;
}

// (x, y) is the top left corner of the first glyph. Pixels beyond the picture are dropped one by
// one, so a label may run over an edge.
void Text(Image& img, int x, int y, std::string_view text, Rgb colour) {
  for (char ch : text) {
    if (const Glyph* g = Find(ch)) {
      for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 5; ++c) {
          const int px = x + c, py = y + r;
          if (g->Rows[r][c] == '#' && px >= 0 && py >= 0 && px < img.W && py < img.H) {
            img.Set(px, py, colour);
          }
        }
      }
    }
    // Five columns of glyph and one of space. The step is taken for an unknown character too,
    // which leaves a gap; eight characters span 8 * 6 - 1 = 47 pixels.
    x += 6;
  }
}

// Unlike Text this does not clip, so the rectangle must lie wholly inside the picture.
void Fill(Image& img, int x0, int y0, int w, int h, Rgb c) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) img.Set(x, y, c);
  }
}

// Copies the sheet's rectangle at 4x with a thin frame around it.
void Cell(Image& img, const Image& sheet, int sx, int sy, int w, int h, int x0, int y0,
          std::string_view label) {
  // The frame is a filled block one pixel larger on each side, so it has to come before the copy
  // that covers its middle. A 32-pixel cell fills 130 x 130 and then hides 128 x 128 of it.
  Fill(img, x0 - 1, y0 - 1, 4 * w + 2, 4 * h + 2, Hex(110, 110, 120));
  for (int y = 0; y < 4 * h; ++y) {
    for (int x = 0; x < 4 * w; ++x) {
      // Integer division repeats each sheet pixel: x from 0 to 3 reads column sx, 4 to 7 reads sx
      // + 1.
      std::memcpy(img.At(x0 + x, y0 + y), sheet.At(sx + x / 4, sy + y / 4), 3);
    }
  }
  Text(img, x0, y0 + 4 * h + 5, label, Hex(235, 235, 240));
}

// Step is a 32-pixel cell at 4x plus a gap of 24. LabelRoom holds the 5 pixels above a label and
// its 7 rows, with 10 to spare.
constexpr int Margin = 16, Step = 128 + 24, LabelRoom = 22;

}  // namespace

// Works down the page in bands, with y as the top of the current one. Each addition to y has its
// counterpart in height, so a band that changes must change in both places.
Image DrawPreview(const Image& sheet, const std::vector<IconImage>& icons) {
  // Six columns end at 904, but the icon band runs further: with the six sizes main passes, the
  // last enlarged icon ends at 1032. The extra 200 makes the width 1120 and leaves room for it.
  const int width = Margin * 2 + 6 * Step - 24 + 200;
  const int rowHeight = 128 + LabelRoom + 12;
  const int height = Margin * 2 + 20 + 2 * rowHeight + (96 + LabelRoom + 12) +
                     (32 + LabelRoom + 12) + (256 + LabelRoom + 12) + 12 + 32;
  Image img(width, height);
  Fill(img, 0, 0, width, height, Hex(52, 54, 62));
  Text(img, Margin, Margin, "THE NELUP SPRITE SHEET, 496 X 32, SHOWN 4X", Hex(255, 220, 120));
  constexpr std::array<const char*, 12> Names{
      "0 SPIKE BALL", "1 STEEL BLOCK", "2 FIREBALL",   "3 SWIRL", "4 CHEQUER BALL", "5 GRAPES",
      "6 SHORTCAKE",  "7 CHOCOLATE",   "8 COFFEE CUP", "9 GHOST", "10 PUMPKIN",     "11 SKULL"};
  int y = Margin + 20;
  // Six to a row: k = 8 goes to column 2 of row 1, at x = 16 + 2 * 152 = 320. Names must have an
  // entry for every k.
  for (int k = 0; k < ObstacleCount; ++k) {
    Cell(img, sheet, ObstacleSize * k, 0, ObstacleSize, ObstacleSize, Margin + (k % 6) * Step,
         y + (k / 6) * rowHeight, Names[k]);
  }
  y += 2 * rowHeight;
  // The label adds f to '0', which works for single digits only. A fifth frame would land on the
  // segment, drawn at 4 * 120.
  for (int f = 0; f < TargetFrames; ++f) {
    Cell(img, sheet, TargetFrameLeft(f), 0, TargetSize, TargetSize, Margin + f * (96 + 24), y,
         std::string("TARGET ") + static_cast<char>('0' + f));
  }
  Cell(img, sheet, SegmentLeft, SegmentTop, SegmentSize, SegmentSize, Margin + 4 * 120, y,
       "SEGMENT");
  Cell(img, sheet, SegmentLeft, SegmentMaskTop, SegmentSize, SegmentSize, Margin + 4 * 120 + 88, y,
       "MASK");
  y += 96 + LabelRoom + 12;
  Cell(img, sheet, TargetLeft, SpareStripTop, SegmentLeft - TargetLeft, SheetHeight - SpareStripTop,
       Margin, y, "SPARE STRIP");
  y += 32 + LabelRoom + 12;
  // The icons on a checked ground, at their own size, then the two pixel-drawn
  // ones four times as large.
  int x = Margin;
  // Captures x and y by reference: each call draws at the current x and moves it on, so the order
  // of calls is the order on the page.
  auto drawIcon = [&](const IconImage& icon, int zoom, const std::string& label) {
    for (int j = 0; j < icon.Size * zoom; ++j) {
      for (int i = 0; i < icon.Size * zoom; ++i) {
        // The squares are 8 pixels of the preview whatever the zoom, counted from the icon's own
        // corner.
        const Rgb ground = ((i / 8 + j / 8) & 1) ? Hex(150, 150, 156) : Hex(200, 200, 206);
        const uint8_t* p = &icon.Rgba[(static_cast<size_t>(j / zoom) * icon.Size + i / zoom) * 4];
        // DrawIcon stores colours not multiplied by alpha, so a plain mix is right: alpha 0 shows
        // the ground alone, 255 the icon alone.
        img.Set(x + i, y + j, Mix(ground, Hex(p[0], p[1], p[2]), p[3] / 255.0));
      }
    }
    Text(img, x, y + icon.Size * zoom + 5, label, Hex(235, 235, 240));
    // The gap also keeps labels apart: "16 ICON" is 41 pixels wide under a 16-pixel icon, and the
    // next starts 56 further on.
    x += icon.Size * zoom + 40;
  };
  for (const IconImage& icon : icons) drawIcon(icon, 1, std::to_string(icon.Size) + " ICON");
  for (const IconImage& icon : icons) {
    // The limit picks the sizes DrawIcon builds from maps, and keeps the enlarged ones to 128
    // pixels, well within the band's 256.
    if (icon.Size <= 32) drawIcon(icon, 4, std::to_string(icon.Size) + " AT 4X");
  }
  y += 256 + LabelRoom + 12;
  // The whole sheet at its own size, as the game holds it.
  for (int j = 0; j < SheetHeight; ++j) {
    for (int i = 0; i < SheetWidth; ++i) std::memcpy(img.At(Margin + i, y + j), sheet.At(i, j), 3);
  }
  Text(img, Margin + SheetWidth + 12, y + 12, "THE SHEET AT 1X", Hex(235, 235, 240));
  return img;
}
