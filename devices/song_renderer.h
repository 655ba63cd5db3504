// The background renderer: the songs not yet in the music cache are rendered there
// one at a time, on a thread of low priority, so that they play from their
// renderings and the synthesiser is left alone. It knows nothing of synthesisers:
// it is handed how one song is rendered.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class SongRenderer {
 public:
  // Renders the song at path into the cache, giving up when stop is set.
  using RenderSong = std::function<void(const std::string& path, const std::atomic<bool>& stop)>;

  // The songs in the order they are to be rendered; nothing starts before RenderNext.
  SongRenderer(std::deque<std::string> songs, RenderSong render);
  // Stops the song under way and waits for the thread.
  ~SongRenderer();
  SongRenderer(const SongRenderer&) = delete;
  SongRenderer& operator=(const SongRenderer&) = delete;

  // The song at path is rendered next if it is still to be; the thread starts if it
  // has not yet.
  void RenderNext(const std::string& path);

 private:
  void Run();

  const RenderSong Render;
  std::mutex Lock;  // over Songs, and the thread's start
  std::deque<std::string> Songs;
  std::atomic<bool> Stop{false};
  std::thread Thread;
};
