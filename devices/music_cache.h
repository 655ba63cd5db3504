// Songs rendered once and kept on disk, so that a song the synthesiser has played
// for this SoundFont never has to be synthesised again: the audio thread only reads
// its samples. A file holds one song's first pass and the start of its second (the
// last notes of the first ringing into it) until they have died away; there the
// second pass blends into the first, and the playback goes on at the matching frame
// of the first pass, so the loop is the same however often it comes round.
//
// A file holds the identity of what made it (the song's bytes, the SoundFont file,
// the synthesiser's settings and version) and is named after it; a file that does
// not match in every respect, or is damaged in any way, is not used.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The folder for the game's rendered songs: $XDG_CACHE_HOME/nelup, else
// $HOME/.cache/nelup; empty when neither is an absolute path.
std::string MusicCacheFolder();

// The file name a rendering of this identity has in its folder.
std::string CachedSongName(const std::string& identity);

// Removes from the folder the renderings not named in keep (those of another
// SoundFont, another version or songs changed since), and the files an unfinished
// rendering left an hour or more ago; nothing else of what the folder holds.
void ForgetOtherRenderings(const std::string& folder, const std::vector<std::string>& keep);

// An open, checked rendering: 16-bit stereo frames [0, Frames), after which the
// playback goes on at LoopTo.
class CachedSong {
 public:
  ~CachedSong();
  CachedSong(const CachedSong&) = delete;
  CachedSong& operator=(const CachedSong&) = delete;

  // Reads frames from position on, going on at LoopTo after the last one, and
  // advances position. Fewer frames only when the file can no longer be read.
  int Read(uint64_t& position, int16_t* stereo, int frames) const;

  uint64_t Frames() const { return FrameCount; }
  uint64_t LoopTo() const { return LoopFrame; }

 private:
  CachedSong(int file, uint64_t dataOffset, uint64_t frames, uint64_t loopTo)
      : File(file), DataOffset(dataOffset), FrameCount(frames), LoopFrame(loopTo) {}
  friend std::shared_ptr<const CachedSong> CheckedRendering(int, const std::string&);
  int File;
  uint64_t DataOffset;
  uint64_t FrameCount;
  uint64_t LoopFrame;
};

// The rendering of the given identity in the folder, if there is a whole and
// matching one; null otherwise.
std::shared_ptr<const CachedSong> OpenCachedSong(const std::string& folder,
                                                 const std::string& identity);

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

// Writes the song's rendering into the folder (made if missing) under its identity
// there. False, leaving nothing behind, when it is too long or too short to keep,
// the file cannot be written, or stop is set meanwhile. The whole rendering is
// handed to done, if given, just before it takes its name in the folder.
using RenderingDone =
    std::function<void(const std::string& identity, std::shared_ptr<const CachedSong>)>;
bool WriteCachedSong(const SongSource& song, const std::string& folder,
                     const std::atomic<bool>& stop, const RenderingDone& done = nullptr);
