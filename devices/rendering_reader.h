// The read-ahead of the renderings: a thread of its own (nelup-read) opens the
// rendering of the song that is open, then reads it ahead, block by block and each
// block checked against its checksum, into a ring of about a second's frames, from
// which the audio thread takes them without ever waiting on the file. A read that
// stalls (a network home folder, a disk spinning up) only lets the ring run dry.
//
// Its lock is held for bookkeeping and copies only, never across a read; it is
// taken under the song slot's, never the other way round.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "devices/music_cache.h"

class RenderingReader {
 public:
  // What the reader tells: the rendering looked up is whole and read ahead from its
  // start; there is none; or the one read ahead proved damaged (it has been removed
  // from the folder, and the stream ends before the damaged block). Called on the
  // reader's thread, under none of its locks.
  enum class Finding { Found, Missing, Damaged };
  using Report = std::function<void(const std::string& identity, Finding finding)>;

  // The ring holds this many frames (about a second at the mixer's rate).
  static constexpr uint64_t RingFrames = 8 * RenderingBlockFrames;

  RenderingReader(std::shared_ptr<const CacheFolder> folder, Report report);
  // Leaves at once: see Leave.
  ~RenderingReader();
  RenderingReader(const RenderingReader&) = delete;
  RenderingReader& operator=(const RenderingReader&) = delete;

  // Asks the thread to stop and waits for it until the deadline; one in a file (a
  // read that may stall) is not waited for, and is left to end by itself.
  void Leave(std::chrono::steady_clock::time_point deadline);

  // Looks up the rendering of the identity (none for an empty one), then reads it
  // ahead from its first frame; what was read ahead before is dropped.
  void LookUp(const std::string& identity);
  // A rendering of the identity, just made: taken, and read ahead from its start, if
  // it is the identity looked up and none was found; true then.
  bool Adopt(const std::string& identity, std::shared_ptr<const CachedSong> rendering);
  // Whether a rendering of the identity is there to read.
  bool Has(const std::string& identity) const;

  // The stream, for whoever plays it (under the slot's lock); none of these waits on
  // the file. The frames come in the order they play, round the loop.
  //
  // Reads ahead from the frame on; what is read ahead already is kept if that frame
  // comes in it before the loop goes round.
  void PlayFrom(uint64_t frame);
  // The frames read ahead and not yet taken, and whether no more will come (a block
  // that did not read or check, or no rendering at all).
  struct Supply {
    uint64_t Frames = 0;
    bool Ended = true;
  };
  Supply Peek() const;
  // Takes up to frames frames; how many it took.
  int Take(int16_t* stereo, int frames);
  // For a hand-over from the synthesiser, once PlayFrom has been asked for a frame at
  // or before `from`: lets go of the frames before `from`, and tells whether frames
  // [from, from + frames) are read ahead yet and whether they are these (taken then).
  enum class Match { NotYet, Same, Different };
  Match TakeIfSame(uint64_t from, const int16_t* stereo, int frames);
  // Whether TakeIfSame(from, ..., frames) would answer at once (Same or Different).
  bool Holds(uint64_t from, int frames);

 private:
  struct State;
  static void Run(const std::shared_ptr<State>& state);
  std::shared_ptr<State> Shared;
  std::thread Thread;
};
