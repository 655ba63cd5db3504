// The quit signals: SDL's quit, a byte into a pipe the event loop sleeps on, and a
// limit on the time the quit may take.
#include "shell/quit_signals.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace {

// From the signal to the end of the process, at most.
constexpr suseconds_t QuitLimitUs = 900'000;

using Handler = void (*)(int);
Handler SdlQuit = nullptr;  // SDL's handler, which sets its quit for SIGINT and SIGTERM
struct sigaction Ours {};
int Wake[2] = {-1, -1};
pid_t MainThread = 0;
volatile sig_atomic_t Limited = 0;

void EndNow(int) {
  _exit(0);
}

void OnQuitSignal(int signal) {
  const int saved = errno;
  if (Limited == 0) {
    Limited = 1;
    const itimerval limit{{0, 0}, {0, QuitLimitUs}};
    setitimer(ITIMER_REAL, &limit, nullptr);
  }
  if (Wake[1] != -1) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(Wake[1], &byte, 1);
  }
  // Another thread took it: the main thread gets it too, to cut short the wait
  // SDL sleeps in there.
  if (static_cast<pid_t>(syscall(SYS_gettid)) != MainThread) {
    syscall(SYS_tgkill, getpid(), MainThread, signal);
  } else if (SdlQuit != nullptr) {
    // SDL's handler puts itself back for the signal it is given, and it quits
    // only on SIGINT and SIGTERM: a hang-up goes to it as SIGTERM, and ours is
    // put back after it.
    SdlQuit(SIGTERM);
    sigaction(SIGTERM, &Ours, nullptr);
  }
  errno = saved;
}

}  // namespace

void CatchQuitSignals() {
  if (MainThread != 0) return;
  MainThread = static_cast<pid_t>(syscall(SYS_gettid));
  if (pipe2(Wake, O_CLOEXEC | O_NONBLOCK) != 0) Wake[0] = Wake[1] = -1;
  struct sigaction sdl {};
  sigaction(SIGTERM, nullptr, &sdl);
  if ((sdl.sa_flags & SA_SIGINFO) == 0 && sdl.sa_handler != SIG_DFL && sdl.sa_handler != SIG_IGN) {
    SdlQuit = sdl.sa_handler;
  }
  struct sigaction end {};
  end.sa_handler = EndNow;
  sigemptyset(&end.sa_mask);
  sigaction(SIGALRM, &end, nullptr);
  Ours.sa_handler = OnQuitSignal;
  sigemptyset(&Ours.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    // Ignored as a background job's SIGINT is, or by nohup: it stays so.
    if (before.sa_handler != SIG_IGN) sigaction(signal, &Ours, nullptr);
  }
}

int QuitSignalFd() {
  return Wake[0];
}
