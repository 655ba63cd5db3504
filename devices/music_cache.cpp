// The music cache's files: their names, their checked opening and reading, the
// clearing of what this game no longer plays, and the writing of a rendering up to
// the frame where its second pass has come to sound as the first.
#include "devices/music_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "devices/fnv1a.h"
#include "devices/little_endian.h"
#include "devices/mixer_format.h"
#include "devices/sound_file.h"

namespace {

// The file: this magic, the format's version, the identity's length, the frames
// kept, the frame the loop goes on at and the header's checksum (each
// little-endian), the identity, the frames (16-bit stereo in the machine's own
// order), then one checksum for each block of the frames. The header's checksum
// covers the fields before it, the identity and the blocks' checksums. Every
// checksum is FNV-1a over the bytes as they lie in the file.
constexpr std::string_view Magic = "NELUPMUS";
constexpr uint32_t FormatVersion = 2;
constexpr size_t FixedHeaderBytes = 8 + 4 + 4 + 8 + 8 + 8;
constexpr size_t SummedHeaderBytes = FixedHeaderBytes - 8;
constexpr size_t SumBytes = 8;
// Our first format: frames unchecked, a header of 32 bytes, named without a prefix.
constexpr uint32_t FirstFormatVersion = 1;

// A rendering's name: this prefix, the identity's hash in 16 hex digits, then the
// extension; one under a temporary name has a dot and six more letters or digits.
constexpr std::string_view Prefix = "nelup-";
constexpr size_t HashDigits = 16;
constexpr std::string_view Extension = ".pcm";
constexpr size_t TemporaryLetters = 6;

// Room to spare over our longest song (some 86 s kept) and its identity (its bytes).
constexpr uint64_t MaxFrames = uint64_t{MixerSampleRate} * 60 * 10;
constexpr size_t MaxIdentityBytes = MaxSongBytes + 4096;
constexpr uint64_t MaxBlocks = (MaxFrames + RenderingBlockFrames - 1) / RenderingBlockFrames;
constexpr uint64_t MaxRenderingBytes =
    FixedHeaderBytes + MaxIdentityBytes + MaxFrames * MixerFrameBytes + MaxBlocks * SumBytes;

constexpr int ChunkFrames = 1024;
// Some 8 s into the second pass the first one's last notes and their reverb have
// died away, and the second pass sounds as the first but for the sway of the
// reverb's and the chorus's delays, which never come round to where they were in
// the first. There the second pass blends into the first over an eighth of a
// second, and the playback goes on in the first.
constexpr uint64_t SeamFrames = uint64_t{MixerSampleRate} * 8;
constexpr uint64_t BlendFrames = 4096;

uint64_t BlocksOf(uint64_t frames) {
  return (frames + RenderingBlockFrames - 1) / RenderingBlockFrames;
}

uint64_t SumOf(const void* bytes, size_t count) {
  Fnv1a hash;
  hash.Add(std::string_view(static_cast<const char*>(bytes), count));
  return hash.Value();
}

std::vector<uint8_t> TableOf(const std::vector<uint64_t>& sums) {
  std::vector<uint8_t> table;
  table.reserve(sums.size() * SumBytes);
  for (const uint64_t sum : sums) AppendLe(table, sum);
  return table;
}

// The header's checksum: over its first fields, the identity and the blocks' table.
uint64_t HeaderSum(const uint8_t* fields, std::string_view identity,
                   const std::vector<uint8_t>& table) {
  Fnv1a hash;
  hash.Add(std::string_view(reinterpret_cast<const char*>(fields), SummedHeaderBytes));
  hash.Add(identity);
  hash.Add(std::string_view(reinterpret_cast<const char*>(table.data()), table.size()));
  return hash.Value();
}

std::vector<uint8_t> HeaderOf(const std::string& identity, uint64_t frames, uint64_t loopTo,
                              const std::vector<uint8_t>& table) {
  std::vector<uint8_t> header(Magic.begin(), Magic.end());
  AppendLe(header, FormatVersion);
  AppendLe(header, static_cast<uint32_t>(identity.size()));
  AppendLe(header, frames);
  AppendLe(header, loopTo);
  AppendLe(header, HeaderSum(header.data(), identity, table));
  header.insert(header.end(), identity.begin(), identity.end());
  return header;
}

// The checksums of the blocks of frames written one after the other.
class BlockSums {
 public:
  void Add(const int16_t* stereo, uint64_t frames) {
    const auto* bytes = reinterpret_cast<const char*>(stereo);
    while (frames > 0) {
      const uint64_t count = std::min(frames, RenderingBlockFrames - InBlock);
      Current.Add(std::string_view(bytes, count * MixerFrameBytes));
      bytes += count * MixerFrameBytes;
      frames -= count;
      InBlock += count;
      if (InBlock == RenderingBlockFrames) {
        Whole.push_back(Current.Value());
        Current = {};
        InBlock = 0;
      }
    }
  }
  // The checksums of the blocks wholly written.
  const std::vector<uint64_t>& Blocks() const { return Whole; }

 private:
  std::vector<uint64_t> Whole;
  Fnv1a Current;
  uint64_t InBlock = 0;
};

bool IsHex(std::string_view text) {
  return text.size() == HashDigits && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool IsTemporarySuffix(std::string_view text) {
  return text.size() == 1 + TemporaryLetters && text[0] == '.' &&
         std::all_of(text.begin() + 1, text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// What a name in the folder is, by its name alone: a rendering or what an
// unfinished one left, of this format or of our first; or none of ours.
struct NameKind {
  bool Ours = false;
  bool Leftover = false;
  bool FirstFormat = false;
};

NameKind KindOf(std::string_view name) {
  NameKind kind;
  kind.FirstFormat = !name.starts_with(Prefix);
  if (!kind.FirstFormat) name.remove_prefix(Prefix.size());
  if (name.size() < HashDigits + Extension.size() || !IsHex(name.substr(0, HashDigits)) ||
      name.substr(HashDigits, Extension.size()) != Extension) {
    return {};
  }
  const std::string_view rest = name.substr(HashDigits + Extension.size());
  kind.Leftover = !rest.empty();
  kind.Ours = rest.empty() || IsTemporarySuffix(rest);
  return kind;
}

// Whether the open file begins as ours does: the magic, and for a file of our
// first format's name, that format's version.
bool BeginsAsOurs(int fd, bool firstFormat) {
  uint8_t start[12];
  if (!ReadExactly(fd, start, sizeof start, 0)) return false;
  if (std::string_view(reinterpret_cast<const char*>(start), Magic.size()) != Magic) return false;
  return !firstFormat || ReadLe<uint32_t>(start + 8) == FirstFormatVersion;
}

int64_t SecondsOf(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec);
}

int64_t NowSeconds() {
  return static_cast<int64_t>(std::time(nullptr));
}

template <typename Duration>
int64_t SecondsIn(Duration duration) {
  return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

// Marks the rendering used now, unless that was done within the last day: the
// clearing of other versions' renderings goes by it.
void MarkUsed(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 ||
      NowSeconds() - SecondsOf(info.st_mtim) < SecondsIn(RenderingUsedMarkEvery)) {
    return;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  ::futimens(fd, times);
}

std::string RandomLetters() {
  constexpr std::string_view Letters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  uint8_t bytes[TemporaryLetters] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the kernel's randomness, the clock's will do for a name.
    const auto now =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(now >> (8 * i));
  }
  std::string letters;
  for (const uint8_t b : bytes) letters += Letters[b % Letters.size()];
  return letters;
}

// A rendering being written, out of sight until it is committed: a file without a
// name (O_TMPFILE) where the folder's file system makes one and it can be named
// later through /proc, else one under a temporary name beside the final one, which
// what is left of it after a crash shows as ours (its header comes first). Closed,
// and its temporary name removed, unless it was committed.
class NewRendering {
 public:
  NewRendering(const CacheFolder& folder, std::string name)
      : Folder(folder), Name(std::move(name)) {
    const int dir = Folder.Descriptor();
    if (::access("/proc/self/fd", X_OK) == 0) {
      File = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    }
    for (int attempt = 0; File < 0 && attempt < 100; ++attempt) {
      Temporary = Name + "." + RandomLetters();
      File = ::openat(dir, Temporary.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW,
                      0666);
      if (File < 0 && errno != EEXIST) break;
    }
    if (File < 0) Temporary.clear();
  }
  ~NewRendering() {
    if (File >= 0) ::close(File);
    if (!Temporary.empty()) ::unlinkat(Folder.Descriptor(), Temporary.c_str(), 0);
  }
  NewRendering(const NewRendering&) = delete;
  NewRendering& operator=(const NewRendering&) = delete;

  bool Usable() const { return File >= 0; }
  int Descriptor() const { return File; }

  // Puts the whole file on the disk, then names it, in the place of a stale
  // rendering of ours but of nothing else; true when a whole rendering of the
  // identity has the name now (another game's, the same, may have come first).
  bool Commit(const std::string& identity) {
    if (::fsync(File) != 0) return false;
    const int dir = Folder.Descriptor();
    if (!LinkAs(Name)) {
      const int error = errno;
      const RenderingPlace place = LookAtRendering(Folder, identity);
      if (place == RenderingPlace::Whole) return true;
      // A file system without links still renames: into a free place only, unless
      // the place holds a stale rendering of ours in a folder of our own.
      const bool replace = (place == RenderingPlace::Stale && Folder.Owned()) ||
                           (place == RenderingPlace::Missing && error != EEXIST);
      if (!replace || (Temporary.empty() && !LinkAsTemporary())) return false;
      if (::renameat(dir, Temporary.c_str(), dir, Name.c_str()) != 0) return false;
      Temporary.clear();
    }
    ::fsync(dir);
    return true;
  }

 private:
  bool LinkAs(const std::string& name) {
    const int dir = Folder.Descriptor();
    if (!Temporary.empty()) return ::linkat(dir, Temporary.c_str(), dir, name.c_str(), 0) == 0;
    if (::linkat(File, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    const std::string self = "/proc/self/fd/" + std::to_string(File);
    return ::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  bool LinkAsTemporary() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = Name + "." + RandomLetters();
      if (LinkAs(name)) {
        Temporary = name;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  const CacheFolder& Folder;
  const std::string Name;
  std::string Temporary;  // empty while the file has no name
  int File = -1;
};

}  // namespace

std::string MusicCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/nelup";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/nelup";
  return "";
}

CacheFolder::CacheFolder(const std::string& path, bool make) {
  if (path.empty()) return;
  if (make) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
  }
  constexpr int Flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  Fd = ::open(path.c_str(), Flags | O_NOFOLLOW);
  IsOwned = Fd >= 0;
  if (Fd < 0) Fd = ::open(path.c_str(), Flags);
}

CacheFolder::~CacheFolder() {
  if (Fd >= 0) ::close(Fd);
}

std::string CachedSongName(const std::string& identity) {
  // The name only finds the file: the identity inside it decides.
  Fnv1a hash;
  hash.Add(identity);
  char digits[HashDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash.Value()));
  return std::string(Prefix).append(digits).append(Extension);
}

CachedSong::CachedSong(int file, std::string name, uint64_t dataOffset, uint64_t frames,
                       uint64_t loopTo, std::vector<uint64_t> sums)
    : File(file),
      Name(std::move(name)),
      DataOffset(dataOffset),
      FrameCount(frames),
      LoopFrame(loopTo),
      BlockSums(std::move(sums)) {}

CachedSong::~CachedSong() {
  if (File >= 0) ::close(File);
}

int CachedSong::ReadBlock(uint64_t block, int16_t* stereo) const {
  const uint64_t first = block * RenderingBlockFrames;
  if (first >= FrameCount) return 0;
  const uint64_t frames = std::min(RenderingBlockFrames, FrameCount - first);
  const size_t bytes = static_cast<size_t>(frames) * MixerFrameBytes;
  if (!ReadExactly(File, stereo, bytes, DataOffset + first * MixerFrameBytes) ||
      SumOf(stereo, bytes) != BlockSums[block]) {
    return 0;
  }
  return static_cast<int>(frames);
}

int CachedSong::Read(uint64_t& position, int16_t* stereo, int frames) const {
  std::vector<int16_t> block(2 * RenderingBlockFrames);
  int done = 0;
  while (done < frames) {
    if (position >= FrameCount) position = LoopFrame;
    const uint64_t number = position / RenderingBlockFrames;
    const int got = ReadBlock(number, block.data());
    if (got == 0) break;
    const uint64_t from = position - number * RenderingBlockFrames;
    const int count = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(frames - done),
                                                          static_cast<uint64_t>(got) - from));
    std::copy_n(block.data() + 2 * from, 2 * count, stereo + 2 * done);
    done += count;
    position += static_cast<uint64_t>(count);
  }
  return done;
}

// The rendering in the open file fd, which it takes over, if the file is a whole
// one of this identity: its header, identity and checksums' table as written. It
// is marked used.
std::shared_ptr<const CachedSong> CheckedRendering(int fd, const std::string& identity) {
  uint8_t fixed[FixedHeaderBytes];
  struct stat info {};
  const bool read = ::fstat(fd, &info) == 0 && ReadExactly(fd, fixed, sizeof fixed, 0);
  const uint64_t frames = read ? ReadLe<uint64_t>(fixed + 16) : 0;
  const uint64_t loopTo = read ? ReadLe<uint64_t>(fixed + 24) : 0;
  const uint64_t dataOffset = FixedHeaderBytes + identity.size();
  const uint64_t tableOffset = dataOffset + frames * MixerFrameBytes;
  const uint64_t blocks = BlocksOf(frames);
  bool whole = read && std::string_view(reinterpret_cast<const char*>(fixed), 8) == Magic &&
               ReadLe<uint32_t>(fixed + 8) == FormatVersion &&
               ReadLe<uint32_t>(fixed + 12) == identity.size() && frames > 0 &&
               frames <= MaxFrames && loopTo < frames &&
               static_cast<uint64_t>(info.st_size) == tableOffset + blocks * SumBytes;
  std::string stored;
  std::vector<uint8_t> table;
  if (whole) {
    stored.resize(identity.size());
    table.resize(static_cast<size_t>(blocks * SumBytes));
    whole = ReadExactly(fd, stored.data(), stored.size(), FixedHeaderBytes) && stored == identity &&
            ReadExactly(fd, table.data(), table.size(), tableOffset) &&
            HeaderSum(fixed, stored, table) == ReadLe<uint64_t>(fixed + SummedHeaderBytes);
  }
  if (!whole) {
    ::close(fd);
    return nullptr;
  }
  std::vector<uint64_t> sums(static_cast<size_t>(blocks));
  for (size_t i = 0; i < sums.size(); ++i) sums[i] = ReadLe<uint64_t>(table.data() + i * SumBytes);
  MarkUsed(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
  return std::shared_ptr<const CachedSong>(
      new CachedSong(fd, CachedSongName(identity), dataOffset, frames, loopTo, std::move(sums)));
}

std::shared_ptr<const CachedSong> OpenCachedSong(const CacheFolder& folder,
                                                 const std::string& identity) {
  if (!folder.Usable() || identity.empty() || identity.size() > MaxIdentityBytes) return nullptr;
  const int fd =
      OpenRegularFileAt(folder.Descriptor(), CachedSongName(identity), MaxRenderingBytes);
  if (fd < 0) return nullptr;
  return CheckedRendering(fd, identity);
}

std::shared_ptr<const CachedSong> OpenCachedSong(const std::string& folder,
                                                 const std::string& identity) {
  return OpenCachedSong(CacheFolder(folder, false), identity);
}

RenderingPlace LookAtRendering(const CacheFolder& folder, const std::string& identity) {
  if (!folder.Usable()) return RenderingPlace::Foreign;
  const std::string name = CachedSongName(identity);
  struct stat info {};
  if (::fstatat(folder.Descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? RenderingPlace::Missing : RenderingPlace::Foreign;
  }
  if (!S_ISREG(info.st_mode)) return RenderingPlace::Foreign;
  if (OpenCachedSong(folder, identity) != nullptr) return RenderingPlace::Whole;
  const int fd = OpenRegularFileAt(folder.Descriptor(), name, SIZE_MAX);
  const bool ours = fd >= 0 && BeginsAsOurs(fd, false);
  if (fd >= 0) ::close(fd);
  return ours ? RenderingPlace::Stale : RenderingPlace::Foreign;
}

bool DiscardRendering(const CacheFolder& folder, const CachedSong& rendering) {
  struct stat open {
  }, named{};
  if (!folder.Owned() || ::fstat(rendering.File, &open) != 0 ||
      ::fstatat(folder.Descriptor(), rendering.Name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      open.st_dev != named.st_dev || open.st_ino != named.st_ino) {
    return false;
  }
  return ::unlinkat(folder.Descriptor(), rendering.Name.c_str(), 0) == 0;
}

void ForgetOtherRenderings(const CacheFolder& folder, const std::vector<std::string>& keep) {
  if (!folder.Owned()) return;
  const int dir = folder.Descriptor();
  // A listing of its own, so that no other reader of the folder moves with it.
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (entries == nullptr) {
    if (listing >= 0) ::close(listing);
    return;
  }
  struct Found {
    std::string Name;
    int64_t Used;
    uint64_t Bytes;
  };
  std::vector<Found> others;
  uint64_t total = 0;
  const int64_t now = NowSeconds();
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    const NameKind kind = KindOf(name);
    struct stat info {};
    if (!kind.Ours || ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    const int fd = OpenRegularFileAt(dir, name, SIZE_MAX);
    const bool ours = fd >= 0 && BeginsAsOurs(fd, kind.FirstFormat);
    if (fd >= 0) ::close(fd);
    if (!ours) continue;
    const int64_t age = now - SecondsOf(info.st_mtim);
    const auto bytes = static_cast<uint64_t>(info.st_size);
    const bool kept = std::find(keep.begin(), keep.end(), name) != keep.end();
    if ((kind.Leftover && age >= SecondsIn(LeftoversAfter)) ||
        (!kind.Leftover && !kept && age >= SecondsIn(RenderingsUnusedFor))) {
      if (::unlinkat(dir, name.c_str(), 0) == 0) continue;
    }
    total += bytes;
    if (!kind.Leftover && !kept) others.push_back({name, SecondsOf(info.st_mtim), bytes});
  }
  ::closedir(entries);
  // Past the cap, the others go, the least recently used first.
  std::sort(others.begin(), others.end(),
            [](const Found& a, const Found& b) { return a.Used < b.Used; });
  for (const Found& other : others) {
    if (total <= RenderingsSizeCap) break;
    if (::unlinkat(dir, other.Name.c_str(), 0) == 0) total -= other.Bytes;
  }
}

std::string SongIdentityOf(const std::string& synthIdentity, const std::vector<uint8_t>& song) {
  if (synthIdentity.empty() || song.empty()) return "";
  std::string identity = synthIdentity;
  identity.append("song ").append(std::to_string(song.size())).append("\n");
  identity.append(song.begin(), song.end());
  return identity;
}

bool WriteCachedSong(const SongSource& song, const CacheFolder& folder,
                     const std::atomic<bool>& stop, const RenderingDone& done) {
  const std::string& identity = song.Identity;
  const uint64_t pass = song.PassFrames;
  // The second pass's frame x sounds as the first's x - lag.
  const uint64_t lag = song.SecondPassFrom - pass;
  const uint64_t seam = std::min(SeamFrames, pass);
  if (!folder.Usable() || identity.empty() || identity.size() > MaxIdentityBytes || pass == 0 ||
      pass > MaxFrames - SeamFrames || song.SecondPassFrom < pass || seam <= lag) {
    return false;
  }

  NewRendering file(folder, CachedSongName(identity));
  if (!file.Usable()) return false;
  const int fd = file.Descriptor();
  // The header first, for what a crash may leave under a temporary name to show
  // as ours; it is written again once the rendering is whole.
  const auto unfinished = HeaderOf(identity, 0, 0, {});
  if (!WriteExactly(fd, unfinished.data(), unfinished.size(), 0)) return false;
  const uint64_t dataOffset = FixedHeaderBytes + identity.size();
  std::vector<int16_t> chunk(2 * ChunkFrames);
  BlockSums sums;
  uint64_t written = 0;
  const auto renderChunk = [&](int frames) {
    song.Render(chunk.data(), frames);
    const bool put = WriteExactly(fd, chunk.data(), static_cast<size_t>(frames) * MixerFrameBytes,
                                  dataOffset + written * MixerFrameBytes);
    sums.Add(chunk.data(), static_cast<uint64_t>(frames));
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
  // The blocks wholly before the blend stand as summed; from the one the blend
  // begins in to the last, cut at the seam, they are summed again from the file.
  std::vector<uint64_t> blockSums = sums.Blocks();
  const uint64_t summedAgainFrom = (frames - blend) / RenderingBlockFrames;
  blockSums.resize(static_cast<size_t>(summedAgainFrom));
  std::vector<int16_t> block(2 * RenderingBlockFrames);
  for (uint64_t at = summedAgainFrom * RenderingBlockFrames; at < frames;
       at += RenderingBlockFrames) {
    const uint64_t count = std::min(RenderingBlockFrames, frames - at);
    if (!ReadExactly(fd, block.data(), count * MixerFrameBytes,
                     dataOffset + at * MixerFrameBytes)) {
      return false;
    }
    blockSums.push_back(SumOf(block.data(), count * MixerFrameBytes));
  }
  const auto table = TableOf(blockSums);
  const auto header = HeaderOf(identity, frames, seam - lag, table);
  const uint64_t tableOffset = dataOffset + frames * MixerFrameBytes;
  if (::ftruncate(fd, static_cast<off_t>(tableOffset + table.size())) != 0 ||
      !WriteExactly(fd, table.data(), table.size(), tableOffset) ||
      !WriteExactly(fd, header.data(), header.size(), 0)) {
    return false;
  }
  if (done) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) {
      if (auto rendering = CheckedRendering(copy, identity)) done(identity, std::move(rendering));
    }
  }
  return file.Commit(identity);
}
