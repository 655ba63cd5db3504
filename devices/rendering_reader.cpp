// The reading thread and its ring: whatever a read costs, only this thread waits.
#include "devices/rendering_reader.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "devices/background_threads.h"

struct RenderingReader::State {
  std::shared_ptr<const CacheFolder> Folder;
  Report Tell;

  mutable std::mutex Lock;
  std::condition_variable Wake;      // the thread: there may be something to do
  std::condition_variable Finished;  // its end
  bool Stop = false;
  bool Done = false;
  bool InFile = false;  // the thread is reading, opening, removing or closing a file

  // The identity looked up, the lookups asked for so far, whether the last is still
  // to be made, and whether the rendering found is to be told of once the ring is full.
  std::string Identity;
  uint64_t Lookups = 0;
  bool LookupPending = false;
  bool TellWhenFull = false;
  // The rendering read; those let go of, to be closed by the thread itself.
  std::shared_ptr<const CachedSong> Rendering;
  std::vector<std::shared_ptr<const CachedSong>> Spent;

  // The stream: its generation (each PlayFrom that starts it anew makes one), the
  // rendering's length and loop, the frame read next and whether the stream has
  // ended; the ring, with the frames put into it and taken from it in this
  // generation, and the rendering's frame that is taken next.
  uint64_t Generation = 0;
  uint64_t Frames = 0;
  uint64_t LoopTo = 0;
  uint64_t NextRead = 0;
  bool Ended = true;
  std::vector<int16_t> Ring = std::vector<int16_t>(2 * RingFrames);
  uint64_t Put = 0;
  uint64_t Taken = 0;
  uint64_t Head = 0;

  uint64_t Room() const { return RingFrames - (Put - Taken); }

  // The stream anew, from the frame on, of the rendering there is (if any).
  void StreamFrom(uint64_t frame) {
    ++Generation;
    Put = Taken = 0;
    Head = NextRead = frame;
    Frames = Rendering != nullptr ? Rendering->Frames() : 0;
    LoopTo = Rendering != nullptr ? Rendering->LoopTo() : 0;
    Ended = frame >= Frames;
    Wake.notify_all();
  }

  void LetGo() {
    if (Rendering != nullptr) Spent.push_back(std::move(Rendering));
    Rendering = nullptr;
  }

  // The rendering's frame `count` frames on from `from`, round the loop.
  uint64_t After(uint64_t from, uint64_t count) const {
    while (count > 0 && Frames > 0) {
      const uint64_t step = std::min(count, Frames - from);
      from += step;
      count -= step;
      if (from >= Frames) from = LoopTo;
    }
    return from;
  }

  void TakeInto(int16_t* stereo, uint64_t count) {
    for (uint64_t done = 0; done < count;) {
      const uint64_t at = (Taken + done) % RingFrames;
      const uint64_t step = std::min(count - done, RingFrames - at);
      if (stereo != nullptr) std::copy_n(Ring.data() + 2 * at, 2 * step, stereo + 2 * done);
      done += step;
    }
    Taken += count;
    Head = After(Head, count);
    if (Room() >= RenderingBlockFrames) Wake.notify_all();
  }

  void PutFrom(const int16_t* stereo, uint64_t count) {
    for (uint64_t done = 0; done < count;) {
      const uint64_t at = (Put + done) % RingFrames;
      const uint64_t step = std::min(count - done, RingFrames - at);
      std::copy_n(stereo + 2 * done, 2 * step, Ring.data() + 2 * at);
      done += step;
    }
    Put += count;
  }

  // Lets go of the frames before `from`, which must lie ahead in this pass.
  void SkipTo(uint64_t from) {
    if (Head < from && from < Frames) TakeInto(nullptr, std::min(from - Head, Put - Taken));
  }
};

RenderingReader::RenderingReader(std::shared_ptr<const CacheFolder> folder, Report report)
    : Shared(std::make_shared<State>()) {
  Shared->Folder = std::move(folder);
  Shared->Tell = std::move(report);
  Thread = StartBackgroundThread([state = Shared] { Run(state); });
}

RenderingReader::~RenderingReader() {
  Leave(std::chrono::steady_clock::now());
}

void RenderingReader::Leave(std::chrono::steady_clock::time_point deadline) {
  if (!Thread.joinable()) return;
  bool done = false;
  {
    // A thread in a file may be there for as long as the file takes: it is not waited
    // for at all; one that is not ends at once.
    std::unique_lock guard(Shared->Lock);
    Shared->Stop = true;
    Shared->Wake.notify_all();
    if (!Shared->InFile) {
      done = Shared->Finished.wait_until(guard, deadline, [&] { return Shared->Done; });
    }
  }
  if (done) {
    Thread.join();
  } else {
    Thread.detach();
  }
}

void RenderingReader::Run(const std::shared_ptr<State>& state) {
  ::pthread_setname_np(::pthread_self(), "nelup-read");
  State& s = *state;
  std::vector<int16_t> block(2 * RenderingBlockFrames);
  std::unique_lock lock(s.Lock);
  // The lock is let go while the thread is in a file.
  const auto unlockForFile = [&] {
    s.InFile = true;
    lock.unlock();
  };
  const auto relock = [&] {
    lock.lock();
    s.InFile = false;
  };
  // What is told is told after the lock; the slot takes its own lock first.
  const auto tell = [&](const std::string& identity, Finding finding) {
    lock.unlock();
    s.Tell(identity, finding);
    lock.lock();
  };
  while (!s.Stop) {
    if (!s.Spent.empty()) {
      auto spent = std::move(s.Spent);
      s.Spent.clear();
      unlockForFile();
      spent.clear();  // closing a file may wait too
      relock();
      continue;
    }
    if (s.LookupPending) {
      s.LookupPending = false;
      const uint64_t lookup = s.Lookups;
      const std::string identity = s.Identity;
      unlockForFile();
      auto found = OpenCachedSong(*s.Folder, identity);
      relock();
      if (lookup != s.Lookups || s.Rendering != nullptr) {
        // Asked for another since, or handed one meanwhile.
        if (found != nullptr) s.Spent.push_back(std::move(found));
      } else if (found == nullptr) {
        tell(identity, Finding::Missing);
      } else {
        s.Rendering = std::move(found);
        s.StreamFrom(0);
        s.TellWhenFull = true;
      }
      continue;
    }
    if (!s.Ended && s.Room() >= RenderingBlockFrames) {
      const uint64_t generation = s.Generation;
      const uint64_t at = s.NextRead;
      const std::shared_ptr<const CachedSong> rendering = s.Rendering;
      unlockForFile();
      const uint64_t number = at / RenderingBlockFrames;
      const int got = rendering->ReadBlock(number, block.data());
      relock();
      if (generation != s.Generation) continue;
      if (got == 0) {
        // Damaged or unreadable: the stream ends before it, and the file goes.
        s.Ended = true;
        s.TellWhenFull = false;
        const std::string identity = s.Identity;
        s.Rendering = nullptr;
        unlockForFile();
        DiscardRendering(*s.Folder, *rendering);
        relock();
        s.Spent.push_back(rendering);
        tell(identity, Finding::Damaged);
        continue;
      }
      const uint64_t from = at - number * RenderingBlockFrames;
      s.PutFrom(block.data() + 2 * from, static_cast<uint64_t>(got) - from);
      s.NextRead = number * RenderingBlockFrames + static_cast<uint64_t>(got);
      if (s.NextRead >= s.Frames) s.NextRead = s.LoopTo;
      continue;
    }
    if (s.TellWhenFull) {
      s.TellWhenFull = false;
      const std::string identity = s.Identity;
      tell(identity, Finding::Found);
      continue;
    }
    s.Wake.wait(lock);
  }
  s.Done = true;
  s.Finished.notify_all();
}

void RenderingReader::LookUp(const std::string& identity) {
  const std::lock_guard guard(Shared->Lock);
  State& s = *Shared;
  s.Identity = identity;
  ++s.Lookups;
  s.LookupPending = !identity.empty();
  s.TellWhenFull = false;
  s.LetGo();
  s.StreamFrom(0);
}

bool RenderingReader::Adopt(const std::string& identity,
                            std::shared_ptr<const CachedSong> rendering) {
  const std::lock_guard guard(Shared->Lock);
  State& s = *Shared;
  if (rendering == nullptr || s.Identity != identity || s.Rendering != nullptr) {
    if (rendering != nullptr) s.Spent.push_back(std::move(rendering));
    s.Wake.notify_all();
    return false;
  }
  s.LookupPending = false;
  s.TellWhenFull = false;
  s.Rendering = std::move(rendering);
  s.StreamFrom(0);
  return true;
}

bool RenderingReader::Has(const std::string& identity) const {
  const std::lock_guard guard(Shared->Lock);
  return Shared->Rendering != nullptr && Shared->Identity == identity;
}

void RenderingReader::PlayFrom(uint64_t frame) {
  const std::lock_guard guard(Shared->Lock);
  State& s = *Shared;
  const bool ahead = s.Rendering != nullptr && s.Head <= frame && frame < s.Frames &&
                     frame - s.Head <= s.Put - s.Taken;
  if (ahead) {
    s.SkipTo(frame);
  } else {
    s.StreamFrom(frame);
  }
}

RenderingReader::Supply RenderingReader::Peek() const {
  const std::lock_guard guard(Shared->Lock);
  return {Shared->Put - Shared->Taken, Shared->Ended};
}

int RenderingReader::Take(int16_t* stereo, int frames) {
  const std::lock_guard guard(Shared->Lock);
  const uint64_t count =
      std::min(static_cast<uint64_t>(std::max(frames, 0)), Shared->Put - Shared->Taken);
  Shared->TakeInto(stereo, count);
  return static_cast<int>(count);
}

RenderingReader::Match RenderingReader::TakeIfSame(uint64_t from, const int16_t* stereo,
                                                   int frames) {
  const std::lock_guard guard(Shared->Lock);
  State& s = *Shared;
  s.SkipTo(from);
  const auto count = static_cast<uint64_t>(frames);
  if (s.Head != from || s.Put - s.Taken < count) return s.Ended ? Match::Different : Match::NotYet;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = (s.Taken + i) % RingFrames;
    if (s.Ring[2 * at] != stereo[2 * i] || s.Ring[2 * at + 1] != stereo[2 * i + 1]) {
      return Match::Different;
    }
  }
  s.TakeInto(nullptr, count);
  return Match::Same;
}

bool RenderingReader::Holds(uint64_t from, int frames) {
  const std::lock_guard guard(Shared->Lock);
  State& s = *Shared;
  s.SkipTo(from);
  return s.Ended || (s.Head == from && s.Put - s.Taken >= static_cast<uint64_t>(frames));
}
