// The ネルプ: reads its command line, creates the window, runs its start-up and its
// events until it closes.
#define SDL_MAIN_HANDLED
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "devices/sound.h"
#include "shell/options.h"
#include "shell/window.h"

namespace {

// A descriptor 0, 1 or 2 left closed by whoever started us would be the next one
// that opens: the X connection could become "stderr", and a library's complaint
// would then be written into the protocol stream. Each closed one leads nowhere.
void KeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);  // fd was taken meanwhile
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  KeepStandardDescriptorsOpen();
  const Options options = ParseOptions(argc, argv);
  switch (options.What) {
    case Options::Help:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case Options::Version:
      std::printf("%s\n", VersionText().c_str());
      return 0;
    case Options::Usage:
      std::fprintf(stderr, "nelup: %s\n%s\n", options.Problem.c_str(), UsageLine().c_str());
      return 2;
    case Options::Play:
      break;
  }
  std::string error;
  std::unique_ptr<Form1> form = CreateForm1(error);
  if (!form) {
    // The one message the game ever prints while it plays.
    std::fprintf(stderr, "nelup: %s\n", error.c_str());
    return 1;
  }
  LoadForm1(*form, options.Seed);
  ShowForm1(*form);
  RunForm1(*form);
  form.reset();
  // A device opener left waiting on a sound server must not meet exit's destructors.
  EndProcess(0);
}
