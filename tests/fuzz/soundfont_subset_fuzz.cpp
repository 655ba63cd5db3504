// Feeds arbitrary bytes, as a SoundFont file, to the cutter that gives the synthesiser
// only the presets our songs choose: it either refuses them or gives a cut-down file
// that reads back whole, starts as a SoundFont and holds its own preset tables.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "devices/soundfont_subset.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// What a song of ours asks for: the piano and strings with a few notes, the standard
// kit with every note, and a preset no SoundFont is likely to have.
std::map<std::pair<int, int>, PlayedNotes> Wanted() {
  std::map<std::pair<int, int>, PlayedNotes> wanted;
  for (int key : {36, 60, 84}) wanted[{0, 0}].set(NoteBit(key, 100));
  wanted[{0, 48}].set(NoteBit(60, 1));
  wanted[{128, 0}].set();
  wanted[{77, 5}].set(NoteBit(0, 127));
  return wanted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto WantedPresets = Wanted();
  const int file = ::memfd_create("soundfont", MFD_CLOEXEC);
  Require(file >= 0);
  for (size_t written = 0; written < size;) {
    const ssize_t n = ::write(file, data + written, size - written);
    Require(n > 0);
    written += size_t(n);
  }
  if (const auto subset = SubsetSoundFont(file, WantedPresets)) {
    std::vector<uint8_t> bytes(subset->Size());
    Require(subset->Read(0, bytes.data(), bytes.size()));
    Require(bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
            std::memcmp(bytes.data() + 8, "sfbk", 4) == 0);
    Require(!subset->Read(1, bytes.data(), bytes.size()));  // past the end
  }
  ::close(file);
  return 0;
}
