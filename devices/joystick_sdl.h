// The joystick calls answered by SDL's joystick API, for joystick 0.
#pragma once

#include <memory>

#include "game/joystick.h"

// Initialises SDL's joystick subsystem for as long as the returned calls live.
// Axis positions are scaled from SDL's -32768..32767 to 0..65535.
std::unique_ptr<JoystickCalls> MakeSdlJoystick();
