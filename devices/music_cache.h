// Songs rendered once and kept on disk, so that a song the synthesiser has played
// for this SoundFont never has to be synthesised again: the audio thread only reads
// its samples. A file holds one song's first pass and the start of its second (the
// last notes of the first ringing into it) until they have died away; there the
// second pass blends into the first, and the playback goes on at the matching frame
// of the first pass, so the loop is the same however often it comes round.
//
// A file holds the identity of what made it (the song's bytes, the SoundFont file,
// the synthesiser's settings and version) and is named after it; a file that does
// not match in every respect is not used. Its frames carry a checksum for each
// block of RenderingBlockFrames, checked as each block is read: a damaged block is
// never played. Nothing half-written is ever seen under a rendering's name.
//
// The folder holds only what is clearly ours: files named nelup-<16 hex digits>.pcm
// that begin with our magic (and the renderings of our first format, named
// <16 hex digits>.pcm, with that magic and version 1). Nothing else in it is
// touched, and nothing at all is removed through a folder that is a link.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The folder for the game's rendered songs: $XDG_CACHE_HOME/nelup, else
// $HOME/.cache/nelup; empty when neither is an absolute path.
std::string MusicCacheFolder();

// A rendering's frames are checked in blocks of this many (64 kB).
inline constexpr uint64_t RenderingBlockFrames = 4096;

// Renderings of songs other than the game's own (another SoundFont's, another
// installed version's, songs changed since) are kept until they have gone unused for
// this long (a rendering is marked used at most once a day, when it is opened), or
// until the folder's renderings pass the size cap, the least recently used going
// first. What an unfinished rendering left goes after an hour.
inline constexpr std::chrono::hours RenderingsUnusedFor{24 * 28};
inline constexpr std::chrono::hours RenderingUsedMarkEvery{24};
inline constexpr uint64_t RenderingsSizeCap = uint64_t{256} << 20;
inline constexpr std::chrono::hours LeftoversAfter{1};

// The cache folder, opened once (made first if it is missing and make is set);
// every file in it is reached through this handle, never by a path that might lead
// elsewhere meanwhile. Not usable for an empty path.
class CacheFolder {
 public:
  explicit CacheFolder(const std::string& path, bool make = true);
  ~CacheFolder();
  CacheFolder(const CacheFolder&) = delete;
  CacheFolder& operator=(const CacheFolder&) = delete;

  bool Usable() const { return Fd >= 0; }
  // Whether it is a folder in its own right, not a link to one: only then is anything
  // in it removed or replaced; through a link renderings are only added.
  bool Owned() const { return IsOwned; }
  int Descriptor() const { return Fd; }

 private:
  int Fd = -1;
  bool IsOwned = false;
};

// The file name a rendering of this identity has in its folder.
std::string CachedSongName(const std::string& identity);

// What lies at a rendering's name: nothing; a whole rendering of the identity; a
// rendering of ours that is not (another format, damaged, cut short: replaced when
// the song is rendered); or something not ours (a folder, a link, a file that does
// not begin with our magic), which is left alone and the song not rendered there.
enum class RenderingPlace { Missing, Whole, Stale, Foreign };
RenderingPlace LookAtRendering(const CacheFolder& folder, const std::string& identity);

// Removes from the folder what is ours and no longer wanted (the header above says
// which), never a rendering named in keep. Nothing when the folder is a link.
void ForgetOtherRenderings(const CacheFolder& folder, const std::vector<std::string>& keep);

// An open rendering, its header and its checksums checked: 16-bit stereo frames
// [0, Frames), after which the playback goes on at LoopTo.
class CachedSong {
 public:
  ~CachedSong();
  CachedSong(const CachedSong&) = delete;
  CachedSong& operator=(const CachedSong&) = delete;

  uint64_t Frames() const { return FrameCount; }
  uint64_t LoopTo() const { return LoopFrame; }
  // The frames of block `block` (RenderingBlockFrames of them, fewer in the last),
  // read and checked against its checksum into stereo; 0 when it cannot be read
  // whole or is not what was written.
  int ReadBlock(uint64_t block, int16_t* stereo) const;
  // Reads frames from position on, going on at LoopTo after the last one, and
  // advances position; fewer frames only at a block that ReadBlock refuses.
  int Read(uint64_t& position, int16_t* stereo, int frames) const;

 private:
  CachedSong(int file, std::string name, uint64_t dataOffset, uint64_t frames, uint64_t loopTo,
             std::vector<uint64_t> sums);
  friend std::shared_ptr<const CachedSong> CheckedRendering(int, const std::string&);
  friend bool DiscardRendering(const CacheFolder&, const CachedSong&);
  int File;
  std::string Name;  // in its folder
  uint64_t DataOffset;
  uint64_t FrameCount;
  uint64_t LoopFrame;
  std::vector<uint64_t> BlockSums;
};

// The rendering of the given identity in the folder, if there is a whole and
// matching one (marked used); null otherwise.
std::shared_ptr<const CachedSong> OpenCachedSong(const CacheFolder& folder,
                                                 const std::string& identity);
std::shared_ptr<const CachedSong> OpenCachedSong(const std::string& folder,
                                                 const std::string& identity);

// Removes a rendering found damaged from its folder, if that file is still there
// under its name and the folder is no link; true when it is gone.
bool DiscardRendering(const CacheFolder& folder, const CachedSong& rendering);

// What a rendering of the song is made from: the synthesiser's identity (settings,
// version and SoundFont file), then the song's bytes; empty without either.
std::string SongIdentityOf(const std::string& synthIdentity, const std::vector<uint8_t>& song);

// A song as WriteCachedSong pulls it: its identity, the frames of one pass (to its
// last event), the frame its second pass begins at (at or after the first's end:
// the synthesiser starts a pass at one of its blocks), and Render, which gives the
// next frames as 16-bit stereo, from the first pass's first frame on, as they loop.
struct SongSource {
  std::string Identity;
  uint64_t PassFrames = 0;
  uint64_t SecondPassFrom = 0;
  std::function<void(int16_t* stereo, int frames)> Render;
};

// Writes the song's rendering into the folder under its identity there, out of
// sight until it is whole and on the disk (a file without a name, else one under a
// temporary name), then named, taking the place of a stale rendering of ours but of
// nothing else; created with the mode the umask leaves of 0666. False, leaving
// nothing behind, when it is too long or too short to keep, the file cannot be
// written or named, or stop is set meanwhile. The whole rendering is
// handed to done, if given, just before it takes its name in the folder.
using RenderingDone =
    std::function<void(const std::string& identity, std::shared_ptr<const CachedSong>)>;
bool WriteCachedSong(const SongSource& song, const CacheFolder& folder,
                     const std::atomic<bool>& stop, const RenderingDone& done = nullptr);
