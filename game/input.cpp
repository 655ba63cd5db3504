// Player input on the play field: steering into Steer, the action to go on, Escape.
#include "game/game.h"

void KeyDown(GameState& g, Platform& p, int16_t keyCode) {
  if (keyCode == vbKeyLeft) {
    g.Steer = -1;
  } else if (keyCode == vbKeyRight) {
    g.Steer = 1;
  } else if (keyCode == vbKeyEscape) {
    if (g.Mode == Title) {
      p.Unload();
    } else {
      EnterMode(g, p, Title);
    }
  }
}

void KeyUp(GameState& g, Platform& p, int16_t keyCode) {
  // A release clears only its own turn: a newer press stays in force.
  if (keyCode == vbKeyLeft) {
    if (g.Steer == -1) g.Steer = 0;
  } else if (keyCode == vbKeyRight) {
    if (g.Steer == 1) g.Steer = 0;
  } else if (keyCode == vbKeyUp) {
    Advance(g, p);
  }
}

void MouseDown(GameState& g, Platform&, int16_t button) {
  if (button == vbLeftButton) {
    g.Steer = -1;
  } else if (button == vbRightButton) {
    g.Steer = 1;
  }
}

void MouseUp(GameState& g, Platform&, int16_t button) {
  if (button == vbLeftButton) {
    if (g.Steer == -1) g.Steer = 0;
  } else if (button == vbRightButton) {
    if (g.Steer == 1) g.Steer = 0;
  }
}

void DblClick(GameState& g, Platform& p) {
  Advance(g, p);
}

void Advance(GameState& g, Platform& p) {
  if (g.Mode == Playing) return;
  if (g.Mode == StageClear && g.Stage == LastStage + 1) {
    EnterMode(g, p, Congratulation);
  } else if (g.Mode == Congratulation) {
    EnterMode(g, p, Title);
  } else {
    StartStage(g, p);
  }
}
