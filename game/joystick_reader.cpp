// The joystick reader: probed once at start-up, read once per play tick.
#include "game/game.h"

namespace {

// The stick's range is 0..65535; the thresholds are not centred on the middle.
constexpr uint32_t LowThreshold = 0x6000;
constexpr uint32_t HighThreshold = 0xC000;

}  // namespace

void ProbeJoystick(GameState& g, Platform& p) {
  if (p.joySetCapture(JOYSTICKID1) != JOYERR_NOERROR) return;
  // The capture only proves that the stick answers; it is not kept.
  p.joyReleaseCapture(JOYSTICKID1);
  g.JoyInfo.dwSize = sizeof(JOYINFOEX);
  g.JoyInfo.dwFlags = JOY_RETURNALL;
  g.JoyPresent = true;
}

int16_t PollJoystick(GameState& g, Platform& p) {
  int16_t joySteer = 0;
  if (!g.JoyPresent) return 0;
  if (p.joyGetPosEx(JOYSTICKID1, g.JoyInfo) != JOYERR_NOERROR) return 0;
  if (g.Mode != Playing) {
    if (g.JoyInfo.dwYpos < LowThreshold) {
      g.JoyUpLatch = true;
    } else if (g.JoyUpLatch) {
      // Released after a push up: the same as releasing the Up arrow.
      g.JoyUpLatch = false;
      Advance(g, p);
    }
    return 0;
  }
  if (g.JoyInfo.dwXpos < LowThreshold) joySteer = -1;
  if (g.JoyInfo.dwXpos > HighThreshold) joySteer = 1;
  return joySteer;
}
