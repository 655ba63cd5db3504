// The rendering thread: each song not yet rendered, below the game's priority.
#include "devices/song_renderer.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

SongRenderer::SongRenderer(std::deque<std::string> songs, RenderSong render)
    : Render(std::move(render)), Songs(std::move(songs)) {}

SongRenderer::~SongRenderer() {
  Stop = true;
  if (Thread.joinable()) Thread.join();
}

void SongRenderer::RenderNext(const std::string& path) {
  const std::lock_guard guard(Lock);
  if (const auto it = std::find(Songs.begin(), Songs.end(), path); it != Songs.end()) {
    Songs.erase(it);
    Songs.push_front(path);
  }
  if (!Thread.joinable()) Thread = std::thread(&SongRenderer::Run, this);
}

void SongRenderer::Run() {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
  ::pthread_setname_np(::pthread_self(), "nelup-render");
  while (!Stop.load()) {
    std::string song;
    {
      const std::lock_guard guard(Lock);
      if (Songs.empty()) break;
      song = Songs.front();
      Songs.pop_front();
    }
    Render(song, Stop);
  }
}
