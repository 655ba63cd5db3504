// The steps of the window's Load that belong to the game.
#include "game/game.h"

void GameLoad(GameState& g, Platform& p) {
  FillDirectionTable(g);
  ProbeJoystick(g, p);
  g.Stage = 1;
  g.HiScore = 0;
  g.Score = 0;
  EnterMode(g, p, Title);
}
