// Banners, the outlined texts on the play field, and the repaint of the field from
// the game state.
#include <cmath>
#include <cstdio>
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

// Eight outline passes two pixels out, four ring passes one pixel out on the
// diagonals, and the face last, on the place itself.
constexpr int PassDx[13] = {-2, 0, 2, -2, 2, -2, 0, 2, -1, 1, -1, 1, 0};
constexpr int PassDy[13] = {-2, -2, -2, 0, 0, 2, 2, 2, -1, -1, 1, 1, 0};

}  // namespace

void DrawBanner(GameState& g, Platform& p, int16_t kind) {
  Surface& pict = p.Pict;
  char stageText[16];
  std::snprintf(stageText, sizeof stageText, "Stage:%02d", g.Stage);
  std::string text = stageText;
  int size = 36;
  int top = 0;  // 0: centred
  BannerLook look;
  switch (kind) {
    case GameOver:
      look = {0x000000FF, 0x0000FFFF, 0x00000000};
      text = "GAME OVER";
      break;
    case StageClear:
      look = {0x00FFFF00, 0x00FF0000, 0x00FFFFFF};
      text += " Clear!!";
      break;
    case Title:
      look = {0x00FFFFFF, 0x0000FFFF, 0x000000FF};
      text = "The ネルプ";
      size = 72;
      top = 120;
      break;
    case Congratulation:
      look = {0x00FF0000, 0x000000FF, 0x0000FFFF};
      text = "Congratulation !!!";
      break;
    case StageIntro:
      look = {0x00000000, 0x000000FF, 0x0000FFFF};
      break;
    case StageIntroErase:
      break;  // the stage number in black throughout
    case Credit:
      look = {0x00000000, 0x00FFFF00, 0x00FF0000};
      text = "Presented by Orvel";
      size = 20;
      top = 280;
      break;
    case Instruction:
      look = {0x000000FF, 0x00000000, 0x0000FFFF};
      text = "↑ボタンを押すかマウスをWクリックしてね";
      size = 20;
      top = 340;
      break;
    default:
      break;
  }
  pict.FontSize = size;
  const int16_t x = CentredEdge(ScaleWidth(pict) - TextWidth(pict, text));
  const int16_t y = top == 0 ? CentredEdge(ScaleHeight(pict) - TextHeight(pict, text))
                             : static_cast<int16_t>(top);
  for (int pass = 0; pass < 13; ++pass) {
    pict.CurrentX = x + PassDx[pass];
    pict.CurrentY = y + PassDy[pass];
    pict.ForeColor = pass < 8 ? look.Outline : pass < 12 ? look.Ring : look.Face;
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
