// The event loop from the shown window to its close, in the game's steps: wait
// for the nearest deadline or the window system's next event, hand on the events,
// run the timers that are due, show what they drew.
#include <poll.h>

#include <algorithm>
#include <chrono>

#include "devices/sound.h"
#include "game/game.h"
#include "shell/quit_signals.h"
#include "shell/window.h"
#include "shell/window_system.h"

#if NELUP_X11
#include <X11/Xlib.h>
#endif
#if NELUP_WAYLAND
#include "shell/wayland_keys.h"
#endif

namespace {

#if NELUP_X11
// However quiet the connection, SDL looks at least this often (ns), for what it
// keeps on its own: a quit from a signal another thread took, focus it hands on late.
constexpr int64_t LongestUnpumped = 250'000'000;
#endif
// An update the window system could not take is tried again a play period later.
constexpr int64_t UpdateRetry = Timer1Period;

// On X the loop sleeps on SDL's connection itself, and lets SDL read it only when
// it holds something: SDL's own wait reads the connection a dozen times over at
// every wake-up, also for a play tick that brings no event. A quit signal, which
// SDL turns into a quit when it next looks, cuts the sleep short through the
// pipe it writes to, also when it came just before the sleep began. Elsewhere,
// and in a build without the X11 back end, SDL's own wait sleeps, which a quit
// signal interrupts.
class EventWait {
 public:
  explicit EventWait([[maybe_unused]] SDL_Window* window)
#if NELUP_WAYLAND
      : Keys(window)
#endif
  {
#if NELUP_X11
    SDL_SysWMinfo info;
    if (WindowSystemInfo(window, SDL_SYSWM_X11, info)) Connection = info.info.x11.display;
#endif
  }
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;
  ~EventWait() = default;

  // Sleeps from now until the deadline at most; true with the first event that came.
  // NOLINTNEXTLINE(readability-convert-member-functions-to-static): not without X11
  bool Next(int64_t now, int64_t deadline, SDL_Event& event) {
#if NELUP_X11
    if (Connection != nullptr) return NextOnX(now, deadline, event);
#endif
    if (deadline <= now) return SDL_PollEvent(&event) == 1;
    // Until the deadline, rounded up to SDL's whole milliseconds.
    const int64_t ms = std::min<int64_t>((deadline - now + 999'999) / 1'000'000, 1000);
    return SDL_WaitEventTimeout(&event, static_cast<int>(ms)) == 1;
  }

 private:
#if NELUP_WAYLAND
  WaylandKeys Keys;  // listens in on SDL's keyboard while the loop runs
#endif
#if NELUP_X11
  bool NextOnX(int64_t now, int64_t deadline, SDL_Event& event) {
    // Slept until the deadline, and nothing came.
    if (deadline > now && now - Pumped < LongestUnpumped && !SleepOnX(deadline - now)) {
      return false;
    }
    const bool got = SDL_PollEvent(&event) == 1;
    Pumped = ClockNow();
    return got;
  }

  // Sleeps up to ns; true when SDL has something to read, or a signal came.
  bool SleepOnX(int64_t ns) {
    // Requests made since the last look go out; Xlib's flush also reads the
    // connection, twice, so it is left out when there are none.
    if (XNextRequest(Connection) != FlushedBefore) {
      XFlush(Connection);
      FlushedBefore = XNextRequest(Connection);
    }
    if (XEventsQueued(Connection, QueuedAlready) > 0 ||
        SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
      return true;
    }
    pollfd woken[] = {{ConnectionNumber(Connection), POLLIN, 0}, {QuitSignalFd(), POLLIN, 0}};
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                           static_cast<long>(ns % 1'000'000'000)};
    return ppoll(woken, 2, &timeout, nullptr) != 0;
  }

  Display* Connection = nullptr;    // SDL's own X connection, where the window's events arrive
  unsigned long FlushedBefore = 0;  // the next request's number at the last flush
  int64_t Pumped = ClockNow();      // when SDL last read its events
#endif
};

// The nearest moment after now that the loop has something to do at.
int64_t NextDeadline(const Form1& form, int64_t now) {
  const bool ticking = form.Timer1.Enabled && !PlayTickIsIdle(form.Game);
  int64_t next = ticking ? form.Timer1.Deadline : now + 1'000'000'000;
  // While the play tick runs, the music watch comes with it, at most one play
  // period late: the loop then wakes 25 times a second instead of 35.
  if (form.Timer2.Enabled && !ticking) next = std::min(next, form.Timer2.Deadline);
  if (form.Presentation && form.Presentation->UpdateDue()) next = std::min(next, now + UpdateRetry);
  return next;
}

// The play ticks that fell due while a tick could change nothing are let pass
// unwoken; the timer stays on its grid, so that a tick after an event comes when
// it would have come.
void PassIdleTicks(Form1& form, int64_t now) {
  if (!PlayTickIsIdle(form.Game)) return;
  while (form.Timer1.Fire(now)) {
  }
}

// The event that ended the wait and every other that has come, each to its handler.
bool DeliverEvents(Form1& form, SDL_Event& event) {
  PassIdleTicks(form, ClockNow());
  if (!DeliverEvent(form, event)) return false;
  while (SDL_PollEvent(&event) == 1) {
    if (!DeliverEvent(form, event)) return false;
  }
  return true;
}

}  // namespace

int64_t ClockNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool DeliverTimers(Form1& form, int64_t now) {
  if (form.Platform.Unloaded) return false;
  if (form.Timer2.Fire(now) && form.Platform.Audio != nullptr) MusicWatch(*form.Platform.Audio);
  if (form.Timer1.Fire(now) && !PlayTickIsIdle(form.Game)) {
    form.Log.Tick(now, form.Game.Mode);
    PlayTick(form.Game, form.Platform);
    // A tick that leads to a still screen is the last one logged before it.
    if (PlayTickIsIdle(form.Game)) form.Log.Tick(now, form.Game.Mode);
  }
  return !form.Platform.Unloaded;
}

void RunForm1(Form1& form) {
  EventWait wait(form.Window);
  SDL_Event event;
  for (;;) {
    const int64_t now = ClockNow();
    const bool got = wait.Next(now, NextDeadline(form, now), event);
    if (got && !DeliverEvents(form, event)) return;
    if (!DeliverTimers(form, ClockNow())) return;
    Present(form);
  }
}
