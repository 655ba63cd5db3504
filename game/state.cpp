// The direction table: 32 headings from two lists of eight, turned by quarter turns.
#include "game/game.h"

void FillDirectionTable(GameState& g) {
  static constexpr int16_t A[8] = {8, 8, 8, 7, 6, 5, 4, 2};
  static constexpr int16_t B[8] = {0, 2, 4, 5, 6, 7, 8, 8};
  for (int i = 0; i < 8; ++i) {
    const int16_t a = A[i];
    const int16_t b = B[i];
    // Each group of eight is the one before it turned clockwise on screen: (x, y) -> (-y, x).
    g.DirX[i] = a;
    g.DirY[i] = b;
    g.DirX[i + 8] = static_cast<int16_t>(-b);
    g.DirY[i + 8] = a;
    g.DirX[i + 16] = static_cast<int16_t>(-a);
    g.DirY[i + 16] = static_cast<int16_t>(-b);
    g.DirX[i + 24] = b;
    g.DirY[i + 24] = static_cast<int16_t>(-a);
  }
}

int16_t RandomBelow(Platform& p, int n) {
  // The integer part of value * n; the value lies in [0, 1), so the result is below n.
  return static_cast<int16_t>(static_cast<int32_t>(p.Rnd() * n));
}
