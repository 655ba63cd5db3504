// A rendering taken from the read-ahead for the audio thread, under the song slot's
// lock: only what is there, faded where it runs short.
#include "devices/rendered_playback.h"

#include <algorithm>

#include "devices/fade.h"

void RenderedPlayback::Start(uint64_t frame) {
  Reader->PlayFrom(frame);
  Now = State::Starting;
  // A count already at FadeFrames leaves FadeIn nothing to do, so the song begins at full
  // strength.
  FadedIn = FadeFrames;
}

void RenderedPlayback::GoOn() {
  // Playing skips the wait for a reserve that Starting makes in Read, so the next Read takes
  // whatever is there.
  Now = State::Playing;
  FadedIn = FadeFrames;
}

// The count outlives the call, so a fade-in longer than one buffer goes on where the last call
// stopped. Its first frame has gain 0.
void RenderedPlayback::FadeIn(int16_t* stereo, int frames) {
  for (int i = 0; i < frames && FadedIn < FadeFrames; ++i, ++FadedIn) {
    const float gain = static_cast<float>(FadedIn) / FadeFrames;
    stereo[2 * i] = static_cast<int16_t>(static_cast<float>(stereo[2 * i]) * gain);
    stereo[2 * i + 1] = static_cast<int16_t>(static_cast<float>(stereo[2 * i + 1]) * gain);
  }
}

bool RenderedPlayback::Read(int16_t* stereo, int frames) {
  const auto supply = Reader->Peek();
  const auto wanted = static_cast<uint64_t>(frames);
  if (Now == State::Starting || Now == State::Starved) {
    const uint64_t needed = Now == State::Starting ? wanted + FadeFrames : ResumeFrames;
    // An ended stream gets no fuller, so its last few frames are played at once; with none left
    // the song stops.
    if (supply.Frames < needed && !(supply.Ended && supply.Frames > 0)) {
      std::fill(stereo, stereo + 2 * frames, int16_t{0});
      if (!supply.Ended) return true;
      Now = State::Idle;
      return false;
    }
    if (Now == State::Starved) FadedIn = 0;
    Now = State::Playing;
  }
  // Enough frames are kept back for a fade, should the next ones not come in time.
  const bool plenty = supply.Frames >= wanted + FadeFrames;
  const int got =
      Reader->Take(stereo, plenty ? frames : static_cast<int>(std::min(wanted, supply.Frames)));
  FadeIn(stereo, got);
  std::fill(stereo + 2 * got, stereo + 2 * frames, int16_t{0});
  if (plenty) return true;
  // The fade lies on the last frames taken and stays between full gain and zero: with fade at 4
  // the gains are 4/5, 3/5, 2/5 and 1/5. With nothing taken the loop does not run.
  const int fade = std::min(got, FadeFrames);
  for (int i = 0; i < fade; ++i) {
    const float gain = static_cast<float>(fade - i) / static_cast<float>(fade + 1);
    int16_t* frame = stereo + 2 * (got - fade + i);
    frame[0] = static_cast<int16_t>(static_cast<float>(frame[0]) * gain);
    frame[1] = static_cast<int16_t>(static_cast<float>(frame[1]) * gain);
  }
  Now = supply.Ended ? State::Idle : State::Starved;
  return !supply.Ended;
}

void RenderedPlayback::TakeForFade(int16_t* stereo, int frames) {
  // Outside Playing nothing is taken from the reader, and the whole buffer is silence.
  const int got = Now == State::Playing ? Reader->Take(stereo, frames) : 0;
  FadeIn(stereo, got);
  std::fill(stereo + 2 * got, stereo + 2 * frames, int16_t{0});
  Now = State::Idle;
}

bool RenderedPlayback::Ready(int frames) const {
  const auto supply = Reader->Peek();
  const auto wanted = static_cast<uint64_t>(frames);
  switch (Now) {
    case State::Idle:
      return true;
    case State::Starved:
      return supply.Ended || supply.Frames >= ResumeFrames;
    case State::Starting:
    case State::Playing:
      return supply.Ended || supply.Frames >= wanted + FadeFrames;
  }
  return true;
}
