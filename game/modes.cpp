// The mode controller: the only writer of Mode, with each mode's entry actions.
#include "game/game.h"

void EnterMode(GameState& g, Platform& p, int16_t mode) {
  p.StopMusic();
  // A push of the stick latched before the change no longer counts.
  g.JoyUpLatch = false;
  g.Mode = mode;
  switch (mode) {
    case Playing:
      g.Steer = 0;
      g.Eaten = 0;
      g.Grace = StartGrace;
      break;
    case GameOver:
      p.PlayEffect(EffectGameOver);
      DrawBanner(g, p, GameOver);
      g.Score = 0;
      break;
    case StageClear:
      p.PlayEffect(EffectStageClear);
      DrawBanner(g, p, StageClear);
      break;
    case Title:
      g.Steer = 0;
      g.ObsCount = 0;  // the particles borrow the obstacle tables
      p.PlayMusic(SongTitle);
      break;
    case Congratulation:
      g.Steer = 0;
      g.ObsCount = 0;
      g.Stage = 1;
      Cls(p.Pict);
      p.PlayMusic(SongCongratulation);
      break;
    default:
      break;
  }
}
