// Form1 on SDL2: the window and its framebuffer, the start-up steps, the event
// loop that runs both timers on absolute deadlines, and the Platform the game
// reaches the world through.
#include "shell/window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <pthread.h>
#include <wayland-client.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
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

// SDL 2.26's Wayland driver sets the mouse up through the compositor's seat
// without looking whether there is one, and crashes in SDL_Init on a compositor
// that offers none (weston's headless back end). False only when the compositor
// answers and lists no wl_seat; anything else is left for SDL to find out.
bool WaylandHasSeat() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return true;
  bool seat = false;
  static const wl_registry_listener Listener = {
      [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
      },
      [](void*, wl_registry*, uint32_t) {},
  };
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &Listener, &seat);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return seat || !answered;
}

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
  // SDL has sent its own WM_NAME at once; ours follows it now, not with the next
  // picture, which may come only after a song has loaded.
  XFlush(info.info.x11.display);
}

// The byte order of the 32-bit formats the field is copied into directly.
bool OrderOf(Uint32 format, PixelOrder& order) {
  switch (format) {
    case SDL_PIXELFORMAT_XBGR8888:
    case SDL_PIXELFORMAT_ABGR8888:
      order = PixelOrder::Same;
      return true;
    case SDL_PIXELFORMAT_XRGB8888:
    case SDL_PIXELFORMAT_ARGB8888:
      order = PixelOrder::RedBlueSwapped;
      return true;
    default:
      return false;
  }
}

void CloseRenderer(Form1& form);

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
  CloseRenderer(*this);
  X11.reset();
  // A sound server that still keeps the audio device waiting keeps SDL's audio
  // half set up: SDL is then left as it is, and the process ends without it.
  const bool audioClosed = CloseSound(Host.Music);
  Host.Music = nullptr;
  Host.Stick.reset();
  if (Pict.Face != nullptr) CloseFieldFont(Pict.Face);
  Pict.Face = nullptr;
  if (Window != nullptr) SDL_DestroyWindow(Window);
  if (audioClosed) SDL_Quit();
}

namespace {

// SDL wakes its own wait for events by sending an event to the game's window over
// a second X connection, also while it hands on the very key press or close request
// that ends the game. The X server may take that wake-up only after the window has
// been destroyed on the first connection; its BadWindow then comes back as SDL
// closes the second one, and Xlib's default handler would end the game with status
// 1 in the middle of its close. An event sent to a window that is gone has nobody
// to reach: that error is let pass, every other goes on to the handler before ours.
XErrorHandler HandlerBeforeOurs = nullptr;

int LetLateEventsPass(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return HandlerBeforeOurs != nullptr ? HandlerBeforeOurs(display, error) : 0;
}

// Sets SDL up for the game: its hints, the desktop's video driver and the window
// itself, hidden. Null when there is no display to open it on; error then says why.
SDL_Window* OpenGameWindow(std::string& error) {
  // Before SDL puts its own handler in front, which passes on to this one.
  if (HandlerBeforeOurs == nullptr) HandlerBeforeOurs = XSetErrorHandler(LetLateEventsPass);
  // A window surface is the window system's own framebuffer or none: SDL's
  // stand-in through a renderer would send the whole window every time.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
  // A game that sits on its title screen is no reason to keep the screen awake.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Where a renderer draws the window without a GPU, Mesa's llvmpipe would wake a
  // thread per core for every frame of this small window: drawn on the calling
  // thread it costs a third less. A GPU driver ignores it, the framebuffer path
  // loads no GL at all, and the user's own setting stays. Mesa reads it once,
  // early (as SDL opens the window), so it is set before SDL starts.
  setenv("LP_NUM_THREADS", "0", 0);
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
  const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (driver != nullptr && SDL_strcasecmp(driver, "wayland") == 0 && !WaylandHasSeat()) {
    error = "no display to open the game window on (the Wayland compositor has no seat)";
    return nullptr;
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
  return window;
}

// On a 24-bit X11 window, the field put straight to the window; else the window's
// own framebuffer where it has one in a format the field copies into exactly: no
// GPU context, no scaling, no filtering. Else a renderer, made before the window
// gets its title, since SDL may make the window anew for it.
bool ChoosePresentation(Form1& form) {
  form.X11 = OpenX11Present(form.Window, static_cast<size_t>(ClientWidth) * ClientHeight);
  if (form.X11) return true;
  PixelOrder order;
  SDL_Surface* surface = nullptr;
  if (OrderOf(SDL_GetWindowPixelFormat(form.Window), order)) {
    surface = SDL_GetWindowSurface(form.Window);
  }
  if (surface != nullptr && OrderOf(surface->format->format, order)) return true;
  return UseRenderer(form);
}

// The window's title and icon; it takes only the events the field uses.
void DressWindow(SDL_Window* window) {
  // The field takes only presses and releases; pointer motion and text input
  // would only wake the loop.
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  SDL_StopTextInput();
  SetTitle(window, "The ネルプ");
  SetIcon(window);
}

// Assembles the game around its window: the play field and its font, the sprite
// sheet, the devices, and both timers, which count from now.
void AssembleForm1(Form1& form) {
  form.AppPath = ProgramFolder();
  form.Pict = NewSurface(PictWidth, PictHeight);
  form.Pict.Face = OpenFieldFont();
  form.Img = LoadSpriteSheet();
  form.Host.Window = form.Window;
  form.Host.Stick = MakeSdlJoystick();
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
  if (!ChoosePresentation(*form)) {
    error = std::string("cannot show the game window (") + SDL_GetError() + ")";
    return nullptr;
  }
  DressWindow(window);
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
    // Written out at each change of mode, so that the measurement can follow
    // the modes, and otherwise seldom.
    if (form.TickLog != nullptr) std::setvbuf(form.TickLog, nullptr, _IOFBF, 1 << 16);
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

namespace {

// The boxes to send: all of the field when it is due whole, else what was drawn.
int BoxesToSend(Form1& form, Box* boxes) {
  if (form.WholeDue) {
    boxes[0] = {0, 0, form.Pict.Width, form.Pict.Height};
    return 1;
  }
  const TouchedBoxes& touched = form.Pict.Touched;
  std::copy(touched.Boxes, touched.Boxes + touched.Count, boxes);
  return touched.Count;
}

// Copies a box of the field into a client-area raster with the field at its frame's inset.
void CopyBox(const Surface& pict, const Box& box, uint8_t* client, int pitch, int width, int height,
             PixelOrder order) {
  const int right = std::min(box.Right, width - 2 * PictFrame);
  const int bottom = std::min(box.Bottom, height - 2 * PictFrame);
  if (box.Left >= right || box.Top >= bottom) return;
  auto* destination =
      reinterpret_cast<uint32_t*>(client + (PictFrame + box.Top) * pitch) + PictFrame + box.Left;
  CopyPixels(&pict.Pixels[static_cast<size_t>(box.Top) * pict.Width + box.Left],
             static_cast<size_t>(pict.Width), destination, static_cast<size_t>(pitch) / 4,
             right - box.Left, bottom - box.Top, order);
}

void PresentToWindowSurface(Form1& form) {
  SDL_Surface* target = SDL_GetWindowSurface(form.Window);
  PixelOrder order;
  if (target == nullptr || !OrderOf(target->format->format, order)) return;
  // A new window surface (first show, or the window system replaced it) gets everything.
  if (target != form.Target) {
    form.Target = target;
    form.WholeDue = true;
  }
  Box boxes[TouchedBoxes::Capacity];
  const int count = BoxesToSend(form, boxes);
  if (count == 0) return;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  if (form.WholeDue) DrawFrame(target);
  auto* pixels = static_cast<uint8_t*>(target->pixels);
  for (int i = 0; i < count; ++i) {
    CopyBox(form.Pict, boxes[i], pixels, target->pitch, target->w, target->h, order);
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (form.WholeDue) {
    SDL_UpdateWindowSurface(form.Window);
  } else {
    SDL_Rect rects[TouchedBoxes::Capacity];
    for (int i = 0; i < count; ++i) {
      rects[i] = {PictFrame + boxes[i].Left, PictFrame + boxes[i].Top,
                  boxes[i].Right - boxes[i].Left, boxes[i].Bottom - boxes[i].Top};
    }
    SDL_UpdateWindowSurfaceRects(form.Window, rects, count);
  }
  form.WholeDue = false;
  form.Pict.Touched.Count = 0;
}

// The boxes are packed one after another into the front of the room, so that a
// tick touches only a few pages of it.
void PresentToX11(Form1& form) {
  Box boxes[TouchedBoxes::Capacity];
  const int count = BoxesToSend(form, boxes);
  if (count == 0) return;
  X11Present& x11 = *form.X11;
  const PixelOrder order = PixelOrderOf(x11);
  constexpr size_t RoomWords = static_cast<size_t>(ClientWidth) * ClientHeight;
  uint32_t* room = Room(x11);
  if (form.WholeDue) {
    if (SDL_Surface* client = SDL_CreateRGBSurfaceWithFormatFrom(
            room, ClientWidth, ClientHeight, 32, ClientWidth * 4,
            order == PixelOrder::Same ? SDL_PIXELFORMAT_XBGR8888 : SDL_PIXELFORMAT_XRGB8888)) {
      DrawFrame(client);
      SDL_FreeSurface(client);
    }
    CopyBox(form.Pict, boxes[0], reinterpret_cast<uint8_t*>(room), ClientWidth * 4, ClientWidth,
            ClientHeight, order);
    PutBlock(x11, room, 0, 0, ClientWidth, ClientHeight);
  } else {
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
      const Box& box = boxes[i];
      const int width = box.Right - box.Left;
      const int height = box.Bottom - box.Top;
      const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
      // Boxes that overlap may add up to more than the field: the room is used again.
      if (used + words > RoomWords) {
        Flush(x11);
        room = Room(x11);
        used = 0;
      }
      CopyPixels(&form.Pict.Pixels[static_cast<size_t>(box.Top) * form.Pict.Width + box.Left],
                 static_cast<size_t>(form.Pict.Width), room + used, static_cast<size_t>(width),
                 width, height, order);
      PutBlock(x11, room + used, PictFrame + box.Left, PictFrame + box.Top, width, height);
      used += words;
    }
  }
  Flush(x11);
  form.WholeDue = false;
  form.Pict.Touched.Count = 0;
}

void PresentThroughRenderer(Form1& form) {
  Box boxes[TouchedBoxes::Capacity];
  const int count = BoxesToSend(form, boxes);
  if (count == 0) return;
  if (form.WholeDue) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(form.Texture, nullptr, &pixels, &pitch) != 0) return;
    Uint32 format = 0;
    SDL_QueryTexture(form.Texture, &format, nullptr, nullptr, nullptr);
    if (SDL_Surface* client = SDL_CreateRGBSurfaceWithFormatFrom(pixels, ClientWidth, ClientHeight,
                                                                 32, pitch, format)) {
      DrawFrame(client);
      SDL_FreeSurface(client);
    }
    CopyBox(form.Pict, boxes[0], static_cast<uint8_t*>(pixels), pitch, ClientWidth, ClientHeight,
            form.TextureOrder);
    SDL_UnlockTexture(form.Texture);
  } else {
    // Each box goes up on its own: the texture keeps everything else as it was.
    for (int i = 0; i < count; ++i) {
      const Box& box = boxes[i];
      const SDL_Rect rect{PictFrame + box.Left, PictFrame + box.Top, box.Right - box.Left,
                          box.Bottom - box.Top};
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(form.Texture, &rect, &pixels, &pitch) != 0) return;
      CopyPixels(&form.Pict.Pixels[static_cast<size_t>(box.Top) * form.Pict.Width + box.Left],
                 static_cast<size_t>(form.Pict.Width), static_cast<uint32_t*>(pixels),
                 static_cast<size_t>(pitch) / 4, rect.w, rect.h, form.TextureOrder);
      SDL_UnlockTexture(form.Texture);
    }
  }
  form.WholeDue = false;
  form.Pict.Touched.Count = 0;
  SDL_RenderCopy(form.Renderer, form.Texture, nullptr, nullptr);
  SDL_RenderPresent(form.Renderer);
}

void CloseRenderer(Form1& form) {
  if (form.Texture != nullptr) SDL_DestroyTexture(form.Texture);
  form.Texture = nullptr;
  if (form.Renderer != nullptr) SDL_DestroyRenderer(form.Renderer);
  form.Renderer = nullptr;
}

// Shows the whole client area again as it was last sent.
void Reshow(Form1& form) {
  if (form.Renderer != nullptr) {
    SDL_RenderCopy(form.Renderer, form.Texture, nullptr, nullptr);
    SDL_RenderPresent(form.Renderer);
  } else if (form.X11) {
    form.WholeDue = true;
    Present(form);
  } else if (SDL_GetWindowSurface(form.Window) == form.Target && form.Target != nullptr) {
    SDL_UpdateWindowSurface(form.Window);
  } else {
    Present(form);
  }
}

}  // namespace

bool UseRenderer(Form1& form) {
  CloseRenderer(form);
  form.X11.reset();
  // Pixels one to one and no wait for the screen's refresh, which would hold back the timers.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  form.Renderer = SDL_CreateRenderer(form.Window, -1, 0);
  if (form.Renderer == nullptr) return false;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(form.Renderer, &info);
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
    if (OrderOf(info.texture_formats[i], form.TextureOrder)) {
      format = info.texture_formats[i];
      break;
    }
  }
  if (format != SDL_PIXELFORMAT_UNKNOWN) {
    form.Texture = SDL_CreateTexture(form.Renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                     ClientWidth, ClientHeight);
  }
  if (form.Texture == nullptr) {
    CloseRenderer(form);
    return false;
  }
  SDL_SetTextureBlendMode(form.Texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(form.Texture, SDL_ScaleModeNearest);
  form.WholeDue = true;
  return true;
}

void Present(Form1& form) {
  if (form.Host.Unloaded) return;
  if (form.Renderer != nullptr) {
    PresentThroughRenderer(form);
  } else if (form.X11) {
    PresentToX11(form);
  } else {
    PresentToWindowSurface(form);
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
        Reshow(form);
      } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // SDL makes a new window surface, which may reuse the old one's address.
        form.Target = nullptr;
        form.WholeDue = true;
        Present(form);
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      form.WholeDue = true;
      Present(form);
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The renderer lost its texture with its device: a new one gets everything.
      if (form.Renderer != nullptr) {
        UseRenderer(form);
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

namespace {

// The measurement build's line for a play tick: its time and the mode it runs in,
// written out at once when the mode has changed.
void LogTick(Form1& form, int64_t now) {
  if (form.TickLog == nullptr) return;
  // to_chars: the log must cost the loop it measures next to nothing.
  char line[32];
  char* end = std::to_chars(line, line + sizeof line - 6, now).ptr;
  *end++ = ' ';
  end = std::to_chars(end, line + sizeof line - 1, form.State.Mode).ptr;
  *end++ = '\n';
  std::fwrite(line, 1, static_cast<size_t>(end - line), form.TickLog);
  if (form.State.Mode != form.TickLogMode) std::fflush(form.TickLog);
  form.TickLogMode = form.State.Mode;
}

}  // namespace

bool DeliverTimers(Form1& form, int64_t now) {
  if (form.Host.Unloaded) return false;
  if (form.Timer2.Fire(now) && form.Host.Music != nullptr) MusicWatch(*form.Host.Music);
  if (form.Timer1.Fire(now) && !PlayTickIsIdle(form.State)) {
    LogTick(form, now);
    PlayTick(form.State, form.Host);
    // A tick that leads to a still screen is the last one logged before it.
    if (PlayTickIsIdle(form.State)) LogTick(form, now);
    Present(form);
  }
  return !form.Host.Unloaded;
}

namespace {

// The play ticks that fell due while a tick could change nothing are let pass
// unwoken; the timer stays on its grid, so that a tick after an event comes when
// it would have come.
void PassIdleTicks(Form1& form, int64_t now) {
  if (!PlayTickIsIdle(form.State)) return;
  while (form.Timer1.Fire(now)) {
  }
}

// SDL's own X connection, where the window's events arrive, or null on another
// window system.
Display* EventConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  return info.info.x11.display;
}

// On X the loop sleeps on SDL's connection itself, and lets SDL read it only when
// it holds something: SDL's own wait reads the connection a dozen times over at
// every wake-up, also for a play tick that brings no event. SIGINT and SIGTERM,
// which SDL turns into a quit when it next looks, are held back outside the sleep
// and let through only inside it, so that one always cuts the sleep short.
class XEventWait {
 public:
  explicit XEventWait(Display* connection) : Connection(connection) {
    if (Connection == nullptr) return;
    sigset_t quits;
    sigemptyset(&quits);
    sigaddset(&quits, SIGINT);
    sigaddset(&quits, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quits, &Before);
    Sleeping = Before;
    sigdelset(&Sleeping, SIGINT);
    sigdelset(&Sleeping, SIGTERM);
  }
  ~XEventWait() {
    if (Connection != nullptr) pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  }
  XEventWait(const XEventWait&) = delete;
  XEventWait& operator=(const XEventWait&) = delete;

  bool Active() const { return Connection != nullptr; }

  // Sleeps up to ns; true when SDL has something to read, or a signal came.
  bool Wait(int64_t ns) {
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
    pollfd connection{ConnectionNumber(Connection), POLLIN, 0};
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                           static_cast<long>(ns % 1'000'000'000)};
    return ppoll(&connection, 1, &timeout, &Sleeping) != 0;
  }

 private:
  Display* Connection;
  unsigned long FlushedBefore = 0;  // the next request's number at the last flush
  sigset_t Before{};
  sigset_t Sleeping{};
};

// However quiet the connection, SDL looks at least this often (ns), for what it
// keeps on its own: a quit from a signal another thread took, focus it hands on late.
constexpr int64_t LongestUnpumped = 250'000'000;

}  // namespace

void RunForm1(Form1& form) {
  XEventWait x11(EventConnection(form.Window));
  int64_t pumped = ClockNow();
  for (;;) {
    const int64_t now = ClockNow();
    const bool ticking = form.Timer1.Enabled && !PlayTickIsIdle(form.State);
    int64_t next = ticking ? form.Timer1.Deadline : now + 1'000'000'000;
    // While the play tick runs, the music watch comes with it, at most one play
    // period late: the loop then wakes 25 times a second instead of 35.
    if (form.Timer2.Enabled && !ticking) next = std::min(next, form.Timer2.Deadline);
    SDL_Event event;
    bool got = false;
    if (x11.Active()) {
      if (next > now && now - pumped < LongestUnpumped && !x11.Wait(next - now)) {
        // Slept until the deadline, and nothing came.
      } else {
        got = SDL_PollEvent(&event) == 1;
        pumped = ClockNow();
      }
    } else if (next > now) {
      // Sleep until the nearest deadline, rounded up to SDL's whole milliseconds.
      const int64_t ms = std::min<int64_t>((next - now + 999'999) / 1'000'000, 1000);
      got = SDL_WaitEventTimeout(&event, static_cast<int>(ms)) == 1;
    } else {
      got = SDL_PollEvent(&event) == 1;
    }
    if (got) {
      PassIdleTicks(form, ClockNow());
      if (!DeliverEvent(form, event)) return;
      while (SDL_PollEvent(&event) == 1) {
        if (!DeliverEvent(form, event)) return;
      }
    }
    if (!DeliverTimers(form, ClockNow())) return;
  }
}
