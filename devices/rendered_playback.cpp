// A rendering read frame by frame for the audio thread, under the song slot's lock.
#include "devices/rendered_playback.h"

#include <algorithm>
#include <utility>

void RenderedPlayback::Start(std::shared_ptr<const CachedSong> rendering, uint64_t frame) {
  Rendering = std::move(rendering);
  Frame = frame;
}

void RenderedPlayback::Stop() {
  Rendering = nullptr;
}

int RenderedPlayback::Read(int16_t* stereo, int frames) {
  return Rendering->Read(Frame, stereo, frames);
}

bool RenderingHolds(const CachedSong& rendering, uint64_t end, const int16_t* stereo, int frames,
                    std::vector<int16_t>& scratch) {
  uint64_t position = end - static_cast<uint64_t>(frames);
  scratch.resize(2 * static_cast<size_t>(frames));
  return rendering.Read(position, scratch.data(), frames) == frames &&
         std::equal(scratch.begin(), scratch.end(), stereo);
}
