// A rendering as the audio thread plays it: the frames the reader has read ahead
// (rendering_reader.h), taken as they are there, never waited for. Where they run
// short (a read that stalls), the music fades out over the last frames there are,
// stays silent until the reader is half a second ahead again, and fades back in
// from the very next frame: late, never skipped, and without a click. Where the
// rendering ends before its time (a damaged block), the song fades out over its
// last good frames and has stopped.
#pragma once

#include <cstdint>

#include "devices/rendering_reader.h"

class RenderedPlayback {
 public:
  RenderedPlayback() = default;
  explicit RenderedPlayback(RenderingReader* reader) : Reader(reader) {}

  // Plays the reader's rendering from the frame on: from the first frame read ahead
  // there, silent until then.
  void Start(uint64_t frame);
  // Plays on from the frames the reader has just matched (a hand-over): at once.
  void GoOn();
  void Stop() { Now = State::Idle; }
  bool Sounding() const { return Now != State::Idle; }
  // The next frames (silence where there are none yet); false once the rendering has
  // ended before its time and the song has stopped.
  bool Read(int16_t* stereo, int frames);
  // The next frames as they would sound, for the fade-out that ends the playing.
  void TakeForFade(int16_t* stereo, int frames);
  // Whether Read(frames) would find what it needs read ahead (or the end).
  bool Ready(int frames) const;

 private:
  enum class State { Idle, Starting, Playing, Starved };
  // Frames read ahead before the playing goes on after it has run dry.
  static constexpr uint64_t ResumeFrames = RenderingReader::RingFrames / 2;
  void FadeIn(int16_t* stereo, int frames);

  RenderingReader* Reader = nullptr;
  State Now = State::Idle;
  int FadedIn = 0;  // frames of the fade-in played, FadeFrames when there is none
};
