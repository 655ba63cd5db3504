// The rendering thread: each song not yet rendered, below the game's priority.
#include "devices/song_renderer.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

#include "devices/background_threads.h"

// Owned jointly with the thread, so a detached one can still use it after the renderer is gone.
// Stop and Rendered are atomic because they are used without the lock.
struct SongRenderer::State {
  RenderSong Render;
  Tidy TidyFolder;
  mutable std::mutex Lock;  // over what follows
  std::condition_variable Finished;
  std::deque<std::string> Songs;
  std::set<std::string> RenderedAnew;
  bool Running = false;
  bool Tidied = false;
  std::atomic<bool> Stop{false};
  std::atomic<uint64_t> Rendered{0};
};

SongRenderer::SongRenderer(std::vector<std::string> songs, RenderSong render, Tidy tidy)
    : Shared(std::make_shared<State>()) {
  Shared->Render = std::move(render);
  Shared->TidyFolder = std::move(tidy);
  Shared->Songs.assign(songs.begin(), songs.end());
}

SongRenderer::~SongRenderer() {
  Leave(std::chrono::steady_clock::now());
}

void SongRenderer::Leave(std::chrono::steady_clock::time_point deadline) {
  Shared->Stop = true;
  if (!Thread.joinable()) return;
  bool done = false;
  {
    std::unique_lock guard(Shared->Lock);
    done = Shared->Finished.wait_until(guard, deadline, [&] { return !Shared->Running; });
  }
  if (done) {
    Thread.join();
  } else {
    Thread.detach();
  }
}

// The caller holds the lock. The join cannot deadlock on it: Running is cleared under that lock,
// and the thread does not take it again.
void SongRenderer::StartThread() {
  if (Shared->Running || Shared->Stop) return;
  if (Thread.joinable()) Thread.join();  // it has finished
  Shared->Running = true;
  Thread = StartBackgroundThread([state = Shared] { Run(state); });
}

// A song under way or already gone through is no longer in the queue, so its path changes nothing
// there.
void SongRenderer::RenderNext(const std::string& path) {
  const std::lock_guard guard(Shared->Lock);
  auto& songs = Shared->Songs;
  if (const auto it = std::find(songs.begin(), songs.end(), path); it != songs.end()) {
    songs.erase(it);
    songs.push_front(path);
  }
  if (!Shared->Tidied) StartThread();
}

void SongRenderer::RenderAnew(const std::string& path) {
  const std::lock_guard guard(Shared->Lock);
  if (!Shared->RenderedAnew.insert(path).second) return;
  auto& songs = Shared->Songs;
  // Taken out first, so that a song still waiting is not queued twice.
  songs.erase(std::remove(songs.begin(), songs.end(), path), songs.end());
  songs.push_front(path);
  StartThread();
}

bool SongRenderer::Settled() const {
  const std::lock_guard guard(Shared->Lock);
  // Tidied is set before the tidying begins, so Running is what shows that it has ended.
  return Shared->Tidied && !Shared->Running && Shared->Songs.empty();
}

uint64_t SongRenderer::SongsRendered() const {
  return Shared->Rendered.load();
}

void SongRenderer::Run(const std::shared_ptr<State>& state) {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
  ::pthread_setname_np(::pthread_self(), "nelup-render");
  State& s = *state;
  std::unique_lock guard(s.Lock);
  while (!s.Stop.load()) {
    if (s.Songs.empty()) {
      if (s.Tidied) break;
      // Set before the lock is let go, so the folder is tidied once; a song queued meanwhile is
      // found on the next round.
      s.Tidied = true;
      guard.unlock();
      if (s.TidyFolder) s.TidyFolder();
      guard.lock();
      continue;
    }
    const std::string song = s.Songs.front();
    s.Songs.pop_front();
    // The lock is free while a song renders, so the queue can be reordered and Leave can wait with
    // its deadline.
    guard.unlock();
    if (s.Render(song, s.Stop)) ++s.Rendered;
    guard.lock();
  }
  // Cleared under the same hold of the lock that found the queue empty: a song queued later sees
  // Running false and starts a new thread.
  s.Running = false;
  s.Finished.notify_all();
}
