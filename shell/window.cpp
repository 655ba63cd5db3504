// Form1 on SDL2: the window and its framebuffer, the start-up steps, the event
// loop that runs both timers on absolute deadlines, and the Platform the game
// reaches the world through.
#include "shell/window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "devices/joystick_sdl.h"
#include "devices/sound.h"
#include "game/game.h"
#include "shell/sprite_sheet.h"
#include "shell/surface.h"
#include "shell/text.h"

namespace {

// The icon size put on the window; the window manager scales it as it likes.
constexpr int IconSize = 32;

bool HasVariable(const char* name) {
  const char* value = SDL_getenv(name);
  return value != nullptr && *value != '\0';
}

// A start-up step that fails is skipped and the next one runs.
template <typename Step>
void Skippable(Step step) {
  try {
    step();
  } catch (...) {
  }
}

// The folder of the running program, from the executable's own path.
std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return exe.parent_path().string();
  char* base = SDL_GetBasePath();
  if (base == nullptr) return {};
  std::string folder = base;
  SDL_free(base);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

void SetIcon(SDL_Window* window) {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  if (!DecodeIcon(EmbeddedIconPng(IconSize), width, height, rgba)) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32, width * 4,
                                                         SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

// The field's sunken frame, as the classic desktop draws it around a picture box:
// the outer ring grey above and left, white below and right; the inner ring black
// above and left, light grey below and right.
void DrawFrame(SDL_Surface* target) {
  const int w = target->w;
  const int h = target->h;
  auto fill = [target](int x, int y, int width, int height, Uint8 level) {
    const SDL_Rect rect{x, y, width, height};
    SDL_FillRect(target, &rect, SDL_MapRGB(target->format, level, level, level));
  };
  fill(0, 0, w, 1, 0x80);
  fill(0, 0, 1, h, 0x80);
  fill(1, 1, w - 2, 1, 0x00);
  fill(1, 1, 1, h - 2, 0x00);
  fill(0, h - 1, w, 1, 0xFF);
  fill(w - 1, 0, 1, h, 0xFF);
  fill(1, h - 2, w - 2, 1, 0xC0);
  fill(w - 2, 1, 1, h - 2, 0xC0);
}

// SDL writes the caption's UTF-8 bytes into WM_NAME labelled as Latin-1, where
// window managers that read only WM_NAME show each byte as a letter of its own;
// Xlib labels it properly (COMPOUND_TEXT where it is not plain Latin-1).
void SetTitle(SDL_Window* window, const std::string& title) {
  SDL_SetWindowTitle(window, title.c_str());
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  char* list[] = {const_cast<char*>(title.c_str())};
  XTextProperty name{};
  if (Xutf8TextListToTextProperty(info.info.x11.display, list, 1, XStdICCTextStyle, &name) !=
      Success) {
    return;
  }
  XSetWMName(info.info.x11.display, info.info.x11.window, &name);
  XFree(name.value);
}

int16_t KeyCodeOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_LEFT:
      return vbKeyLeft;
    case SDLK_RIGHT:
      return vbKeyRight;
    case SDLK_UP:
      return vbKeyUp;
    case SDLK_ESCAPE:
      return vbKeyEscape;
    default:
      return 0;
  }
}

int16_t ButtonOf(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return vbLeftButton;
    case SDL_BUTTON_RIGHT:
      return vbRightButton;
    default:
      return 0;
  }
}

bool OnField(int x, int y) {
  return x >= PictFrame && x < PictFrame + PictWidth && y >= PictFrame &&
         y < PictFrame + PictHeight;
}

void DeliverMouse(Form1& form, const SDL_MouseButtonEvent& event) {
  const int16_t button = ButtonOf(event.button);
  if (button == 0) return;
  bool& captured = form.Captured[button];
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    // Presses on the frame belong to the window, which handles none.
    if (!OnField(event.x, event.y)) return;
    captured = true;
    MouseDown(form.State, form.Host, button);
    // Every second press of a series is a double click. It still presses the
    // button first, so quick taps all steer; starting a stage then clears that.
    if (event.clicks % 2 == 0 && !form.Host.Unloaded) DblClick(form.State, form.Host);
  } else {
    // The field keeps the mouse while a button it saw pressed is down.
    if (!captured) return;
    captured = false;
    MouseUp(form.State, form.Host, button);
  }
}

}  // namespace

int64_t ClockNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double WindowPlatform::Rnd() {
  return Random.Next();
}

void WindowPlatform::Caption(std::string_view text) {
  if (Window != nullptr) SetTitle(Window, std::string(text));
}

void WindowPlatform::PlayMusic(int16_t song) {
  if (Music != nullptr) ::PlayMusic(*Music, song);
}

void WindowPlatform::StopMusic() {
  if (Music != nullptr) ::StopMusic(*Music);
}

void WindowPlatform::PlayEffect(int16_t effect) {
  if (Music != nullptr) ::PlayEffect(*Music, effect);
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
  if (TickLog != nullptr) std::fclose(TickLog);
  if (Host.Music != nullptr) CloseSound(Host.Music);
  Host.Music = nullptr;
  Host.Stick.reset();
  if (Pict.Face != nullptr) CloseFieldFont(Pict.Face);
  Pict.Face = nullptr;
  if (Window != nullptr) SDL_DestroyWindow(Window);
  SDL_Quit();
}

namespace {

// Sets SDL up for the game: its hints, the desktop's video driver and the window
// itself, hidden, with its title and icon, taking only the events the field uses.
// Null when there is no display to open it on; error then says why.
SDL_Window* OpenGameWindow(std::string& error) {
  // The window's own framebuffer: no GPU context, no scaling, no filtering.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
  // A game that sits on its title screen is no reason to keep the screen awake.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The desktop's own display, or none: SDL would otherwise settle for drawing
  // off screen, where nobody can play.
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  if (chosen == nullptr || *chosen == '\0') {
    if (HasVariable("DISPLAY")) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    } else if (HasVariable("WAYLAND_DISPLAY")) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    } else {
      error = "no display to open the game window on (DISPLAY is not set)";
      return nullptr;
    }
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display to open the game window on (") + SDL_GetError() + ")";
    SDL_Quit();
    return nullptr;
  }
  SDL_Window* window =
      SDL_CreateWindow("The ネルプ", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ClientWidth,
                       ClientHeight, SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    error = std::string("cannot open the game window (") + SDL_GetError() + ")";
    SDL_Quit();
    return nullptr;
  }
  // The field takes only presses and releases; pointer motion and text input
  // would only wake the loop.
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  SDL_StopTextInput();
  SetTitle(window, "The ネルプ");
  SetIcon(window);
  return window;
}

// Assembles the game around its window: the play field and its font, the sprite
// sheet, the devices, and both timers, which count from now.
void AssembleForm1(Form1& form) {
  form.AppPath = ProgramFolder();
  form.Pict = NewSurface(PictWidth, PictHeight);
  form.Pict.Face = OpenFieldFont();
  form.Img = LoadSpriteSheet();
  form.Host.Window = form.Window;
  form.Host.Stick = MakeSdlJoyStick();
  Form1* self = &form;
  form.Host.Music = OpenSound(form.AppPath, [self](bool on) {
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

std::unique_ptr<Form1> CreateForm1(std::string& error) {
  SDL_Window* window = OpenGameWindow(error);
  if (window == nullptr) return nullptr;
  auto form = std::make_unique<Form1>();
  form->Window = window;
  AssembleForm1(*form);
  return form;
}

void LoadForm1(Form1& form, std::optional<uint32_t> seed) {
  Skippable([&] {
    if (seed) {
      form.Host.Random.Seed(*seed);
      return;
    }
    const auto ns = std::chrono::system_clock::now().time_since_epoch().count();
    std::seed_seq clock{static_cast<uint32_t>(ns), static_cast<uint32_t>(ns >> 32)};
    form.Host.Random.Seed(clock);
  });
  // The client area is fixed; the play field fills it inside its frame.
  Skippable([&] {
    SDL_SetWindowSize(form.Window, ClientWidth, ClientHeight);
    SDL_SetWindowResizable(form.Window, SDL_FALSE);
  });
#ifdef NELUP_TICK_LOG
  Skippable([&] {
    form.TickLog = std::fopen((form.AppPath + "/nelup-ticks.log").c_str(), "w");
    // Line by line, so that the measurement can follow the modes as they change.
    if (form.TickLog != nullptr) std::setvbuf(form.TickLog, nullptr, _IOLBF, 0);
  });
#endif
  Skippable([&] { GameLoad(form.State, form.Host); });
}

void ShowForm1(Form1& form) {
  SDL_ShowWindow(form.Window);
  // The first Paint event; later exposures show the kept field again instead,
  // which leaves the worm's trail, and so what it collides with, as it was.
  RepaintField(form.State, form.Host);
  Present(form);
}

void UnloadForm1(Form1& form) {
  form.Host.Unload();
}

void Present(Form1& form) {
  if (form.Host.Unloaded) return;
  SDL_Surface* target = SDL_GetWindowSurface(form.Window);
  if (target == nullptr) return;
  const Surface& pict = form.Pict;
  const int width = std::min({pict.Width, target->w - 2 * PictFrame, PictWidth});
  const int height = std::min({pict.Height, target->h - 2 * PictFrame, PictHeight});
  if (width <= 0 || height <= 0) return;
  const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint32_t);

  // A new window surface (first show, or the window system replaced it) gets
  // everything; otherwise only the rows that changed since the last showing.
  const bool whole = target != form.Target || form.Shown.size() != pict.Pixels.size();
  int first = 0;
  int last = height - 1;
  if (whole) {
    form.Target = target;
    form.Shown.assign(pict.Pixels.size(), 0);
    DrawFrame(target);
  } else {
    auto same = [&](int y) {
      const size_t at = static_cast<size_t>(y) * pict.Width;
      return std::memcmp(&pict.Pixels[at], &form.Shown[at], rowBytes) == 0;
    };
    while (first < height && same(first)) ++first;
    if (first == height) return;
    while (last > first && same(last)) --last;
  }

  const int rows = last - first + 1;
  const uint32_t* source = &pict.Pixels[static_cast<size_t>(first) * pict.Width];
  std::copy(source, source + static_cast<size_t>(rows) * pict.Width,
            &form.Shown[static_cast<size_t>(first) * pict.Width]);
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  auto* destination = static_cast<uint8_t*>(target->pixels) + (PictFrame + first) * target->pitch +
                      PictFrame * target->format->BytesPerPixel;
  // 0x00BBGGRR is SDL's XBGR8888; the window surface has the screen's own format.
  SDL_ConvertPixels(width, rows, SDL_PIXELFORMAT_XBGR8888, source,
                    pict.Width * static_cast<int>(sizeof(uint32_t)), target->format->format,
                    destination, target->pitch);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (whole) {
    SDL_UpdateWindowSurface(form.Window);
  } else {
    const SDL_Rect changed{PictFrame, PictFrame + first, width, rows};
    SDL_UpdateWindowSurfaceRects(form.Window, &changed, 1);
  }
}

bool DeliverEvent(Form1& form, const SDL_Event& event) {
  if (form.Host.Unloaded) return false;
  switch (event.type) {
    case SDL_QUIT:
      // The last window's close, or SIGTERM and SIGINT, which SDL turns into a quit.
      UnloadForm1(form);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        UnloadForm1(form);
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        // The field is kept in memory and loses nothing when covered: show it again.
        if (SDL_GetWindowSurface(form.Window) == form.Target) {
          SDL_UpdateWindowSurface(form.Window);
        } else {
          Present(form);
        }
      } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // SDL makes a new window surface, which may reuse the old one's address.
        form.Target = nullptr;
        Present(form);
      }
      break;
    case SDL_KEYDOWN:
      // A key held down repeats its key-down, as the desktop sends it; but Escape
      // acts once per press, so that holding it a little long never quits the game.
      if (event.key.repeat != 0 && event.key.keysym.sym == SDLK_ESCAPE) break;
      if (const int16_t key = KeyCodeOf(event.key.keysym.sym); key != 0) {
        KeyDown(form.State, form.Host, key);
        Present(form);
      }
      break;
    case SDL_KEYUP:
      if (const int16_t key = KeyCodeOf(event.key.keysym.sym); key != 0) {
        KeyUp(form.State, form.Host, key);
        Present(form);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      DeliverMouse(form, event.button);
      Present(form);
      break;
    default:
      break;
  }
  return !form.Host.Unloaded;
}

bool DeliverTimers(Form1& form, int64_t now) {
  if (form.Host.Unloaded) return false;
  if (form.Timer2.Fire(now) && form.Host.Music != nullptr) MusicWatch(*form.Host.Music);
  if (form.Timer1.Fire(now)) {
    if (form.TickLog != nullptr) {
      std::fprintf(form.TickLog, "%lld %d\n", static_cast<long long>(now), form.State.Mode);
    }
    PlayTick(form.State, form.Host);
    Present(form);
  }
  return !form.Host.Unloaded;
}

void RunForm1(Form1& form) {
  for (;;) {
    const int64_t now = ClockNow();
    int64_t next = form.Timer1.Enabled ? form.Timer1.Deadline : now + 1'000'000'000;
    if (form.Timer2.Enabled) next = std::min(next, form.Timer2.Deadline);
    SDL_Event event;
    bool got = false;
    if (next > now) {
      // Sleep until the nearest deadline, rounded up to SDL's whole milliseconds.
      const int64_t ms = std::min<int64_t>((next - now + 999'999) / 1'000'000, 1000);
      got = SDL_WaitEventTimeout(&event, static_cast<int>(ms)) == 1;
    } else {
      got = SDL_PollEvent(&event) == 1;
    }
    if (got) {
      if (!DeliverEvent(form, event)) return;
      while (SDL_PollEvent(&event) == 1) {
        if (!DeliverEvent(form, event)) return;
      }
    }
    if (!DeliverTimers(form, ClockNow())) return;
  }
}
