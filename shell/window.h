// Form1: the game's one window. It owns the game state, the play field Pict, the
// sprite sheet Img, the devices and both timers; it hands every window event to
// the game's handler for it, one at a time, on one thread, and what they drew to
// its presenter.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/joystick.h"
#include "game/platform.h"
#include "game/state.h"
#include "shell/present.h"
#include "shell/random_source.h"
#include "shell/tick_log.h"

struct Sound;

inline constexpr int64_t Timer1Period = 40'000'000;   // ns: the play tick
inline constexpr int64_t Timer2Period = 100'000'000;  // ns: the music watch

// A periodic timer on absolute deadlines. A tick that comes late keeps the next
// one on its grid, so the mean period stays exact; after a stall of a whole
// period or more, the ticks that fell due are merged into the one delivered.
struct PeriodicTimer {
  int64_t Period = 0;  // ns
  int64_t Deadline = 0;
  bool Enabled = false;

  // Switching on starts the count afresh.
  void Start(int64_t now) {
    Enabled = true;
    Deadline = now + Period;
  }
  void Stop() { Enabled = false; }
  // True when a tick is due at now; the deadline then moves past now.
  bool Fire(int64_t now) {
    if (!Enabled || now < Deadline) return false;
    Deadline += Period;
    if (Deadline <= now) Deadline += ((now - Deadline) / Period + 1) * Period;
    return true;
  }
};

// The monotonic clock the timers run on, in ns.
int64_t ClockNow();

// The Platform as the window provides it: the random source, the window caption,
// the sound and the joystick.
struct WindowPlatform final : Platform {
  WindowPlatform(Surface& pict, const Picture& img) : Platform(pict, img) {}

  double Rnd() override;
  void Caption(std::string_view text) override;
  void PlayMusic(int16_t song) override;
  void StopMusic() override;
  void PlayEffect(int16_t effect) override;
  void Unload() override;
  uint32_t joySetCapture(uint32_t joystick) override;
  uint32_t joyReleaseCapture(uint32_t joystick) override;
  uint32_t joyGetPosEx(uint32_t joystick, JOYINFOEX& info) override;

  RandomSource Random;
  SDL_Window* Window = nullptr;
  Sound* Audio = nullptr;  // the game's sound: its music and its effects
  std::unique_ptr<JoystickCalls> Stick;
  bool Unloaded = false;  // set by Unload; the event loop ends after the handler
};

struct Form1 {
  Form1();
  ~Form1();
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  SDL_Window* Window = nullptr;
  Surface Pict;
  Picture Img;
  GameState Game;
  WindowPlatform Platform{Pict, Img};
  PeriodicTimer Timer1{Timer1Period};
  PeriodicTimer Timer2{Timer2Period};
  std::string AppPath;
  std::unique_ptr<Presenter> Presentation;  // how the field reaches the screen
  // Mouse buttons pressed on the play field; their release goes to it wherever it happens.
  bool Captured[3] = {false, false, false};
  // The game's keys that were held down already as the window showed: their presses,
  // which the X server's repeat sends once the window has the keyboard, and their
  // release are not the player's.
  std::vector<SDL_Keycode> HeldFromBefore;
  TickLog Log;  // the measurement build's record
};

// Creates the window, hidden, with its play field, image, devices and timers.
// Null when there is no display to open it on; error then says why.
std::unique_ptr<Form1> CreateForm1(std::string& error);
// The Load event: the start-up steps, each skipped when it fails. The random source
// starts from seed when there is one, else from the clock.
void LoadForm1(Form1& form, std::optional<uint32_t> seed = std::nullopt);
// Shows the window; its first Paint event draws the field.
void ShowForm1(Form1& form);
// Notes the game's keys held down already, before the window shows.
void NoteKeysHeldFromBefore(Form1& form);
// Hands one window event to its handler; what it drew goes with the next showing.
// Returns false once the window is unloaded.
bool DeliverEvent(Form1& form, const SDL_Event& event);
// Runs the Timer events due at now; what they drew goes with the next showing.
// Returns false once the window is unloaded.
bool DeliverTimers(Form1& form, int64_t now);
// Shows what the drawing calls touched on Pict since the last showing.
void Present(Form1& form);
// Shows the field through the presenter of that kind from now on; false, and the
// window without one, when that kind cannot start on it.
bool UsePresenter(Form1& form, PresenterKind kind);
// The event loop from the shown window to its close: it waits, hands on the events,
// runs the timers that are due and shows what they drew, over and over.
void RunForm1(Form1& form);
// The Unload event: stops the music; the window closes with it.
void UnloadForm1(Form1& form);
