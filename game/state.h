// The one record of all game state, the numbers by which the game's procedures
// talk to each other, and the table of the worm's 32 headings.
//
// Words the comments use throughout:
// - the field: the play field Pict, 630 x 451 pixels, at once the picture and the
//   collision map (game/platform.h);
// - a play tick: one Timer1 event, every 40 ms in every mode (PlayTick);
// - the attract screens: the title and Congratulation, where particles wander;
// - to go on: to leave a screen that waits for the player (Advance, game/game.h).
#pragma once

#include <array>
#include <cstdint>

#include "game/joystick.h"

// Modes. The numbers carry meaning: 3 or more is an attract screen, modes 1 to 4
// have the banner of the same number, and Mode - 2 is the particles' speed.
inline constexpr int16_t Playing = 0;
inline constexpr int16_t GameOver = 1;
inline constexpr int16_t StageClear = 2;
inline constexpr int16_t Title = 3;
inline constexpr int16_t Congratulation = 4;

// Banner kinds: 1 to 4 are the banners of the modes of the same number above.
inline constexpr int16_t StageIntro = 5;
inline constexpr int16_t StageIntroErase = 6;
inline constexpr int16_t Credit = 7;
inline constexpr int16_t Instruction = 8;

// Songs (Nelup<n>.mid) and effects (Nelup<n>.wav).
inline constexpr int16_t SongStage = 1;
inline constexpr int16_t SongCongratulation = 2;
inline constexpr int16_t SongTitle = 3;
inline constexpr int16_t EffectEaten = 1;
inline constexpr int16_t EffectGameOver = 2;
inline constexpr int16_t EffectStageClear = 3;

// The stages: ten of them, each cleared by eating ten targets. Stage is one past
// the last on the StageClear screen after it.
inline constexpr int16_t LastStage = 10;
inline constexpr int16_t TargetsPerStage = 10;

// A stage's obstacles: three more on each stage, eight on the first. Their corners
// are drawn below 576 across and 416 down, so that every obstacle lies on the field.
constexpr int16_t ObstaclesOnStage(int16_t stage) {
  return static_cast<int16_t>(stage * 3 + 5);
}
inline constexpr int ObstacleSpanX = 576;
inline constexpr int ObstacleSpanY = 416;

// The target's corner: 32 or more from the field's left and top edges, drawn below
// 552 and 392 past them.
inline constexpr int TargetMargin = 32;
inline constexpr int TargetSpanX = 552;
inline constexpr int TargetSpanY = 392;

// The worm's headings, turned one at a time: DirX and DirY hold a step for each.
inline constexpr int Headings = 32;

// The worm starts in the middle of the field, heading up.
inline constexpr int16_t StartX = 320;
inline constexpr int16_t StartY = 240;
inline constexpr int16_t StartHeading = 24;
// Its length in segments: the ring's slots 0 to 28.
inline constexpr int WormLength = 29;
// A new stage's segments wait here, below the field, until the ring comes round to them.
inline constexpr int16_t ParkedY = 500;
// Play ticks from a stage's start in which a collision is forgiven.
inline constexpr int16_t StartGrace = 30;

// The attract screens' particles, and the turn that marks one at rest.
inline constexpr int ParticleCount = 30;
inline constexpr int16_t ParticleIdle = 9;

struct GameState {
  int16_t HeadX = 0;  // top-left corner of the head picture (16 x 16)
  int16_t HeadY = 0;
  int16_t HeadDir = 0;  // 0..31, index into DirX and DirY
  int16_t Steer = 0;    // Playing: -1, 0, +1; attract screens: the wipe draw
  int16_t ObsCount = 0;
  int16_t Grace = 0;    // play ticks left in which a collision is forgiven
  int16_t TargetX = 0;  // top-left corner of the target picture (24 x 24)
  int16_t TargetY = 0;
  int16_t Eaten = 0;
  int16_t Stage = 0;
  int16_t Score = 0;
  int16_t HiScore = 0;
  int16_t Mode = 0;

  JOYINFOEX JoyInfo{};
  bool JoyPresent = false;
  bool JoyUpLatch = false;

  std::array<int16_t, Headings> DirX{};
  std::array<int16_t, Headings> DirY{};
  // The worm's segment ring (slots 0 to 28 take part, 29 is never touched);
  // on the attract screens, the 30 particles' positions.
  std::array<int16_t, ParticleCount> SegX{};
  std::array<int16_t, ParticleCount> SegY{};
  // Obstacles in slots 1 to ObsCount; on the attract screens ObsX holds the
  // particles' headings and ObsSprite their turns.
  std::array<int16_t, ObstaclesOnStage(LastStage) + 1> ObsX{};
  std::array<int16_t, ObstaclesOnStage(LastStage) + 1> ObsY{};
  std::array<int16_t, ObstaclesOnStage(LastStage) + 1> ObsSprite{};

  // Values that belong to one procedure each and are never reset.
  int16_t TailSlot = 0;     // play tick
  int16_t ObsCursor = 0;    // play tick
  int16_t TargetFrame = 0;  // play tick
  int16_t SpawnX = 0;       // AttractTick
  int16_t SpawnY = 0;       // AttractTick
};
