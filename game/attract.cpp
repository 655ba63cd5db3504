// The attract animation of the title and congratulation screens: up to 30 particles
// that wander (title) or circle (congratulation) and leave their trails, until a
// random wipe clears the screen.
#include "game/game.h"

namespace {

// Chances, each one in so many ticks: a wandering particle picks a new turn, a
// particle at rest is spawned, a particle spawned on the congratulation screen
// takes a new spawn point, and the screen is wiped (title, congratulation).
constexpr int TurnChance = 10;
constexpr int SpawnChance = 10;
constexpr int NewSpawnPointChance = 8;
constexpr int TitleWipeChance = 120;
constexpr int CongratulationWipeChance = 35;

// A turn by the turn list -1, -2, +1, +2, from one random value.
int16_t DrawTurn(Platform& p) {
  static constexpr int16_t Turns[4] = {-1, -2, 1, 2};
  return Turns[RandomBelow(p, 4)];
}

}  // namespace

void AttractTick(GameState& g, Platform& p) {
  Surface& pict = p.Pict;
  if (g.Steer == 0) {
    RepaintField(g, p);
    // All the particles and the one slot after them.
    for (int i = 0; i <= ParticleCount; ++i) g.ObsSprite[i] = ParticleIdle;
  }
  const int16_t speed = static_cast<int16_t>(g.Mode - 2);
  for (int i = 0; i < ParticleCount; ++i) {
    if (g.ObsSprite[i] != ParticleIdle) {
      const int16_t heading =
          static_cast<int16_t>((g.ObsX[i] + Headings + g.ObsSprite[i]) % Headings);
      g.ObsX[i] = heading;
      g.SegX[i] = static_cast<int16_t>(g.SegX[i] + g.DirX[heading] * speed);
      g.SegY[i] = static_cast<int16_t>(g.SegY[i] + g.DirY[heading] * speed);
      if (g.Mode == Title) {
        if (RandomBelow(p, TurnChance) == 0) g.ObsSprite[i] = DrawTurn(p);
        PaintPicture(pict, p.Img, g.SegX[i], g.SegY[i], SegmentSize, SegmentSize, SegmentLeft,
                     SegmentTop, SegmentSize, SegmentSize, vbSrcPaint);
      } else {
        // A 24 x 24 window that starts 0 to 3 pixels into the first target frame.
        PaintPicture(pict, p.Img, g.SegX[i], g.SegY[i], SegmentSize, SegmentSize,
                     TargetLeft + heading % 4, 0, TargetSize, TargetSize, vbSrcPaint);
      }
      if (g.SegX[i] < 0 || g.SegX[i] > ScaleWidth(pict) || g.SegY[i] < 0 ||
          g.SegY[i] > ScaleHeight(pict)) {
        g.ObsSprite[i] = ParticleIdle;
      }
    } else if (RandomBelow(p, SpawnChance) == 0) {
      // Spawned now, first drawn on the next tick. The spawn point's draw is made
      // every time; off a wipe the congratulation screen mostly keeps its spawn point.
      const int16_t fresh = RandomBelow(p, NewSpawnPointChance);
      if (g.Mode == Title || g.Steer == 0 || fresh == 0) {
        g.SpawnX = RandomBelow(p, ScaleWidth(pict));
        g.SpawnY = RandomBelow(p, ScaleHeight(pict));
      }
      g.SegX[i] = g.SpawnX;
      g.SegY[i] = g.SpawnY;
      g.ObsSprite[i] = DrawTurn(p);
      g.ObsX[i] = RandomBelow(p, Headings);
    }
  }
  g.Steer = RandomBelow(p, g.Mode == Title ? TitleWipeChance : CongratulationWipeChance);
}
