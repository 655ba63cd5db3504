// Feeds arbitrary bytes, as the file in a song's place in the cache folder, to the
// check that decides whether it is a whole rendering of that song: it either
// refuses them or gives a rendering each of whose blocks reads whole and checked
// or not at all, and whose reading goes round its loop and stops at a block that
// does not check.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/music_cache.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The identity the seeds were made for (tests/fuzz/make_corpus.sh).
const std::string Identity = "nelup fuzz rendering\n";

std::string Folder() {
  static const std::string Made = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "nelup-fuzz-XXXXXX").string();
    Require(::mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  return Made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Folder();
  {
    std::ofstream out(folder + "/" + CachedSongName(Identity), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const auto rendering = OpenCachedSong(folder, Identity);
  if (rendering == nullptr) return 0;
  const uint64_t frames = rendering->Frames();
  Require(frames > 0 && rendering->LoopTo() < frames);
  Require(4 * frames < size);
  std::vector<int16_t> block(2 * RenderingBlockFrames);
  bool allWhole = true;
  for (uint64_t number = 0; number * RenderingBlockFrames < frames; ++number) {
    const uint64_t expected =
        std::min(RenderingBlockFrames, frames - number * RenderingBlockFrames);
    const int got = rendering->ReadBlock(number, block.data());
    Require(got == 0 || uint64_t(got) == expected);
    allWhole = allWhole && got > 0;
  }
  Require(rendering->ReadBlock(frames / RenderingBlockFrames + 1, block.data()) == 0);
  // From a few frames before the end, round the loop and on.
  std::vector<int16_t> stereo(2 * 64);
  uint64_t position = frames > 3 ? frames - 3 : 0;
  const int got = rendering->Read(position, stereo.data(), 64);
  Require(got >= 0 && got <= 64 && (got == 64 || !allWhole));
  Require(position < frames + 64);
  if (got == 64) Require(position >= rendering->LoopTo());
  return 0;
}
