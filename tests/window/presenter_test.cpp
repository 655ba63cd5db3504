// What the window shows, through every presenter on the window system it is made
// for: the frame and the very field the game drew, tick by tick, and again after
// an exposure or a reset. The screen is read back as the window system holds it:
// SDL's dummy framebuffer, the X server's window (displays.sh starts a 24-bit
// Xvfb) and the compositor's output (a headless sway, read through grim).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "shell/window.h"
#include "shell/window_system.h"

// After gtest: Xlib's macros (None, Bool) would reach into its names.
#if NELUP_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

struct PresenterCase {
  const char* Name;
  PresenterKind Kind;
  const char* Driver;        // SDL's video driver it is tried on
  const char* NeedsDisplay;  // the variable that names that display, if any
  // What the process maps while the presenter shows through shared memory of its own.
  const char* Shares = nullptr;
  X11Sharing Sharing = X11Sharing::FileWherePossible;
};

const PresenterCase Cases[] = {
    {"FramebufferOnDummy", PresenterKind::Framebuffer, "dummy", nullptr},
    // SDL's software renderer: the same code as a GPU's, without GL.
    {"RendererOnDummy", PresenterKind::Renderer, "dummy", nullptr},
    {"X11", PresenterKind::X11, "x11", "DISPLAY", "memfd:nelup-x11-field"},
    // The way of a server that takes no descriptors: a segment the server has read
    // a pattern back from.
    {"X11BySegmentId", PresenterKind::X11, "x11", "DISPLAY", "SYSV", X11Sharing::SegmentId},
    {"FramebufferOnX11", PresenterKind::Framebuffer, "x11", "DISPLAY"},
    {"Wayland", PresenterKind::Wayland, "wayland", "WAYLAND_DISPLAY", "memfd:nelup-field"},
};

// Whether this process maps a file of that name.
bool Maps(const char* name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// The client area as the screen holds it, 0x00RRGGBB per pixel; empty when it
// cannot be read.
using Shot = std::vector<uint32_t>;

std::string Output(const std::string& command) {
  std::string text;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

Shot FromSurface(SDL_Window* window) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (s == nullptr || s->w < ClientWidth || s->h < ClientHeight) return {};
  Shot picture;
  for (int y = 0; y < ClientHeight; ++y) {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < ClientWidth; ++x) {
      Uint32 raw = 0;
      std::memcpy(&raw, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
      Uint8 r = 0, g = 0, b = 0;
      SDL_GetRGB(raw, s->format, &r, &g, &b);
      picture.push_back((uint32_t{r} << 16) | (uint32_t{g} << 8) | b);
    }
  }
  return picture;
}

#if NELUP_X11
// One channel of a pixel as 8 bits, from its mask.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long top = mask >> shift;
  return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / top);
}

Shot FromX(Display* display, ::Window window) {
  XImage* image = XGetImage(display, window, 0, 0, ClientWidth, ClientHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  Shot picture;
  for (int y = 0; y < ClientHeight; ++y) {
    for (int x = 0; x < ClientWidth; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      picture.push_back(Channel(p, image->red_mask) << 16 | Channel(p, image->green_mask) << 8 |
                        Channel(p, image->blue_mask));
    }
  }
  XDestroyImage(image);
  return picture;
}
#endif

// The client area of this process's window on sway's output, through grim.
Shot FromSway() {
  const std::string geometry =
      Output("swaymsg -t get_tree | jq -r 'first(.. | objects | select(.pid? == " +
             std::to_string(getpid()) +
             " and .visible == true)) | "
             "\"\\(.rect.x + .window_rect.x),\\(.rect.y + .window_rect.y) "
             "\\(.window_rect.width)x\\(.window_rect.height)\"'");
  if (geometry.find(std::to_string(ClientWidth) + "x" + std::to_string(ClientHeight)) ==
      std::string::npos) {
    return {};
  }
  const std::string ppm =
      Output("grim -t ppm -g '" + geometry.substr(0, geometry.find('\n')) + "' -");
  const std::string header =
      "P6\n" + std::to_string(ClientWidth) + " " + std::to_string(ClientHeight) + "\n255\n";
  if (ppm.size() != header.size() + size_t{ClientWidth} * ClientHeight * 3 ||
      ppm.compare(0, header.size(), header) != 0) {
    return {};
  }
  Shot picture;
  for (size_t i = header.size(); i < ppm.size(); i += 3) {
    picture.push_back(uint32_t{static_cast<uint8_t>(ppm[i])} << 16 |
                      uint32_t{static_cast<uint8_t>(ppm[i + 1])} << 8 |
                      static_cast<uint8_t>(ppm[i + 2]));
  }
  return picture;
}

// Whether the build has the back end of that video driver's window system: the
// cases on a window system are read back through it.
bool Built(const char* driver) {
  if (std::strcmp(driver, "x11") == 0) return NELUP_X11;
  if (std::strcmp(driver, "wayland") == 0) return NELUP_WAYLAND;
  return true;
}

// SDL's video driver for the next window, and its dummy audio; false when the
// display that driver needs is not there (displays.sh starts them).
bool UseDriver(const char* driver, const char* needsDisplay) {
  if (needsDisplay != nullptr && std::getenv(needsDisplay) == nullptr) return false;
  // Before the window is made: no SDL runs, so none of its threads reads the environment.
  // NOLINTBEGIN(concurrency-mt-unsafe)
  setenv("SDL_VIDEODRIVER", driver, 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // NOLINTEND(concurrency-mt-unsafe)
  return true;
}

class PresenterTest : public ::testing::TestWithParam<PresenterCase> {
 protected:
  void SetUp() override {
    const PresenterCase& c = GetParam();
    if (!Built(c.Driver)) GTEST_SKIP() << "no " << c.Driver << " back end in this build";
    if (!UseDriver(c.Driver, c.NeedsDisplay)) GTEST_SKIP() << "no " << c.NeedsDisplay << " here";
    std::string error;
    Form = CreateForm1(error);
    ASSERT_TRUE(Form) << error;
    if (c.Sharing == X11Sharing::FileWherePossible) {
      ASSERT_TRUE(UsePresenter(*Form, c.Kind)) << c.Name << " cannot start: " << SDL_GetError();
    }
#if NELUP_X11
    if (c.Sharing == X11Sharing::SegmentId) {
      Form->Presentation.reset();
      Form->Presentation = OpenX11Presenter(Form->Window, c.Sharing);
      ASSERT_TRUE(Form->Presentation) << c.Name << " cannot start";
    }
#endif
    if (c.Shares != nullptr) {
      ASSERT_TRUE(Maps(c.Shares)) << "no " << c.Shares << " mapped";
    }
    // No check here rests on where the targets fall; a fixed seed keeps every run alike.
    LoadForm1(*Form, 1);
    ShowForm1(*Form);
#if NELUP_X11
    if (std::strcmp(c.Driver, "x11") == 0) {
      SDL_SysWMinfo info;
      ASSERT_TRUE(WindowSystemInfo(Form->Window, SDL_SYSWM_X11, info));
      Server = XOpenDisplay(nullptr);
      ASSERT_NE(Server, nullptr);
      XWindow = info.info.x11.window;
    }
#endif
  }
  void TearDown() override {
    Form.reset();
#if NELUP_X11
    if (Server != nullptr) XCloseDisplay(Server);
#endif
  }

  Shot Screen() {
    const std::string driver = GetParam().Driver;
#if NELUP_X11
    if (driver == "x11") return FromX(Server, XWindow);
#endif
    if (driver == "wayland") return FromSway();
    return FromSurface(Form->Window);
  }

  // The window as it should be: the sunken frame, and inside it the field.
  Shot Expected() {
    Shot picture(static_cast<size_t>(ClientWidth) * ClientHeight);
    auto at = [&](int x, int y) -> uint32_t& {
      return picture[static_cast<size_t>(y) * ClientWidth + x];
    };
    const int w = ClientWidth;
    const int h = ClientHeight;
    for (int x = 0; x < w; ++x) {
      at(x, 0) = 0x808080;
      at(x, h - 1) = 0xFFFFFF;
      if (x >= 1 && x < w - 1) {
        at(x, 1) = x < w - 2 ? 0x000000 : 0xC0C0C0;
        at(x, h - 2) = 0xC0C0C0;
      }
    }
    for (int y = 0; y < h; ++y) {
      at(0, y) = y < h - 1 ? 0x808080 : 0xFFFFFF;
      at(w - 1, y) = 0xFFFFFF;
      if (y >= 1 && y < h - 1) {
        at(1, y) = y < h - 2 ? 0x000000 : 0xC0C0C0;
        at(w - 2, y) = 0xC0C0C0;
      }
    }
    for (int y = 0; y < PictHeight; ++y) {
      for (int x = 0; x < PictWidth; ++x) {
        const uint32_t c = Form->Pict.Pixels[static_cast<size_t>(y) * PictWidth + x];
        at(x + PictFrame, y + PictFrame) = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
      }
    }
    return picture;
  }

  // Whether the screen shows the window as it should be, within a generous limit:
  // another process's screen takes its time. Meanwhile the window's events go to
  // their handlers and a showing the window system could not take is tried
  // again, as the event loop does.
  ::testing::AssertionResult ShowsTheWindow() {
    const Shot expected = Expected();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const Shot shown = Screen();
      size_t first = 0;
      long wrong = 0;
      for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != expected[i] && wrong++ == 0) first = i;
      }
      if (!shown.empty() && wrong == 0) return ::testing::AssertionSuccess();
      if (std::chrono::steady_clock::now() > deadline) {
        if (shown.empty()) return ::testing::AssertionFailure() << "the screen cannot be read";
        char what[96];
        std::snprintf(what, sizeof what,
                      "%ld pixels differ, the first at (%zu, %zu): %06X for %06X", wrong,
                      first % ClientWidth, first / ClientWidth, shown[first], expected[first]);
        return ::testing::AssertionFailure() << what;
      }
      SDL_Event event;
      while (SDL_PollEvent(&event) == 1) DeliverEvent(*Form, event);
      Present(*Form);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Turns of the event loop without its wait: the timers due, then the showing.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      DeliverTimers(*Form, Form->Timer1.Deadline);
      Present(*Form);
    }
  }
  void Deliver(Uint32 type, Uint8 windowEvent = 0, SDL_Keycode key = 0) {
    SDL_Event e{};
    e.type = type;
    e.window.event = windowEvent;
    if (type == SDL_KEYUP) e.key.keysym.sym = key;
    ASSERT_TRUE(DeliverEvent(*Form, e));
    Present(*Form);
  }

  std::unique_ptr<Form1> Form;
#if NELUP_X11
  Display* Server = nullptr;  // a connection of the test's own, to read the window back
  ::Window XWindow = 0;
#endif
};

TEST_P(PresenterTest, ShowsTheFrameAndTheFieldTickByTick) {
  ASSERT_TRUE(ShowsTheWindow()) << "the first Paint";
  for (int i = 0; i < 20; ++i) {
    Ticks(1);
    ASSERT_TRUE(ShowsTheWindow()) << "title, after tick " << i + 1;
  }
  Deliver(SDL_KEYUP, 0, SDLK_UP);
  ASSERT_EQ(Form->Game.Mode, Playing);
  for (int i = 0; i < 40; ++i) {
    Ticks(1);
    ASSERT_TRUE(ShowsTheWindow()) << "stage 1, after tick " << i + 1;
  }
}

// An exposure shows the kept field again and raises no Paint: a mark the game
// drew stays, as does everything the worm would collide with. After a reset
// (the window resized, a renderer's targets or device lost) everything is sent
// again, frame and all.
TEST_P(PresenterTest, AnExposureAndAResetShowTheKeptFieldAgain) {
  Ticks(5);
  Line(Form->Pict, 10, 10, 12, 12, 0x00123456);
  Present(*Form);
  Deliver(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED);
  EXPECT_EQ(Point(Form->Pict, 11, 11), 0x00123456);
  EXPECT_TRUE(ShowsTheWindow()) << "after an exposure";
  for (Uint32 reset : {Uint32{SDL_RENDER_TARGETS_RESET}, Uint32{SDL_RENDER_DEVICE_RESET}}) {
    Ticks(3);
    Deliver(reset);
    EXPECT_TRUE(ShowsTheWindow()) << "after reset event " << reset;
  }
  Ticks(3);
  Deliver(SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED);
  EXPECT_TRUE(ShowsTheWindow()) << "after the window surface was made anew";
}

// The window shows the field the lightest way its window system offers.
struct Choice {
  const char* Name;
  const char* Driver;
  const char* NeedsDisplay;
  PresenterKind Kind;
};

const Choice Choices[] = {
    {"Dummy", "dummy", nullptr, PresenterKind::Framebuffer},
    {"X11", "x11", "DISPLAY", PresenterKind::X11},
    {"Wayland", "wayland", "WAYLAND_DISPLAY", PresenterKind::Wayland},
};

class PresenterChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(PresenterChoice, IsTheLightestWayTheWindowSystemOffers) {
  const Choice& c = GetParam();
  if (!Built(c.Driver)) GTEST_SKIP() << "no " << c.Driver << " back end in this build";
  if (!UseDriver(c.Driver, c.NeedsDisplay)) GTEST_SKIP() << "no " << c.NeedsDisplay << " here";
  std::string error;
  std::unique_ptr<Form1> form = CreateForm1(error);
  ASSERT_TRUE(form) << error;
  EXPECT_STREQ(NameOf(form->Presentation->Kind), NameOf(c.Kind));
}

// On Wayland the window is made without GL, through the stand-in for the Vulkan
// loader beside the program; made again the ordinary way (as when the Wayland
// presenter cannot start on it) it loads GL, and every presenter may try it.
TEST(WaylandWindow, IsMadeWithoutGlAndAgainWithGlForTheOthers) {
  if (!Built("wayland")) GTEST_SKIP() << "no wayland back end in this build";
  if (!UseDriver("wayland", "WAYLAND_DISPLAY")) GTEST_SKIP() << "no WAYLAND_DISPLAY here";
  std::string error;
  std::unique_ptr<Form1> form = CreateForm1(error);
  ASSERT_TRUE(form) << error;
  EXPECT_TRUE(MadeWithoutGl(form->Window));
  EXPECT_EQ(form->Presentation->Kind, PresenterKind::Wayland);
  EXPECT_TRUE(Maps("libnelup-wayland-surface.so"));
  EXPECT_FALSE(Maps("libEGL"));
  form->Presentation.reset();
  form->Window = ReopenGameWindow(form->Window, error);
  ASSERT_NE(form->Window, nullptr) << error;
  EXPECT_FALSE(MadeWithoutGl(form->Window));
  EXPECT_TRUE(Maps("libEGL"));
  form->Presentation = ChoosePresenter(form->Window);
  ASSERT_TRUE(form->Presentation);
  EXPECT_EQ(form->Presentation->Kind, PresenterKind::Wayland);
  EXPECT_TRUE(UsePresenter(*form, PresenterKind::Renderer)) << SDL_GetError();
}

INSTANTIATE_TEST_SUITE_P(Drivers, PresenterChoice, ::testing::ValuesIn(Choices),
                         [](const ::testing::TestParamInfo<Choice>& info) {
                           return std::string(info.param.Name);
                         });

INSTANTIATE_TEST_SUITE_P(Presenters, PresenterTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<PresenterCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
