// The count of the background threads still running, and the end of the process
// that waits for none of them.
#include "devices/background_threads.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> Running{0};

}  // namespace

std::thread StartBackgroundThread(std::function<void()> work) {
  BackgroundThreadStarting();
  try {
    return std::thread([work = std::move(work)]() mutable {
      work();
      work = nullptr;  // what it holds goes while it is still counted
      BackgroundThreadEnded();
    });
  } catch (...) {
    BackgroundThreadEnded();
    throw;
  }
}

void BackgroundThreadStarting() {
  Running.fetch_add(1);
}

void BackgroundThreadEnded() {
  Running.fetch_sub(1);
}

int BackgroundThreadsRunning() {
  return Running.load();
}

void EndProcess(int status) {
  if (BackgroundThreadsRunning() == 0) std::exit(status);
  std::fflush(nullptr);
  std::_Exit(status);
}
