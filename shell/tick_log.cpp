// The measurement build's record of the first picture and of every play tick.
#include "shell/tick_log.h"

#include <charconv>
#include <chrono>

TickLog::~TickLog() {
  if (File != nullptr) std::fclose(File);
}

void TickLog::Open([[maybe_unused]] const std::string& folder) {
#ifdef NELUP_TICK_LOG
  File = std::fopen((folder + "/nelup-ticks.log").c_str(), "w");
  // Written out at each change of mode, and otherwise seldom.
  if (File != nullptr) std::setvbuf(File, nullptr, _IOFBF, 1 << 16);
#endif
}

void TickLog::Shown(const char* presenter) {
  if (File == nullptr || FirstShown) return;
  FirstShown = true;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  std::fprintf(File, "shown %lld %s\n", static_cast<long long>(ns), presenter);
  std::fflush(File);
}

void TickLog::Tick(int64_t now, int mode) {
  if (File == nullptr) return;
  // to_chars: the log must cost the loop it measures next to nothing.
  char line[32];
  char* end = std::to_chars(line, line + sizeof line - 6, now).ptr;
  *end++ = ' ';
  end = std::to_chars(end, line + sizeof line - 1, mode).ptr;
  *end++ = '\n';
  std::fwrite(line, 1, static_cast<size_t>(end - line), File);
  if (mode != LastMode) std::fflush(File);
  LastMode = mode;
}
