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

// The pixel the worm looks at: two steps ahead of the head picture's middle.
constexpr int ProbeSteps = 2;
constexpr int HeadMiddle = 7;

struct Probe {
  int16_t X = 0;
  int16_t Y = 0;
  Colour Seen = 0;
};

// Turns the head by the player's steering (the stick's when no key or button
// steers), steps it, and reads the probe pixel before anything of this tick is
// drawn: the field as earlier ticks left it.
Probe MoveHead(GameState& g, const Surface& pict, int16_t joySteer) {
  const int16_t turn = g.Steer != 0 ? g.Steer : joySteer;
  g.HeadDir = static_cast<int16_t>((g.HeadDir + Headings + turn) % Headings);
  g.HeadX = static_cast<int16_t>(g.HeadX + g.DirX[g.HeadDir]);
  g.HeadY = static_cast<int16_t>(g.HeadY + g.DirY[g.HeadDir]);
  Probe probe;
  probe.X = static_cast<int16_t>(g.HeadX + ProbeSteps * g.DirX[g.HeadDir] + HeadMiddle);
  probe.Y = static_cast<int16_t>(g.HeadY + ProbeSteps * g.DirY[g.HeadDir] + HeadMiddle);
  probe.Seen = Point(pict, probe.X, probe.Y);
  return probe;
}

void PaintSegment(Platform& p, int16_t x, int16_t y, int16_t top, RasterOp rop) {
  PaintPicture(p.Pict, p.Img, x, y, SegmentSize, SegmentSize, SegmentLeft, top, SegmentSize,
               SegmentSize, rop);
}

// The oldest segment is masked away and becomes the new head; the next oldest is
// drawn again, where this tick's erase may have cut into it.
void RedrawWorm(GameState& g, Platform& p) {
  PaintSegment(p, g.SegX[g.TailSlot], g.SegY[g.TailSlot], SegmentMaskTop, vbSrcAnd);
  g.SegX[g.TailSlot] = g.HeadX;
  g.SegY[g.TailSlot] = g.HeadY;
  PaintSegment(p, g.SegX[g.TailSlot], g.SegY[g.TailSlot], SegmentTop, vbSrcPaint);
  // The ring's last slot, past the worm's length, never takes part.
  g.TailSlot = static_cast<int16_t>((g.TailSlot + 1) % WormLength);
  PaintSegment(p, g.SegX[g.TailSlot], g.SegY[g.TailSlot], SegmentTop, vbSrcPaint);
}

// The target's next frame, over whatever lies in its box.
void AnimateTarget(GameState& g, Platform& p) {
  PaintPicture(p.Pict, p.Img, g.TargetX, g.TargetY, TargetSize, TargetSize,
               TargetFrameLeft(g.TargetFrame), 0, TargetSize, TargetSize, vbSrcCopy);
  g.TargetFrame = static_cast<int16_t>((g.TargetFrame + 1) % TargetFrames);
}

// One obstacle a tick, in turn, comes back over what erases took from it.
void RestoreNextObstacle(GameState& g, Platform& p) {
  g.ObsCursor = static_cast<int16_t>(g.ObsCursor % g.ObsCount + 1);
  PaintPicture(p.Pict, p.Img, g.ObsX[g.ObsCursor], g.ObsY[g.ObsCursor], ObstacleSize, ObstacleSize,
               g.ObsSprite[g.ObsCursor], 0, ObstacleSize, ObstacleSize, vbSrcPaint);
}

// The grace after a stage's start runs out; just before its end the stage number goes.
void CountDownGrace(GameState& g, Platform& p) {
  if (g.Grace == 0) return;
  g.Grace = static_cast<int16_t>(g.Grace - 1);
  if (g.Grace == 1) DrawBanner(g, p, StageIntroErase);
}

bool OnTarget(const GameState& g, const Probe& probe) {
  return g.TargetX <= probe.X && probe.X < g.TargetX + TargetSize && g.TargetY <= probe.Y &&
         probe.Y < g.TargetY + TargetSize;
}

// The target is eaten: its box cleared, the score counted, a new target placed;
// the tenth clears the stage.
void EatTarget(GameState& g, Platform& p) {
  Line(p.Pict, g.TargetX, g.TargetY, g.TargetX + TargetSize - 1, g.TargetY + TargetSize - 1,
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
}

void PlayStep(GameState& g, Platform& p, int16_t joySteer) {
  const Probe probe = MoveHead(g, p.Pict, joySteer);
  RedrawWorm(g, p);
  AnimateTarget(g, p);
  RestoreNextObstacle(g, p);
  CountDownGrace(g, p);
  // Only a lit probe pixel matters: the target is eaten, anything else crashes
  // the worm once the grace is over.
  if (IsDark(probe.Seen)) return;
  if (OnTarget(g, probe)) {
    EatTarget(g, p);
  } else if (g.Grace == 0) {
    EnterMode(g, p, GameOver);
  }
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

bool PlayTickIsIdle(const GameState& g) {
  return !g.JoyPresent && (g.Mode == GameOver || g.Mode == StageClear);
}
