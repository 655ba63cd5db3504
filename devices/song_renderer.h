// The background renderer: the songs not yet in the music cache are rendered there
// one at a time, on a thread of low priority, so that they play from their
// renderings and the synthesiser is left alone. It knows nothing of synthesisers:
// it is handed how one song is rendered, and how the folder is tidied once all have
// been gone through.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class SongRenderer {
 public:
  // Renders the song at path into the cache, unless it is there already or cannot be
  // stored there; true when it rendered it. Gives up when stop is set.
  using RenderSong = std::function<bool(const std::string& path, const std::atomic<bool>& stop)>;
  using Tidy = std::function<void()>;

  // The songs in the order they are to be rendered, and what tidies the folder once
  // they have all been gone through; nothing starts before RenderNext.
  SongRenderer(std::vector<std::string> songs, RenderSong render, Tidy tidy = nullptr);
  // Leaves at once: see Leave.
  ~SongRenderer();
  SongRenderer(const SongRenderer&) = delete;
  SongRenderer& operator=(const SongRenderer&) = delete;

  // Stops the song under way and waits for the thread until the deadline; one stuck
  // in a file by then is left to end by itself.
  void Leave(std::chrono::steady_clock::time_point deadline);

  // The song at path is rendered next if it is still to be; the thread starts if it
  // has not yet.
  void RenderNext(const std::string& path);
  // The song at path is rendered next, again: its rendering proved damaged. Once in
  // the renderer's life for each song, should the disk keep damaging it.
  void RenderAnew(const std::string& path);

  // Whether every song given has been gone through and the folder tidied (not before
  // the first RenderNext), and how many songs have been rendered.
  bool Settled() const;
  uint64_t SongsRendered() const;

 private:
  struct State;
  static void Run(const std::shared_ptr<State>& state);
  void StartThread();
  std::shared_ptr<State> Shared;
  std::thread Thread;
};
