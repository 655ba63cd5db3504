// Form1's life on SDL2: the window made with its presenter, the game assembled
// around it, the Load, Paint and Unload events, and the Platform the game
// reaches the world through.
#include "shell/window.h"

#include <chrono>

#include "devices/joystick_sdl.h"
#include "devices/sound.h"
#include "game/game.h"
#include "shell/program_files.h"
#include "shell/quit_signals.h"
#include "shell/sprite_sheet.h"
#include "shell/surface.h"
#include "shell/text.h"
#include "shell/window_system.h"

namespace {

// A start-up step that fails is skipped and the next one runs.
template <typename Step>
void Skippable(Step step) {
  try {
    step();
  } catch (...) {
  }
}

// Assembles the game around its window: the play field and its font, the sprite
// sheet, the devices, and both timers, which count from now.
void AssembleForm1(Form1& form) {
  form.Pict = NewSurface(PictWidth, PictHeight);
  form.Pict.Face = OpenFieldFont();
  form.Img = LoadSpriteSheet();
  form.Platform.Window = form.Window;
  form.Platform.Stick = MakeSdlJoystick();
  Form1* self = &form;
  form.Platform.Audio = OpenSound(form.AppPath, [self](bool on) {
    if (on) {
      self->Timer2.Start(ClockNow());
    } else {
      self->Timer2.Stop();
    }
  });
  const int64_t now = ClockNow();
  form.Timer1.Start(now);
  form.Timer2.Start(now);
}

}  // namespace

double WindowPlatform::Rnd() {
  return Random.Next();
}

void WindowPlatform::Caption(std::string_view text) {
  if (Window != nullptr) SetTitle(Window, std::string(text));
}

void WindowPlatform::PlayMusic(int16_t song) {
  if (Audio != nullptr) ::PlayMusic(*Audio, song);
}

void WindowPlatform::StopMusic() {
  if (Audio != nullptr) ::StopMusic(*Audio);
}

void WindowPlatform::PlayEffect(int16_t effect) {
  if (Audio != nullptr) ::PlayEffect(*Audio, effect);
}

void WindowPlatform::Unload() {
  if (Unloaded) return;
  Unloaded = true;
  StopMusic();
}

// Without SDL's joystick calls every call answers that no stick is plugged in.
uint32_t WindowPlatform::joySetCapture(uint32_t joystick) {
  return Stick ? Stick->joySetCapture(joystick) : JOYERR_UNPLUGGED;
}

uint32_t WindowPlatform::joyReleaseCapture(uint32_t joystick) {
  return Stick ? Stick->joyReleaseCapture(joystick) : JOYERR_UNPLUGGED;
}

uint32_t WindowPlatform::joyGetPosEx(uint32_t joystick, JOYINFOEX& info) {
  return Stick ? Stick->joyGetPosEx(joystick, info) : JOYERR_UNPLUGGED;
}

Form1::Form1() = default;

Form1::~Form1() {
  // The presenter lets go of the window before the window goes.
  Presentation.reset();
  // A sound server that still keeps the audio device waiting keeps SDL's audio
  // half set up: SDL is then left as it is, and the process ends without it.
  const bool audioClosed = CloseSound(Platform.Audio);
  Platform.Audio = nullptr;
  Platform.Stick.reset();
  if (Pict.Face != nullptr) CloseFieldFont(Pict.Face);
  Pict.Face = nullptr;
  if (Window != nullptr) SDL_DestroyWindow(Window);
  if (audioClosed) SDL_Quit();
}

std::unique_ptr<Form1> CreateForm1(std::string& error) {
  auto form = std::make_unique<Form1>();
  const ProgramFiles files = ProgramFilesOf(ProgramFolder());
  form->AppPath = files.Data;
  form->Window = OpenGameWindow(files.Libraries, error);
  if (form->Window == nullptr) return nullptr;
  CatchQuitSignals();
  form->Presentation = ChoosePresenter(form->Window);
  // A window made without GL that the Wayland presenter cannot show is made again
  // for the others.
  if (!form->Presentation && MadeWithoutGl(form->Window)) {
    form->Window = ReopenGameWindow(form->Window, error);
    if (form->Window == nullptr) return nullptr;
    form->Presentation = ChoosePresenter(form->Window);
  }
  if (!form->Presentation) {
    error = std::string("cannot show the game window (") + SDL_GetError() + ")";
    return nullptr;
  }
  DressWindow(form->Window);
  AssembleForm1(*form);
  return form;
}

void LoadForm1(Form1& form, std::optional<uint32_t> seed) {
  Skippable([&] {
    if (seed) {
      form.Platform.Random.Seed(*seed);
      return;
    }
    const auto ns = std::chrono::system_clock::now().time_since_epoch().count();
    std::seed_seq clock{static_cast<uint32_t>(ns), static_cast<uint32_t>(ns >> 32)};
    form.Platform.Random.Seed(clock);
  });
  // The client area is fixed; the play field fills it inside its frame.
  Skippable([&] {
    SDL_SetWindowSize(form.Window, ClientWidth, ClientHeight);
    SDL_SetWindowResizable(form.Window, SDL_FALSE);
  });
  Skippable([&] { form.Log.Open(form.AppPath); });
  Skippable([&] { GameLoad(form.Game, form.Platform); });
}

void ShowForm1(Form1& form) {
  NoteKeysHeldFromBefore(form);
  SDL_ShowWindow(form.Window);
  // The first Paint event; later exposures show the kept field again instead,
  // which leaves the worm's trail, and so what it collides with, as it was.
  RepaintField(form.Game, form.Platform);
  Present(form);
}

void UnloadForm1(Form1& form) {
  form.Platform.Unload();
}

void Present(Form1& form) {
  if (form.Platform.Unloaded || !form.Presentation) return;
  if (form.Presentation->Show(form.Pict)) form.Log.Shown(NameOf(form.Presentation->Kind));
}

bool UsePresenter(Form1& form, PresenterKind kind) {
  // One presenter at a time holds the window: the old one lets go first.
  form.Presentation.reset();
  form.Presentation = OpenPresenter(form.Window, kind);
  return form.Presentation != nullptr;
}
