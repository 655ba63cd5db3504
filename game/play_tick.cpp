// The play tick: the Timer event of Timer1. In a stage it moves the worm one step
// and decides by the colour of one pixel ahead of the head whether the worm eats,
// crashes or goes on.
#include <cstdint>

#include "game/game.h"

bool IsDark(Colour c) {
  // Below 16 in every channel is free space, near-black sprite pixels included.
  return c >= 0 && c / 65536 < 16 && (c / 256) % 256 < 16 && c % 256 < 16;
}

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
  g.HeadDir = static_cast<int16_t>((g.HeadDir + 32 + s) % 32);
  g.HeadX = static_cast<int16_t>(g.HeadX + g.DirX[g.HeadDir]);
  g.HeadY = static_cast<int16_t>(g.HeadY + g.DirY[g.HeadDir]);
  const int16_t probeX = static_cast<int16_t>(g.HeadX + 2 * g.DirX[g.HeadDir] + 7);
  const int16_t probeY = static_cast<int16_t>(g.HeadY + 2 * g.DirY[g.HeadDir] + 7);
  // Read before anything of this tick is drawn: the field as earlier ticks left it.
  const Colour c = Point(pict, probeX, probeY);

  g.ObsCursor = static_cast<int16_t>(g.ObsCursor % g.ObsCount + 1);

  PaintPicture(pict, img, g.SegX[g.TailSlot], g.SegY[g.TailSlot], 16, 16, 480, 16, 16, 16,
               vbSrcAnd);
  g.SegX[g.TailSlot] = g.HeadX;
  g.SegY[g.TailSlot] = g.HeadY;
  PaintPicture(pict, img, g.SegX[g.TailSlot], g.SegY[g.TailSlot], 16, 16, 480, 0, 16, 16,
               vbSrcPaint);
  // The worm is 29 segments long: slot 29 of the ring never takes part.
  g.TailSlot = static_cast<int16_t>((g.TailSlot + 1) % 29);
  // The next oldest segment again, where this tick's erase may have cut into it.
  PaintPicture(pict, img, g.SegX[g.TailSlot], g.SegY[g.TailSlot], 16, 16, 480, 0, 16, 16,
               vbSrcPaint);

  PaintPicture(pict, img, g.TargetX, g.TargetY, 24, 24, 384 + 24 * g.TargetFrame, 0, 24, 24,
               vbSrcCopy);
  g.TargetFrame = static_cast<int16_t>((g.TargetFrame + 1) % 4);

  // One obstacle a tick comes back over what erases took from it.
  PaintPicture(pict, img, g.ObsX[g.ObsCursor], g.ObsY[g.ObsCursor], 32, 32,
               g.ObsSprite[g.ObsCursor], 0, 32, 32, vbSrcPaint);

  if (g.Grace != 0) {
    g.Grace = static_cast<int16_t>(g.Grace - 1);
    if (g.Grace == 1) DrawBanner(g, p, StageIntroErase);
  }

  if (IsDark(c)) return;

  if (g.TargetX <= probeX && probeX < g.TargetX + 24 && g.TargetY <= probeY &&
      probeY < g.TargetY + 24) {
    Line(pict, g.TargetX, g.TargetY, g.TargetX + 23, g.TargetY + 23, 0x00000000);
    g.Score = AddCapped(g.Score, 1);
    if (g.Score > g.HiScore) g.HiScore = g.Score;
    PlaceTarget(g, p);
    g.Eaten = static_cast<int16_t>(g.Eaten + 1);
    if (g.Eaten < 10) {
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
