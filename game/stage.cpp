// The stage builder: lays out a stage's obstacles and starts it, and places the
// target clear of the obstacles, writing stage and scores into the caption.
#include <cstdio>
#include <string>

#include "game/game.h"

void StartStage(GameState& g, Platform& p) {
  // The tables hold the 35 obstacles of stage 10 and no more. Only an Escape from
  // the last StageClear screen brings 11 here; the game was won, so it starts over
  // at stage 1 just as it would have after the congratulation screen.
  if (g.Stage > LastStage) g.Stage = 1;

  g.ObsCount = ObstaclesOnStage(g.Stage);
  const int16_t band = static_cast<int16_t>((g.Stage - 1) / 3);
  for (int i = 1; i <= g.ObsCount; ++i) {
    g.ObsX[i] = RandomBelow(p, ObstacleSpanX);
    g.ObsY[i] = RandomBelow(p, ObstacleSpanY);
    g.ObsSprite[i] = static_cast<int16_t>(ObstacleSize * RandomBelow(p, ObstaclesPerBand) +
                                          ObstacleBandWidth * band);
  }
  g.HeadX = StartX;
  g.HeadY = StartY;
  g.HeadDir = StartHeading;
  EnterMode(g, p, Playing);
  // Park the old trail below the field until the ring fills again.
  for (auto& y : g.SegY) y = ParkedY;
  PlaceTarget(g, p);
  RepaintField(g, p);
  p.PlayMusic(SongStage);
  DrawBanner(g, p, StageIntro);
}

std::string CaptionLine(int16_t stage, int16_t score, int16_t hiScore) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%02d SCORE:%03d HI-SCORE:%03d", stage, score, hiScore);
  return std::string("The ネルプ - STAGE:") + numbers;
}

void PlaceTarget(GameState& g, Platform& p) {
  for (;;) {
    g.TargetX = static_cast<int16_t>(TargetMargin + RandomBelow(p, TargetSpanX));
    g.TargetY = static_cast<int16_t>(TargetMargin + RandomBelow(p, TargetSpanY));
    bool rejected = false;
    for (int i = 1; i <= g.ObsCount; ++i) {
      // The window reaches 24 before the obstacle's corner and 48 after it.
      if (g.TargetX >= g.ObsX[i] - 24 && g.TargetX <= g.ObsX[i] + 48 &&
          g.TargetY >= g.ObsY[i] - 24 && g.TargetY <= g.ObsY[i] + 48) {
        rejected = true;
        break;
      }
    }
    if (!rejected) break;
  }
  p.Caption(CaptionLine(g.Stage, g.Score, g.HiScore));
}
