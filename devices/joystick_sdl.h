// The joystick calls answered by SDL's joystick and game controller API, for joystick 0.
#pragma once

#include <memory>

#include "game/joystick.h"

// Initialises SDL's game controller subsystem (and with it the joystick one) for
// as long as the returned calls live. A game controller gives its mapped left
// stick and D-pad; any other device, or a controller whose mapping has neither,
// its axes 0 and 1 and its first hat. A D-pad or hat held one way reads as the
// stick pushed fully that way. Positions are scaled from SDL's -32768..32767 to
// 0..65535.
std::unique_ptr<JoystickCalls> MakeSdlJoystick();
