// The joystick reader: an optional joystick steers with its X axis while a stage
// is played, and pushed up and let go it goes on from every other screen.
#pragma once

#include <cstdint>

#include "game/platform.h"
#include "game/state.h"

// Start-up, once: looks for joystick 0 and sets JoyPresent and JoyInfo.
void ProbeJoystick(GameState& g, Platform& p);
// The first step of every play tick: the stick's steering (-1, 0, +1) in Playing;
// elsewhere it may run Advance on the release of a push up.
int16_t PollJoystick(GameState& g, Platform& p);
