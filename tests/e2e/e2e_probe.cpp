// A small helper for the end-to-end test of the window: it reads screenshots,
// measures recorded sound, and asks a window to close the way a window manager does.
//
//   e2e_probe count SHOT.png X Y W H RRGGBB...   pixels in the box of any listed colour
//   e2e_probe differ A.png B.png X Y W H         pixels in the box that differ
//   e2e_probe rms RAW.s16 [N [from-sound]]       RMS of the first N 16-bit samples, full scale 1;
//                                                with from-sound, the first N from the first
//                                                one that is not silence
//   e2e_probe close WINDOW                       sends WM_DELETE_WINDOW to the window
//   e2e_probe banner SHOT.png STAGE KIND...      per mille of the pixels that the game's
//                                                banners colour which the shot shows alike
//   e2e_probe climb SHOT.png                     per mille of the pixels of a worm gone
//                                                straight up from the start to the top wall
//                                                which the shot shows alike
//   e2e_probe premise SEED TICKS                 whether, with the random source started
//                                                from SEED, a first stage started after any
//                                                0 to TICKS title ticks and lost without
//                                                steering eats no target, nor does its
//                                                restart by a double click
//   e2e_probe lost-window WINDOW SEED TICKS      the same, read from the window as the X
//                                                server holds it, within one level of each
//                                                of the screen's channels
//   e2e_probe pixel WINDOW X Y                   the window's pixel as the X server holds
//                                                it, scaled from its visual's channels to
//                                                8 bits: RRGGBB (a screenshot tool may round)
//   e2e_probe lost SHOT.png SEED TICKS           the number of title ticks (0 to TICKS)
//                                                after which a first stage, started from
//                                                SEED and lost without steering, leaves
//                                                the field exactly as the shot shows it
//   e2e_probe decoy BYTES                        a System V segment of this process's IPC
//                                                namespace filled with magenta, readable
//                                                by all: prints its id and keeps it until
//                                                killed
//   e2e_probe server-segment ID                  the pixels of 16 x 16 that the X server
//                                                shows magenta when told to put an image
//                                                from the segment of that id, unchecked
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "shell/random_source.h"
#include "shell/sprite_sheet.h"
#include "shell/surface.h"
#include "shell/text.h"

namespace {

struct Rgb {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Bytes;  // R, G, B per pixel
};

bool ReadPng(const char* path, Rgb& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path) == 0) return false;
  png.format = PNG_FORMAT_RGB;
  image.Width = static_cast<int>(png.width);
  image.Height = static_cast<int>(png.height);
  image.Bytes.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image.Bytes.data(), 0, nullptr) != 0;
}

uint32_t At(const Rgb& image, int x, int y) {
  const uint8_t* p = &image.Bytes[(static_cast<size_t>(y) * image.Width + x) * 3];
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

struct Box {
  int X, Y, W, H;
};

Box BoxOf(char** argv, const Rgb& image) {
  Box box{std::atoi(argv[0]), std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3])};
  box.W = std::min(box.W, image.Width - box.X);
  box.H = std::min(box.H, image.Height - box.Y);
  return box;
}

int Count(int argc, char** argv) {
  Rgb image;
  if (argc < 6 || !ReadPng(argv[0], image)) return 2;
  const Box box = BoxOf(argv + 1, image);
  std::vector<uint32_t> colours;
  for (int i = 5; i < argc; ++i) colours.push_back(std::strtoul(argv[i], nullptr, 16));
  long count = 0;
  for (int y = box.Y; y < box.Y + box.H; ++y) {
    for (int x = box.X; x < box.X + box.W; ++x) {
      const uint32_t c = At(image, x, y);
      for (uint32_t wanted : colours) count += c == wanted ? 1 : 0;
    }
  }
  std::printf("%ld\n", count);
  return 0;
}

int Differ(int argc, char** argv) {
  Rgb a;
  Rgb b;
  if (argc < 6 || !ReadPng(argv[0], a) || !ReadPng(argv[1], b)) return 2;
  if (a.Width != b.Width || a.Height != b.Height) return 2;
  const Box box = BoxOf(argv + 2, a);
  long count = 0;
  for (int y = box.Y; y < box.Y + box.H; ++y) {
    for (int x = box.X; x < box.X + box.W; ++x) count += At(a, x, y) != At(b, x, y) ? 1 : 0;
  }
  std::printf("%ld\n", count);
  return 0;
}

int Rms(int argc, char** argv) {
  if (argc < 1) return 2;
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) return 2;
  const long limit = argc > 1 ? std::atol(argv[1]) : -1;
  const bool fromSound = argc > 2 && std::strcmp(argv[2], "from-sound") == 0;
  double sum = 0;
  long n = 0;
  int16_t sample = 0;
  while (n != limit && in.read(reinterpret_cast<char*>(&sample), sizeof sample)) {
    if (fromSound && n == 0 && sample == 0) continue;
    const double v = sample / 32768.0;
    sum += v * v;
    ++n;
  }
  std::printf("%.6f\n", n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0);
  return 0;
}

int Close(int argc, char** argv) {
  if (argc < 1) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  const Window window = std::strtoul(argv[0], nullptr, 0);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

// One channel of a raw pixel as 8 bits from the screen's own levels: the top 8
// bits of a wider channel, a narrower one scaled.
unsigned Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long top = mask >> shift;
  const unsigned long level = (pixel & mask) >> shift;
  int bits = 0;
  while ((top >> bits) != 0) ++bits;
  if (bits >= 8) return static_cast<unsigned>(level >> (bits - 8));
  return static_cast<unsigned>(level * 255 / top);
}

int Pixel(int argc, char** argv) {
  if (argc < 3) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  const Window window = std::strtoul(argv[0], nullptr, 0);
  XImage* image =
      XGetImage(display, window, std::atoi(argv[1]), std::atoi(argv[2]), 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 2;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  std::printf("%02X%02X%02X\n", Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
              Channel(pixel, image->blue_mask));
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}

// Only the field and its font are used by a banner; the replayed game draws from
// the window's own random source.
struct BannerPlatform final : Platform {
  using Platform::Platform;
  double Rnd() override { return Random.Next(); }
  void Caption(std::string_view) override {}
  void PlayMusic(int16_t) override {}
  void StopMusic() override {}
  void PlayEffect(int16_t) override {}
  void Unload() override {}
  uint32_t joySetCapture(uint32_t) override { return 1; }
  uint32_t joyReleaseCapture(uint32_t) override { return 1; }
  uint32_t joyGetPosEx(uint32_t, JOYINFOEX&) override { return 1; }
  RandomSource Random;
};

// The per mille of the pixels that draw() colours on the field which the shot
// shows alike, two pixels in.
template <typename Draw>
long Alike(const Rgb& image, Draw draw) {
  Surface pict = NewSurface(PictWidth, PictHeight);
  Surface unlit = NewSurface(PictWidth, PictHeight);
  pict.Face = OpenFieldFont();
  unlit.Face = pict.Face;
  Line(unlit, 0, 0, unlit.Width - 1, unlit.Height - 1, 0x00FFFFFF);
  const Picture img = LoadSpriteSheet();
  BannerPlatform platform(pict, img);
  // Once more onto white, so that the black passes show as drawn pixels too.
  BannerPlatform marker(unlit, img);
  draw(platform);
  draw(marker);
  long drawn = 0;
  long alike = 0;
  for (int y = 0; y < pict.Height; ++y) {
    for (int x = 0; x < pict.Width; ++x) {
      const uint32_t c = pict.Pixels[static_cast<size_t>(y) * pict.Width + x];
      const uint32_t m = unlit.Pixels[static_cast<size_t>(y) * unlit.Width + x];
      // Untouched pixels keep the two grounds apart; every pass paints both alike.
      // Black passes are left out: a black field would match them by chance.
      if (c != m || c == 0) continue;
      ++drawn;
      const uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
      if (x + 2 < image.Width && y + 2 < image.Height && At(image, x + 2, y + 2) == rgb) ++alike;
    }
  }
  if (pict.Face != nullptr) CloseFieldFont(pict.Face);
  return drawn > 0 ? alike * 1000 / drawn : 0;
}

// The banners drawn by the game itself onto a black field: the pixels they
// colour should show in the screenshot in the same colour.
int Banner(int argc, char** argv) {
  Rgb image;
  if (argc < 3 || !ReadPng(argv[0], image)) return 2;
  const auto stage = static_cast<int16_t>(std::atoi(argv[1]));
  std::printf("%ld\n", Alike(image, [&](BannerPlatform& platform) {
                GameState g;
                g.Stage = stage;
                for (int i = 2; i < argc; ++i) {
                  DrawBanner(g, platform, static_cast<int16_t>(std::atoi(argv[i])));
                }
              }));
  return 0;
}

// A worm that crawls straight up from the start (320, 240), one segment every
// 8 pixels, and loses at the top wall on its 30th step: its last 19 segments,
// from the head at the wall down to above the middle, where the banners are.
int Climb(int argc, char** argv) {
  Rgb image;
  if (argc < 1 || !ReadPng(argv[0], image)) return 2;
  std::printf("%ld\n", Alike(image, [](BannerPlatform& platform) {
                for (int step = 12; step <= 30; ++step) {
                  PaintPicture(platform.Pict, platform.Img, 320, 240 - 8 * step, 16, 16, 480, 0, 16,
                               16, vbSrcPaint);
                }
              }));
  return 0;
}

// Replays the game as the window runs it from the seed: the title for n ticks, then
// the Up key's release, a stage lost without steering, a double click and the
// restart lost too, for every n up to the limit.
int Premise(int argc, char** argv) {
  if (argc < 2) return 2;
  const auto seed = static_cast<uint32_t>(std::strtoul(argv[0], nullptr, 10));
  const int ticks = std::atoi(argv[1]);
  const Picture img = LoadSpriteSheet();
  Surface titleField = NewSurface(PictWidth, PictHeight);
  Surface playField = NewSurface(PictWidth, PictHeight);
  BannerPlatform title(titleField, img);
  BannerPlatform play(playField, img);
  title.Random.Seed(seed);
  GameState g;
  GameLoad(g, title);
  for (int n = 0; n <= ticks; ++n) {
    GameState stage = g;
    play.Random = title.Random;
    KeyUp(stage, play, vbKeyUp);
    // Grace ends on the 30th step, where the worm meets the top wall.
    for (int t = 0; t < 31; ++t) PlayTick(stage, play);
    const bool firstEats = stage.HiScore > 0 || stage.Mode != GameOver;
    DblClick(stage, play);
    for (int t = 0; t < 31; ++t) PlayTick(stage, play);
    if (firstEats || stage.HiScore > 0 || stage.Mode != GameOver) {
      std::printf("a stage started after %d title ticks has a target on the worm's way up (%s)\n",
                  n, firstEats ? "the first stage" : "its restart");
      return 1;
    }
    PlayTick(g, title);
  }
  std::printf("no target on the worm's way up after 0 to %d title ticks\n", ticks);
  return 0;
}

// Replays the title for n ticks and a stage started then and lost without steering,
// for every n up to the limit, until one leaves the field as shows(field) finds it.
// Prints that n, or says that none did.
template <typename Shows>
int FindLost(const char* seedText, const char* ticksText, Shows shows) {
  const auto seed = static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10));
  const int ticks = std::atoi(ticksText);
  const Picture img = LoadSpriteSheet();
  Surface titleField = NewSurface(PictWidth, PictHeight);
  Surface playField = NewSurface(PictWidth, PictHeight);
  titleField.Face = OpenFieldFont();
  playField.Face = titleField.Face;
  BannerPlatform title(titleField, img);
  BannerPlatform play(playField, img);
  title.Random.Seed(seed);
  GameState g;
  GameLoad(g, title);
  int found = -1;
  for (int n = 0; n <= ticks && found < 0; ++n) {
    GameState stage = g;
    play.Random = title.Random;
    KeyUp(stage, play, vbKeyUp);
    for (int t = 0; t < 200 && stage.Mode == Playing; ++t) PlayTick(stage, play);
    if (shows(playField)) found = n;
    PlayTick(g, title);
  }
  if (titleField.Face != nullptr) CloseFieldFont(titleField.Face);
  if (found < 0) {
    std::printf("no stage started after 0 to %d title ticks looks like the picture\n", ticks);
    return 1;
  }
  std::printf("%d\n", found);
  return 0;
}

uint32_t Rgb24(uint32_t c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The shot shows the field exactly, text and all, inside the window's frame.
int Lost(int argc, char** argv) {
  Rgb image;
  if (argc < 3 || !ReadPng(argv[0], image)) return 2;
  if (image.Width < PictWidth + 4 || image.Height < PictHeight + 4) return 2;
  return FindLost(argv[1], argv[2], [&](const Surface& field) {
    for (int y = 0; y < PictHeight; ++y) {
      for (int x = 0; x < PictWidth; ++x) {
        if (At(image, x + 2, y + 2) !=
            Rgb24(field.Pixels[static_cast<size_t>(y) * PictWidth + x])) {
          return false;
        }
      }
    }
    return true;
  });
}

// The window, as the X server holds it, shows the field exactly where its visual's
// channels have 8 bits or more, and within one step of each narrower one (a 16-bit
// screen has 32 or 64 levels a channel).
int LostWindow(int argc, char** argv) {
  if (argc < 3) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  const Window window = std::strtoul(argv[0], nullptr, 0);
  XImage* image =
      XGetImage(display, window, 0, 0, PictWidth + 4, PictHeight + 4, AllPlanes, ZPixmap);
  if (image == nullptr) return 2;
  auto step = [](unsigned long mask) {
    int bits = 0;
    for (; mask != 0; mask >>= 1) bits += static_cast<int>(mask & 1);
    return bits >= 8 ? 0 : (255 + (1 << bits) - 2) / ((1 << bits) - 1);
  };
  const int steps[3] = {step(image->red_mask), step(image->green_mask), step(image->blue_mask)};
  const int result = FindLost(argv[1], argv[2], [&](const Surface& field) {
    for (int y = 0; y < PictHeight; ++y) {
      for (int x = 0; x < PictWidth; ++x) {
        const unsigned long pixel = XGetPixel(image, x + 2, y + 2);
        const uint32_t c = field.Pixels[static_cast<size_t>(y) * PictWidth + x];
        const int shown[3] = {static_cast<int>(Channel(pixel, image->red_mask)),
                              static_cast<int>(Channel(pixel, image->green_mask)),
                              static_cast<int>(Channel(pixel, image->blue_mask))};
        const int drawn[3] = {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                              static_cast<int>((c >> 16) & 0xFF)};
        for (int i = 0; i < 3; ++i) {
          if (std::abs(shown[i] - drawn[i]) > steps[i]) return false;
        }
      }
    }
    return true;
  });
  XDestroyImage(image);
  XCloseDisplay(display);
  return result;
}

// Magenta in the X server's 32-bit words, whichever of red and blue comes first.
constexpr uint32_t Magenta = 0x00FF00FF;

int Decoy(int argc, char** argv) {
  if (argc < 1) return 2;
  const size_t bytes = std::strtoul(argv[0], nullptr, 10);
  // Readable by all, as the X server wants a segment to be for a client it cannot
  // name (one over TCP).
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0644);
  if (id < 0) return 1;
  void* address = shmat(id, nullptr, 0);
  // Gone with this process; the server may still attach it meanwhile.
  shmctl(id, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return 1;
  auto* words = static_cast<uint32_t*>(address);
  for (size_t i = 0; i < bytes / 4; ++i) words[i] = Magenta;
  std::printf("%d\n", id);
  std::fflush(stdout);
  for (;;) pause();
}

int ServerSegment(int argc, char** argv) {
  if (argc < 1) return 2;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) return 2;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_shm_seg_t segment = xcb_generate_id(connection);
  const auto id = static_cast<uint32_t>(std::strtoul(argv[0], nullptr, 10));
  xcb_generic_error_t* error =
      xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, id, 1));
  long magenta = 0;
  if (error == nullptr) {
    constexpr int Side = 16;
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, screen->root_depth, pixmap, screen->root, Side, Side);
    const xcb_gcontext_t context = xcb_generate_id(connection);
    xcb_create_gc(connection, context, pixmap, 0, nullptr);
    xcb_shm_put_image(connection, pixmap, context, Side, Side, 0, 0, Side, Side, 0, 0,
                      screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, Side, Side, ~0u),
        nullptr);
    if (image != nullptr && xcb_get_image_data_length(image) >= Side * Side * 4) {
      const uint8_t* data = xcb_get_image_data(image);
      for (int i = 0; i < Side * Side; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, data + i * 4, 4);
        magenta += (word & 0x00FFFFFF) == Magenta ? 1 : 0;
      }
    }
    std::free(image);
  }
  std::free(error);
  xcb_disconnect(connection);
  std::printf("%ld\n", magenta);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  if (command == "count") return Count(argc - 2, argv + 2);
  if (command == "differ") return Differ(argc - 2, argv + 2);
  if (command == "rms") return Rms(argc - 2, argv + 2);
  if (command == "close") return Close(argc - 2, argv + 2);
  if (command == "banner") return Banner(argc - 2, argv + 2);
  if (command == "climb") return Climb(argc - 2, argv + 2);
  if (command == "premise") return Premise(argc - 2, argv + 2);
  if (command == "lost") return Lost(argc - 2, argv + 2);
  if (command == "pixel") return Pixel(argc - 2, argv + 2);
  if (command == "lost-window") return LostWindow(argc - 2, argv + 2);
  if (command == "decoy") return Decoy(argc - 2, argv + 2);
  if (command == "server-segment") return ServerSegment(argc - 2, argv + 2);
  return 2;
}
