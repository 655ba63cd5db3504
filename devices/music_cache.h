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

struct MidiService;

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

// Renders the song at path on the given synthesiser, which has played nothing yet,
// into the folder (made if missing) under the song's identity there. False, leaving
// nothing behind, when the song does not open or is too long or too short to keep,
// the file cannot be written, or stop is set meanwhile. The whole rendering
// is handed to done, if given, just before it takes its name in the folder.
using RenderingDone =
    std::function<void(const std::string& identity, std::shared_ptr<const CachedSong>)>;
bool RenderCachedSong(MidiService& synthesiser, const std::string& path, const std::string& folder,
                      const std::atomic<bool>& stop, const RenderingDone& done = nullptr);
