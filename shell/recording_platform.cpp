// The headless devices: scripted random values and joystick, recorded calls.
#include "shell/recording_platform.h"

// An empty list throws before anything changes, so Draws counts just the values really given and
// drawing can go on after an Append.
double ScriptedRandom::Next() {
  if (Values.empty()) throw OutOfRandomValues();
  const double value = Values.front();
  Values.pop_front();
  ++Draws;
  return value;
}

// Counted whether or not it succeeds. Fail plays no part here: a joystick can be captured and then
// fail its reads.
uint32_t ScriptedJoystick::joySetCapture(uint32_t joystick) {
  ++Captures;
  return Present && joystick == JOYSTICKID1 ? JOYERR_NOERROR : JOYERR_UNPLUGGED;
}

uint32_t ScriptedJoystick::joyReleaseCapture(uint32_t) {
  ++Releases;
  return JOYERR_NOERROR;
}

// A failed read still counts, and leaves info as the caller had it.
uint32_t ScriptedJoystick::joyGetPosEx(uint32_t joystick, JOYINFOEX& info) {
  ++Reads;
  if (!Present || Fail || joystick != JOYSTICKID1) return JOYERR_UNPLUGGED;
  info.dwXpos = X;
  info.dwYpos = Y;
  return JOYERR_NOERROR;
}

// A joystick passed in is not owned and must outlive this object.
RecordingPlatform::RecordingPlatform(Surface& pict, const Picture& img, JoystickCalls* joystick)
    : Platform(pict, img), Joystick(joystick != nullptr ? joystick : &Scripted) {}

double RecordingPlatform::Rnd() {
  return Random.Next();
}

void RecordingPlatform::Caption(std::string_view text) {
  CaptionText = text;
}

void RecordingPlatform::PlayMusic(int16_t song) {
  Calls.push_back("PlayMusic:" + std::to_string(song));
}

void RecordingPlatform::StopMusic() {
  Calls.push_back("StopMusic");
}

void RecordingPlatform::PlayEffect(int16_t effect) {
  Calls.push_back("PlayEffect:" + std::to_string(effect));
}

// Closed is not checked first, so a second call records both lines again.
void RecordingPlatform::Unload() {
  Calls.push_back("Unload");
  StopMusic();
  Closed = true;
}
