// The joystick as the platform offers it: the position record and the three calls
// (capture-probe, release, read). The platform answers the calls; the reader
// (ProbeJoystick and PollJoystick, game/joystick_reader.cpp) decides what the
// readings mean to the game.
#pragma once

#include <cstdint>

// The position record, 13 unsigned 32-bit fields. The game fills dwSize and
// dwFlags once and reads only dwXpos and dwYpos (0 left/up .. 65535 right/down).
struct JOYINFOEX {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwXpos;
  uint32_t dwYpos;
  uint32_t dwZpos;
  uint32_t dwRpos;
  uint32_t dwUpos;
  uint32_t dwVpos;
  uint32_t dwButtons;
  uint32_t dwButtonNumber;
  uint32_t dwPOV;
  uint32_t dwReserved1;
  uint32_t dwReserved2;
};
static_assert(sizeof(JOYINFOEX) == 52);

inline constexpr uint32_t JOYERR_NOERROR = 0;
inline constexpr uint32_t JOYERR_PARMS = 165;      // no such joystick, or no joystick service
inline constexpr uint32_t JOYERR_UNPLUGGED = 167;  // the joystick is not attached
inline constexpr uint32_t JOY_RETURNALL = 255;
inline constexpr uint32_t JOYSTICKID1 = 0;

// The three calls, each answering 0 on success.
struct JoystickCalls {
  virtual ~JoystickCalls() = default;
  // Start-up only, from ProbeJoystick: 0 when the joystick is attached and readable.
  virtual uint32_t joySetCapture(uint32_t joystick) = 0;
  // Start-up only, from ProbeJoystick, right after a successful capture.
  virtual uint32_t joyReleaseCapture(uint32_t joystick) = 0;
  // Every play tick, from PollJoystick: 0 when dwXpos and dwYpos hold the position.
  virtual uint32_t joyGetPosEx(uint32_t joystick, JOYINFOEX& info) = 0;
};
