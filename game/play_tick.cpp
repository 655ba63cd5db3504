// The play tick: the Timer event of Timer1. In a stage it moves the worm one step
// and decides by the colour of one pixel ahead of the head whether the worm eats,
// crashes or goes on.
#include <cstdint>

#include "game/game.h"

namespace {

int16_t AddCapped(int16_t value, int16_t add) {
  // Scores are 16-bit: they stop at the largest value instead of wrapping.
  const int32_t sum = static_cast<int32_t>(value) + add;
  return static_cast<int16_t>(sum > INT16_MAX ? INT16_MAX : sum);
}

void PlayStep(GameState& g, Platform& p, int16_t joySteer) {
  Surface& pict = p.Pict;
  const Picture& img = p.Img;

  int16_t s = g.Steer;
  if (s == 0) s = joySteer;
  g.HeadDir = static_cast<int16_t>((g.HeadDir + Headings + s) % Headings);
  g.HeadX = static_cast<int16_t>(g.HeadX + g.DirX[g.HeadDir]);
  g.HeadY = static_cast<int16_t>(g.HeadY + g.DirY[g.HeadDir]);
  const int16_t probeX = static_cast<int16_t>(g.HeadX + 2 * g.DirX[g.HeadDir] + 7);
  const int16_t probeY = static_cast<int16_t>(g.HeadY + 2 * g.DirY[g.HeadDir] + 7);
  // Read before anything of this tick is drawn: the field as earlier ticks left it.
  const Colour c = Point(pict, probeX, probeY);

  g.ObsCursor = static_cast<int16_t>(g.ObsCursor % g.ObsCount + 1);

  PaintPicture(pict, img, g.SegX[g.TailSlot], g.SegY[g.TailSlot], SegmentSize, SegmentSize,
               SegmentLeft, SegmentMaskTop, SegmentSize, SegmentSize, vbSrcAnd);
  g.SegX[g.TailSlot] = g.HeadX;
  g.SegY[g.TailSlot] = g.HeadY;
  PaintPicture(pict, img, g.SegX[g.TailSlot], g.SegY[g.TailSlot], SegmentSize, SegmentSize,
               SegmentLeft, SegmentTop, SegmentSize, SegmentSize, vbSrcPaint);
  // The ring's last slot, past the worm's length, never takes part.
  g.TailSlot = static_cast<int16_t>((g.TailSlot + 1) % WormLength);
  // The next oldest segment again, where this tick's erase may have cut into it.
  PaintPicture(pict, img, g.SegX[g.TailSlot], g.SegY[g.TailSlot], SegmentSize, SegmentSize,
               SegmentLeft, SegmentTop, SegmentSize, SegmentSize, vbSrcPaint);

  PaintPicture(pict, img, g.TargetX, g.TargetY, TargetSize, TargetSize,
               TargetFrameLeft(g.TargetFrame), 0, TargetSize, TargetSize, vbSrcCopy);
  g.TargetFrame = static_cast<int16_t>((g.TargetFrame + 1) % TargetFrames);

  // One obstacle a tick comes back over what erases took from it.
  PaintPicture(pict, img, g.ObsX[g.ObsCursor], g.ObsY[g.ObsCursor], ObstacleSize, ObstacleSize,
               g.ObsSprite[g.ObsCursor], 0, ObstacleSize, ObstacleSize, vbSrcPaint);

  if (g.Grace != 0) {
    g.Grace = static_cast<int16_t>(g.Grace - 1);
    if (g.Grace == 1) DrawBanner(g, p, StageIntroErase);
  }

  if (IsDark(c)) return;

  if (g.TargetX <= probeX && probeX < g.TargetX + TargetSize && g.TargetY <= probeY &&
      probeY < g.TargetY + TargetSize) {
    Line(pict, g.TargetX, g.TargetY, g.TargetX + TargetSize - 1, g.TargetY + TargetSize - 1,
         0x00000000);
    g.Score = AddCapped(g.Score, 1);
    if (g.Score > g.HiScore) g.HiScore = g.Score;
    PlaceTarget(g, p);
    g.Eaten = static_cast<int16_t>(g.Eaten + 1);
    if (g.Eaten < TargetsPerStage) {
      p.PlayEffect(EffectEaten);
    } else {
      // The banner and the caption show the stage just cleared.
      EnterMode(g, p, StageClear);
      g.Stage = static_cast<int16_t>(g.Stage + 1);
    }
    return;
  }

  if (g.Grace == 0) EnterMode(g, p, GameOver);
}

}  // namespace

void PlayTick(GameState& g, Platform& p) {
  const int16_t joySteer = PollJoystick(g, p);
  // Mode is read only now: an Advance run by the stick may just have started a stage.
  if (g.Mode == Playing) {
    PlayStep(g, p, joySteer);
  } else if (g.Mode >= Title) {
    AttractTick(g, p);
  }
}
