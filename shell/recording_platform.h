// Devices for running the game without a window: a random source that hands out a
// scripted list of values, a scripted joystick, and a platform that records every
// call other than drawing as a line of text.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/platform.h"

// Thrown by the scripted random source when a draw finds the list empty. The game
// never catches it; whoever drives the game does.
struct OutOfRandomValues : std::runtime_error {
  OutOfRandomValues() : std::runtime_error("out of random values") {}
};

// Gives exactly the values it was given, in order.
struct ScriptedRandom {
  std::deque<double> Values;
  int64_t Draws = 0;  // values handed out so far
  double Next();
  void Append(double value) { Values.push_back(value); }
};

// Joystick 0, present or not at start-up; its reads give X and Y or fail.
struct ScriptedJoystick : JoystickCalls {
  bool Present = false;
  bool Fail = false;
  uint32_t X = 32768;
  uint32_t Y = 32768;
  int Captures = 0;  // calls of joySetCapture
  int Releases = 0;  // calls of joyReleaseCapture
  int Reads = 0;     // calls of joyGetPosEx

  uint32_t joySetCapture(uint32_t joystick) override;
  uint32_t joyReleaseCapture(uint32_t joystick) override;
  uint32_t joyGetPosEx(uint32_t joystick, JOYINFOEX& info) override;
};

// The platform of the headless game. Calls holds "StopMusic", "PlayMusic:3",
// "PlayEffect:1" and "Unload" in the order they were made.
struct RecordingPlatform : Platform {
  // joystick: the calls the joystick reader goes through; null to read Scripted.
  RecordingPlatform(Surface& pict, const Picture& img, JoystickCalls* joystick = nullptr);

  ScriptedRandom Random;
  ScriptedJoystick Scripted;  // the joystick its caller moves
  JoystickCalls* Joystick;    // the joystick read through: Scripted or the one given
  std::vector<std::string> Calls;
  std::string CaptionText = "The ネルプ";
  bool Closed = false;  // the window was unloaded

  double Rnd() override;
  void Caption(std::string_view text) override;
  void PlayMusic(int16_t song) override;
  void StopMusic() override;
  void PlayEffect(int16_t effect) override;
  // Records the call, then runs the window's Unload handling (StopMusic) and closes.
  void Unload() override;

  uint32_t joySetCapture(uint32_t joystick) override { return Joystick->joySetCapture(joystick); }
  uint32_t joyReleaseCapture(uint32_t joystick) override {
    return Joystick->joyReleaseCapture(joystick);
  }
  uint32_t joyGetPosEx(uint32_t joystick, JOYINFOEX& info) override {
    return Joystick->joyGetPosEx(joystick, info);
  }
};
