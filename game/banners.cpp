// Banners, the outlined texts on the play field, and the repaint of the field from
// the game state.
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "game/game.h"

int16_t CentredEdge(double difference) {
  // Rounded to the nearest whole number, ties to even, then halved toward zero.
  const int32_t rounded = static_cast<int32_t>(std::nearbyint(difference));
  return static_cast<int16_t>(rounded / 2);
}

namespace {

struct BannerLook {
  Colour Outline = 0;
  Colour Ring = 0;
  Colour Face = 0;
};

// A banner's text (after "Stage:NN" when it shows the stage number), its size in
// points, its top edge (0: centred) and its colours.
struct Banner {
  bool ShowsStage = false;
  const char* Text = "";
  int Size = 36;
  int Top = 0;
  BannerLook Look;
};

// By kind: 1 to 4 are the modes' banners.
constexpr Banner Banners[] = {
    // No kind, or one unknown: the stage number in black, as StageIntroErase.
    {.ShowsStage = true, .Look = {}},
    // GameOver
    {.Text = "GAME OVER", .Look = {0x000000FF, 0x0000FFFF, 0x00000000}},
    // StageClear
    {.ShowsStage = true, .Text = " Clear!!", .Look = {0x00FFFF00, 0x00FF0000, 0x00FFFFFF}},
    // Title
    {.Text = "The ネルプ", .Size = 72, .Top = 120, .Look = {0x00FFFFFF, 0x0000FFFF, 0x000000FF}},
    // Congratulation
    {.Text = "Congratulation !!!", .Look = {0x00FF0000, 0x000000FF, 0x0000FFFF}},
    // StageIntro
    {.ShowsStage = true, .Look = {0x00000000, 0x000000FF, 0x0000FFFF}},
    // StageIntroErase: the stage number in black throughout.
    {.ShowsStage = true, .Look = {}},
    // Credit
    {.Text = "Presented by Orvel",
     .Size = 20,
     .Top = 280,
     .Look = {0x00000000, 0x00FFFF00, 0x00FF0000}},
    // Instruction
    {.Text = "↑ボタンを押すかマウスをWクリックしてね",
     .Size = 20,
     .Top = 340,
     .Look = {0x000000FF, 0x00000000, 0x0000FFFF}},
};
static_assert(std::size(Banners) == Instruction + 1);

// Eight outline passes two pixels out, four ring passes one pixel out on the
// diagonals, and the face last, on the place itself.
constexpr int PassDx[13] = {-2, 0, 2, -2, 2, -2, 0, 2, -1, 1, -1, 1, 0};
constexpr int PassDy[13] = {-2, -2, -2, 0, 0, 2, 2, 2, -1, -1, 1, 1, 0};

}  // namespace

void DrawBanner(GameState& g, Platform& p, int16_t kind) {
  Surface& pict = p.Pict;
  const bool known = kind > 0 && kind < static_cast<int>(std::size(Banners));
  const Banner& banner = Banners[known ? kind : 0];
  std::string text = banner.Text;
  if (banner.ShowsStage) {
    char stageText[16];
    std::snprintf(stageText, sizeof stageText, "Stage:%02d", g.Stage);
    text = stageText + text;
  }
  pict.FontSize = banner.Size;
  const int16_t x = CentredEdge(ScaleWidth(pict) - TextWidth(pict, text));
  const int16_t y = banner.Top == 0 ? CentredEdge(ScaleHeight(pict) - TextHeight(pict, text))
                                    : static_cast<int16_t>(banner.Top);
  for (int pass = 0; pass < 13; ++pass) {
    pict.CurrentX = x + PassDx[pass];
    pict.CurrentY = y + PassDy[pass];
    pict.ForeColor = pass < 8    ? banner.Look.Outline
                     : pass < 12 ? banner.Look.Ring
                                 : banner.Look.Face;
    Print(pict, text);
  }
}

void RepaintField(GameState& g, Platform& p) {
  Cls(p.Pict);
  const int16_t count = g.ObsCount;
  for (int i = 1; i <= count; ++i) {
    PaintPicture(p.Pict, p.Img, g.ObsX[i], g.ObsY[i], ObstacleSize, ObstacleSize, g.ObsSprite[i], 0,
                 ObstacleSize, ObstacleSize, vbSrcPaint);
  }
  if (g.Mode != Playing) DrawBanner(g, p, g.Mode);
  if (g.Mode == Title) {
    DrawBanner(g, p, Credit);
    DrawBanner(g, p, Instruction);
  }
}
