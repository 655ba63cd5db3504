// The real Sound recorded as its mixer hands it to SDL's disk audio driver, and the
// span of the output in which a call of the Sound's took effect.
#pragma once

#include <SDL_mixer.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devices/sound_internal.h"
#include "sound_test_support.h"

namespace soundtest {

inline constexpr double Silence = 1.0;  // RMS: the output is digital silence
inline constexpr double Audible = 200.0;

// Where a call of the Sound's took effect in the output: at a frame no sooner than
// From (the frames mixed before the call) and no later than To (one buffer after
// those mixed by its return). However long the test thread was held up around
// the call, the change lies between the two.
struct Span {
  uint64_t From = 0;
  uint64_t To = 0;
};

// One Sound playing through SDL's disk audio driver, with the Timer2 switches it
// asked for. The output is taken as the mixer hands it to the device, buffer by
// buffer, so that a frame's place in the recording is its place in the mixer's own
// count of frames.
class Recording {
 public:
  Recording(const std::string& appPath, const std::string& soundFonts) {
    RecordTo(File.Path() / "out.raw");
    Opened = OpenSoundWith(
        appPath, [this](bool on) { Timer2.push_back(on); }, soundFonts);
    SampleRate = SoundSampleRate(*Opened);
    BufferFrames = SoundBufferFrames(*Opened);
    if (SoundHasOutput(*Opened)) {
      const SoundAwake awake(*Opened);
      Mix_SetPostMix(Capture, this);
    }
  }
  ~Recording() { Finish(); }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  Sound& TheSound() { return *Opened; }
  // Frames recorded so far.
  uint64_t Now() {
    const std::lock_guard guard(Lock);
    return Captured.size() / 2;
  }
  void Wait(double seconds) { WaitForFrame(Now() + Frames(seconds)); }
  void WaitForFrame(uint64_t frame) {
    WaitForCount([this] { return Now(); }, frame, "the frames recorded");
  }
  // Makes the call and tells where in the output it took effect.
  template <typename Call>
  Span At(Call call) {
    Span span;
    span.From = Now();
    call();
    span.To = Now();
    const std::lock_guard guard(Lock);
    span.To += std::max(Largest, BufferFrames);
    return span;
  }
  int Rate() const { return SampleRate; }
  uint64_t Buffer() const { return BufferFrames; }
  uint64_t Frames(double seconds) const { return uint64_t(seconds * Rate()); }

  // Closes the Sound and gives the whole recording.
  const std::vector<int16_t>& Finish() {
    if (Opened != nullptr) {
      // The mixer keeps its post-mix hook across a close: the next Sound's first
      // buffers must not reach this one.
      if (SoundHasOutput(*Opened)) {
        const SoundAwake awake(*Opened);
        Mix_SetPostMix(nullptr, nullptr);
      }
      CloseSound(Opened);  // the audio thread has ended when it returns
      Opened = nullptr;
    }
    return Captured;
  }

  std::vector<bool> Timer2;

 private:
  static void Capture(void* self, Uint8* stream, int bytes) {
    auto& r = *static_cast<Recording*>(self);
    const auto* samples = reinterpret_cast<const int16_t*>(stream);
    const std::lock_guard guard(r.Lock);
    r.Captured.insert(r.Captured.end(), samples, samples + bytes / 2);
    r.Largest = std::max<uint64_t>(r.Largest, uint64_t(bytes) / 4);
  }

  TempDir File;
  Sound* Opened = nullptr;
  int SampleRate = 0;
  uint64_t BufferFrames = 0;
  std::mutex Lock;
  std::vector<int16_t> Captured;  // stereo, as mixed
  uint64_t Largest = 0;           // frames in the largest buffer mixed
};

}  // namespace soundtest
