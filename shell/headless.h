// The game without a window: the 630 x 451 play field in memory, the real font and
// sprite sheet, the recording platform, and the window's events delivered one at a time.
#pragma once

#include <cstdint>
#include <string>

#include "game/game.h"
#include "shell/recording_platform.h"

struct Headless {
  // joystick: the joystick calls to read through; null to read Platform.Scripted.
  explicit Headless(JoystickCalls* joystick = nullptr);
  ~Headless();
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  Surface Pict;
  Picture Img;
  RecordingPlatform Platform;
  GameState Game;

  // The events of the window. Once it has been unloaded, events change nothing.
  void Load();
  void Tick();
  void KeyDown(int16_t keyCode);
  void KeyUp(int16_t keyCode);
  void MouseDown(int16_t button);
  void MouseUp(int16_t button);
  void DblClick();
  void Paint();

  bool Closed() const { return Platform.Closed; }
  Colour PointAt(int x, int y) const { return Point(Pict, x, y); }
  // FNV-1a over every pixel of the field.
  uint64_t PixelHash() const;
};

// The game state's scalars as "Mode=3 Stage=1 ... JoyUpLatch=0".
std::string DescribeState(const GameState& g);
// The tables as five lines "SegX=..", "SegY=..", "ObsX=..", "ObsY=..", "ObsSprite=..".
std::string DescribeTables(const GameState& g);
