// The output asked of the audio device, which the mixer and the synthesiser both
// count in.
#pragma once

#include <cstdint>

// 32 kHz carries all that our SoundFont's instruments put into the songs (what
// lies above 16 kHz is some 47 dB down) for less of the synthesiser's time than
// 44.1 kHz. A buffer of 1024 frames is 32 ms: an effect reaches the output within
// one buffer of its call (16 ms on average, well inside a 40 ms tick), and the audio
// thread wakes 31 times a second; each wake-up costs about as much as a buffer's
// worth of the synthesiser.
inline constexpr int MixerSampleRate = 32000;
inline constexpr int MixerBufferFrames = 1024;
// A frame is 16-bit stereo, left then right.
inline constexpr int MixerFrameBytes = 2 * sizeof(int16_t);
