// A rendering as the audio thread plays it (music_cache.h keeps the files): the
// rendering and the frame it has come to. And the check on which a rendering takes
// over from the synthesiser: that it holds what the synthesiser has just played.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devices/music_cache.h"

class RenderedPlayback {
 public:
  // Plays the rendering from the frame on.
  void Start(std::shared_ptr<const CachedSong> rendering, uint64_t frame);
  void Stop();
  bool Sounding() const { return Rendering != nullptr; }
  // The next frames, going on at the rendering's LoopTo after its last one; fewer
  // only when the file can no longer be read.
  int Read(int16_t* stereo, int frames);

 private:
  std::shared_ptr<const CachedSong> Rendering;
  uint64_t Frame = 0;
};

// Whether frames [end - frames, end) of the rendering are these, sample for sample;
// scratch holds what is read of the rendering.
bool RenderingHolds(const CachedSong& rendering, uint64_t end, const int16_t* stereo, int frames,
                    std::vector<int16_t>& scratch);
