// Feeds arbitrary bytes, as the file in a song's place in the cache folder, to the
// check that decides whether it is a whole rendering of that song: it either
// refuses them or gives a rendering whose every frame, going round its loop, reads.
#include <unistd.h>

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
  Require(rendering->Frames() > 0 && rendering->LoopTo() < rendering->Frames());
  Require(4 * rendering->Frames() < size);
  // From a few frames before the end, round the loop and on.
  std::vector<int16_t> stereo(2 * 64);
  uint64_t position = rendering->Frames() > 3 ? rendering->Frames() - 3 : 0;
  Require(rendering->Read(position, stereo.data(), 64) == 64);
  Require(position >= rendering->LoopTo() && position < rendering->Frames() + 64);
  return 0;
}
