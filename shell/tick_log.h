// The measurement build's record, nelup-ticks.log beside the program: a first
// line with the moment the window first showed the game and the presenter that
// showed it, then one line per play tick with its time and the game's mode. Any
// other build opens no such file, and every call here does nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class TickLog {
 public:
  TickLog() = default;
  ~TickLog();
  TickLog(const TickLog&) = delete;
  TickLog& operator=(const TickLog&) = delete;

  // Opens the log in the program's folder, in a measurement build.
  void Open(const std::string& folder);
  // The first picture shown, at the wall clock's time (ns since 1970), as the
  // measurement's own start is taken.
  void Shown(const char* presenter);
  // A play tick at now (the timers' clock) in the game's mode; written out at
  // once when the mode has changed, so that the measurement can follow the modes.
  void Tick(int64_t now, int mode);

 private:
  std::FILE* File = nullptr;
  bool FirstShown = false;
  int LastMode = -1;  // the mode of the last tick written
};
