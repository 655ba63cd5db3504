// The music cache's files: their names, their checked opening and reading, the
// clearing of what this game no longer plays, and the writing of a rendering up to
// the frame where its second pass has come to sound as the first.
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

#include "devices/fnv1a.h"
#include "devices/little_endian.h"
#include "devices/mixer_format.h"
#include "devices/sound_file.h"

namespace {

// The file: this magic, the format's version, the identity's length, the frames
// kept and the frame the loop goes on at (each little-endian), the identity, then
// the frames, 16-bit stereo in the machine's own order.
constexpr std::string_view Magic = "NELUPMUS";
constexpr uint32_t FormatVersion = 1;
constexpr size_t FixedHeaderBytes = 8 + 4 + 4 + 8 + 8;
// A rendering's name: the identity's hash in hex digits, then this; one being
// written has a dot and six more letters.
constexpr size_t HashDigits = 16;
constexpr std::string_view Extension = ".pcm";
constexpr size_t PendingLetters = 7;
// Room to spare over our longest song (some 86 s kept) and its identity (its bytes).
constexpr uint64_t MaxFrames = uint64_t{MixerSampleRate} * 60 * 10;
constexpr size_t MaxIdentityBytes = MaxSongBytes + 4096;

constexpr int ChunkFrames = 1024;
// Some 8 s into the second pass the first one's last notes and their reverb have
// died away, and the second pass sounds as the first but for the sway of the
// reverb's and the chorus's delays, which never come round to where they were in
// the first. There the second pass blends into the first over an eighth of a
// second, and the playback goes on in the first.
constexpr uint64_t SeamFrames = uint64_t{MixerSampleRate} * 8;
constexpr uint64_t BlendFrames = 4096;

std::vector<uint8_t> HeaderOf(const std::string& identity, uint64_t frames, uint64_t loopTo) {
  std::vector<uint8_t> header(Magic.begin(), Magic.end());
  AppendLe(header, FormatVersion);
  AppendLe(header, static_cast<uint32_t>(identity.size()));
  AppendLe(header, frames);
  AppendLe(header, loopTo);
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
  std::string Final;
  std::string Temporary;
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
  // The name only finds the file: the identity inside it decides.
  Fnv1a hash;
  hash.Add(identity);
  char digits[HashDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash.Value()));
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
    const int count = static_cast<int>(
        std::min<uint64_t>(static_cast<uint64_t>(frames - done), FrameCount - position));
    if (!ReadExactly(File, stereo + 2 * done, static_cast<size_t>(count) * MixerFrameBytes,
                     DataOffset + position * MixerFrameBytes)) {
      break;
    }
    done += count;
    position += static_cast<uint64_t>(count);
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
  const uint64_t frames = read ? ReadLe<uint64_t>(fixed + 16) : 0;
  const uint64_t loopTo = read ? ReadLe<uint64_t>(fixed + 24) : 0;
  const uint64_t dataOffset = FixedHeaderBytes + identity.size();
  const bool whole = read && std::string_view(reinterpret_cast<const char*>(fixed), 8) == Magic &&
                     ReadLe<uint32_t>(fixed + 8) == FormatVersion &&
                     ReadLe<uint32_t>(fixed + 12) == identity.size() &&
                     std::memcmp(stored.data(), identity.data(), identity.size()) == 0 &&
                     frames > 0 && frames <= MaxFrames && loopTo < frames &&
                     static_cast<uint64_t>(info.st_size) == dataOffset + frames * MixerFrameBytes;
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
  const uint64_t most = FixedHeaderBytes + MaxIdentityBytes + MaxFrames * MixerFrameBytes;
  const int fd = OpenRegularFile(folder + "/" + CachedSongName(identity), most);
  if (fd < 0) return nullptr;
  return CheckedRendering(fd, identity);
}

std::string SongIdentityOf(const std::string& synthIdentity, const std::vector<uint8_t>& song) {
  if (synthIdentity.empty() || song.empty()) return "";
  std::string identity = synthIdentity;
  identity.append("song ").append(std::to_string(song.size())).append("\n");
  identity.append(song.begin(), song.end());
  return identity;
}

bool WriteCachedSong(const SongSource& song, const std::string& folder,
                     const std::atomic<bool>& stop, const RenderingDone& done) {
  const std::string& identity = song.Identity;
  const uint64_t pass = song.PassFrames;
  // The second pass's frame x sounds as the first's x - lag.
  const uint64_t lag = song.SecondPassFrom - pass;
  const uint64_t seam = std::min(SeamFrames, pass);
  if (folder.empty() || identity.empty() || pass == 0 || pass > MaxFrames - SeamFrames ||
      song.SecondPassFrom < pass || seam <= lag) {
    return false;
  }

  PendingFile file(folder, CachedSongName(identity));
  if (!file.Usable()) return false;
  const int fd = file.Descriptor();
  const uint64_t dataOffset = FixedHeaderBytes + identity.size();
  std::vector<int16_t> chunk(2 * ChunkFrames);
  uint64_t written = 0;
  const auto renderChunk = [&](int frames) {
    song.Render(chunk.data(), frames);
    const bool put = WriteExactly(fd, chunk.data(), static_cast<size_t>(frames) * MixerFrameBytes,
                                  dataOffset + written * MixerFrameBytes);
    written += static_cast<uint64_t>(frames);
    return put;
  };
  // The first pass, its first event at frame 0.
  while (written < pass) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const int frames = static_cast<int>(std::min<uint64_t>(ChunkFrames, pass - written));
    if (!renderChunk(frames)) return false;
  }
  // The second pass so far, its last frames blended into the first's, ending on the
  // frame just before the one the playback goes on at.
  while (written < pass + seam) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const int frames = static_cast<int>(std::min<uint64_t>(ChunkFrames, pass + seam - written));
    if (!renderChunk(frames)) return false;
  }
  const uint64_t blend = std::min(BlendFrames, seam - lag);
  std::vector<int16_t> second(2 * blend);
  std::vector<int16_t> first(2 * blend);
  const uint64_t secondAt = dataOffset + (pass + seam - blend) * MixerFrameBytes;
  if (!ReadExactly(fd, second.data(), blend * MixerFrameBytes, secondAt) ||
      !ReadExactly(fd, first.data(), blend * MixerFrameBytes,
                   dataOffset + (seam - lag - blend) * MixerFrameBytes)) {
    return false;
  }
  for (size_t i = 0; i < second.size(); ++i) {
    const double into = static_cast<double>(i / 2 + 1) / static_cast<double>(blend);
    second[i] = static_cast<int16_t>(std::lround(second[i] + into * (first[i] - second[i])));
  }
  if (!WriteExactly(fd, second.data(), blend * MixerFrameBytes, secondAt)) return false;
  const uint64_t frames = pass + seam;
  const auto header = HeaderOf(identity, frames, seam - lag);
  if (::ftruncate(fd, static_cast<off_t>(dataOffset + frames * MixerFrameBytes)) != 0 ||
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
