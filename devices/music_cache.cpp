#include "devices/music_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "devices/midi_service.h"
#include "devices/sound_file.h"

namespace {

// The file: this magic, the format's version, the identity's length, the frames
// kept and the frame the loop goes on at (each little-endian), the identity, then
// the frames, 16-bit stereo in the machine's own order.
constexpr std::string_view Magic = "NELUPMUS";
constexpr uint32_t FormatVersion = 1;
constexpr size_t FixedHeaderBytes = 8 + 4 + 4 + 8 + 8;
constexpr size_t FrameBytes = 4;
// A rendering's name: the identity's hash in hex digits, then this; one being
// written has a dot and six more letters.
constexpr size_t HashDigits = 16;
constexpr std::string_view Extension = ".pcm";
constexpr size_t PendingLetters = 7;
// Room to spare over our longest song (some 86 s kept) and its identity (its bytes).
constexpr uint64_t MaxFrames = uint64_t{32000} * 60 * 10;
constexpr size_t MaxIdentityBytes = KMaxSongBytes + 4096;

// FluidSynth starts a song's first event at the start of one of its 64-frame blocks.
constexpr uint64_t SynthBlock = 64;
constexpr int ChunkFrames = 1024;
// Some 8 s into the second pass the first one's last notes and their reverb have
// died away, and the second pass sounds as the first but for the sway of the
// reverb's and the chorus's delays, which never come round to where they were in
// the first. There the second pass blends into the first over an eighth of a
// second, and the playback goes on in the first.
constexpr uint64_t SeamFrames = uint64_t{32000} * 8;
constexpr uint64_t BlendFrames = 4096;

void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

uint64_t GetLe(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | in[i];
  return value;
}

bool ReadExactly(int fd, void* buffer, size_t bytes, uint64_t offset) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (bytes > 0) {
    const ssize_t got = ::pread(fd, at, bytes, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    bytes -= size_t(got);
    offset += uint64_t(got);
  }
  return true;
}

bool WriteExactly(int fd, const void* buffer, size_t bytes, uint64_t offset) {
  const auto* at = static_cast<const uint8_t*>(buffer);
  while (bytes > 0) {
    const ssize_t put = ::pwrite(fd, at, bytes, off_t(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    bytes -= size_t(put);
    offset += uint64_t(put);
  }
  return true;
}

std::vector<uint8_t> HeaderOf(const std::string& identity, uint64_t frames, uint64_t loopTo) {
  std::vector<uint8_t> header(Magic.begin(), Magic.end());
  PutLe(header, FormatVersion, 4);
  PutLe(header, identity.size(), 4);
  PutLe(header, frames, 8);
  PutLe(header, loopTo, 8);
  header.insert(header.end(), identity.begin(), identity.end());
  return header;
}

// A file being written under a temporary name beside its final one; removed unless
// it is committed.
class PendingFile {
 public:
  explicit PendingFile(const std::string& folder, const std::string& name)
      : Final(folder + "/" + name), Temporary(Final + ".XXXXXX") {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    File = ::mkostemp(Temporary.data(), O_CLOEXEC);
  }
  ~PendingFile() {
    if (File >= 0) ::close(File);
    if (!Committed && File >= 0) ::unlink(Temporary.c_str());
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool Usable() const { return File >= 0; }
  int Descriptor() const { return File; }
  bool Commit() {
    if (::fchmod(File, 0644) != 0 || ::rename(Temporary.c_str(), Final.c_str()) != 0) return false;
    Committed = true;
    return true;
  }

 private:
  std::string Final, Temporary;
  int File = -1;
  bool Committed = false;
};

}  // namespace

std::string MusicCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/nelup";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/nelup";
  return "";
}

std::string CachedSongName(const std::string& identity) {
  // FNV-1a: the name only finds the file, the identity inside it decides.
  uint64_t hash = 14695981039346656037ull;
  for (const char c : identity) {
    hash ^= uint8_t(c);
    hash *= 1099511628211ull;
  }
  char digits[HashDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(digits).append(Extension);
}

namespace {

bool IsHex(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

}  // namespace

void ForgetOtherRenderings(const std::string& folder, const std::vector<std::string>& keep) {
  namespace fs = std::filesystem;
  if (folder.empty()) return;
  std::error_code ec;
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string_view view = name;
    const size_t named = HashDigits + Extension.size();
    const bool ours = view.size() >= named && IsHex(view.substr(0, HashDigits)) &&
                      view.substr(HashDigits).starts_with(Extension);
    const bool rendering = ours && name.size() == named;
    const bool unfinished = ours && name.size() == named + PendingLetters && name[named] == '.';
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    if ((rendering && std::find(keep.begin(), keep.end(), name) == keep.end()) ||
        (unfinished && it->last_write_time(fileEc) < hourAgo && !fileEc)) {
      fs::remove(it->path(), fileEc);
    }
  }
}

CachedSong::~CachedSong() {
  if (File >= 0) ::close(File);
}

int CachedSong::Read(uint64_t& position, int16_t* stereo, int frames) const {
  int done = 0;
  while (done < frames) {
    if (position >= FrameCount) position = LoopFrame;
    const int count = int(std::min<uint64_t>(uint64_t(frames - done), FrameCount - position));
    if (!ReadExactly(File, stereo + 2 * done, size_t(count) * FrameBytes,
                     DataOffset + position * FrameBytes)) {
      break;
    }
    done += count;
    position += uint64_t(count);
  }
  return done;
}

// The rendering in the open file fd, which it takes over, if the file is a whole
// one of this identity.
std::shared_ptr<const CachedSong> CheckedRendering(int fd, const std::string& identity) {
  uint8_t fixed[FixedHeaderBytes];
  struct stat info {};
  std::vector<uint8_t> stored(identity.size());
  const bool read = ::fstat(fd, &info) == 0 && ReadExactly(fd, fixed, sizeof fixed, 0) &&
                    ReadExactly(fd, stored.data(), stored.size(), sizeof fixed);
  const uint64_t frames = read ? GetLe(fixed + 16, 8) : 0;
  const uint64_t loopTo = read ? GetLe(fixed + 24, 8) : 0;
  const uint64_t dataOffset = FixedHeaderBytes + identity.size();
  const bool whole = read && std::string_view(reinterpret_cast<const char*>(fixed), 8) == Magic &&
                     GetLe(fixed + 8, 4) == FormatVersion &&
                     GetLe(fixed + 12, 4) == identity.size() &&
                     std::memcmp(stored.data(), identity.data(), identity.size()) == 0 &&
                     frames > 0 && frames <= MaxFrames && loopTo < frames &&
                     uint64_t(info.st_size) == dataOffset + frames * FrameBytes;
  if (!whole) {
    ::close(fd);
    return nullptr;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
  return std::shared_ptr<const CachedSong>(new CachedSong(fd, dataOffset, frames, loopTo));
}

std::shared_ptr<const CachedSong> OpenCachedSong(const std::string& folder,
                                                 const std::string& identity) {
  if (folder.empty() || identity.empty() || identity.size() > MaxIdentityBytes) return nullptr;
  const uint64_t most = FixedHeaderBytes + MaxIdentityBytes + MaxFrames * FrameBytes;
  const int fd = OpenRegularFile(folder + "/" + CachedSongName(identity), most);
  if (fd < 0) return nullptr;
  return CheckedRendering(fd, identity);
}

bool RenderCachedSong(MidiService& synthesiser, const std::string& path, const std::string& folder,
                      const std::atomic<bool>& stop, const RenderingDone& done) {
  if (folder.empty()) return false;
  MidiOpen(synthesiser, path);
  const std::string identity = MidiOpenSongIdentity(synthesiser);
  const uint64_t pass = MidiSongFrames(synthesiser);
  // The second pass starts at the next block: its frame x sounds as the first's x - lag.
  const uint64_t lag = (SynthBlock - pass % SynthBlock) % SynthBlock;
  const uint64_t seam = std::min(SeamFrames, pass);
  if (identity.empty() || seam <= lag || pass > MaxFrames - SeamFrames) return false;
  MidiPlayFromStart(synthesiser);

  PendingFile file(folder, CachedSongName(identity));
  if (!file.Usable()) return false;
  const int fd = file.Descriptor();
  const uint64_t dataOffset = FixedHeaderBytes + identity.size();
  std::vector<int16_t> chunk(2 * ChunkFrames);
  uint64_t written = 0;
  const auto renderChunk = [&](int frames) {
    MidiRender(synthesiser, chunk.data(), frames);
    const bool put = WriteExactly(fd, chunk.data(), size_t(frames) * FrameBytes,
                                  dataOffset + written * FrameBytes);
    written += uint64_t(frames);
    return put;
  };
  // The first pass, its first event at frame 0.
  while (written < pass) {
    if (stop.load(std::memory_order_relaxed)) return false;
    if (!renderChunk(int(std::min<uint64_t>(ChunkFrames, pass - written)))) return false;
  }
  // The second pass so far, its last frames blended into the first's, ending on the
  // frame just before the one the playback goes on at.
  while (written < pass + seam) {
    if (stop.load(std::memory_order_relaxed)) return false;
    if (!renderChunk(int(std::min<uint64_t>(ChunkFrames, pass + seam - written)))) return false;
  }
  const uint64_t blend = std::min(BlendFrames, seam - lag);
  std::vector<int16_t> second(2 * blend), first(2 * blend);
  const uint64_t secondAt = dataOffset + (pass + seam - blend) * FrameBytes;
  if (!ReadExactly(fd, second.data(), blend * FrameBytes, secondAt) ||
      !ReadExactly(fd, first.data(), blend * FrameBytes,
                   dataOffset + (seam - lag - blend) * FrameBytes)) {
    return false;
  }
  for (size_t i = 0; i < second.size(); ++i) {
    const double into = double(i / 2 + 1) / double(blend);
    second[i] = int16_t(std::lround(second[i] + into * (first[i] - second[i])));
  }
  if (!WriteExactly(fd, second.data(), blend * FrameBytes, secondAt)) return false;
  const uint64_t frames = pass + seam;
  const auto header = HeaderOf(identity, frames, seam - lag);
  if (::ftruncate(fd, off_t(dataOffset + frames * FrameBytes)) != 0 ||
      !WriteExactly(fd, header.data(), header.size(), 0)) {
    return false;
  }
  if (done) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) {
      if (auto rendering = CheckedRendering(copy, identity)) done(identity, std::move(rendering));
    }
  }
  return file.Commit();
}
