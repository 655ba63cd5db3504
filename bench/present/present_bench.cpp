// What presenting one tick costs the main thread, before the window system's share:
// a title tick's thirty particles, then either the touched boxes copied into a
// window-sized XRGB8888 raster, or packed one after another (as the X11 window
// takes them), or (as the window did before) the field's rows
// compared with a kept copy, the changed span kept and converted by SDL. And a
// whole field, as after a wipe or a stage start, both ways, and converted to a
// 16-bit or 30-bit screen's own levels.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/pixel_copy.h"
#include "shell/surface.h"

namespace {

constexpr int FieldWidth = 630;
constexpr int FieldHeight = 451;
constexpr int ClientWidth = FieldWidth + 4;
constexpr int ClientHeight = FieldHeight + 4;
constexpr int Frame = 2;

Picture Sheet() {
  Picture sheet;
  sheet.Width = 496;
  sheet.Height = 32;
  sheet.Pixels.resize(496 * 32);
  for (size_t i = 0; i < sheet.Pixels.size(); ++i) sheet.Pixels[i] = (i * 2654435761u) & 0x00FFFFFF;
  return sheet;
}

// Thirty 16 x 16 particles at scattered places, a little further on each tick.
struct TitleTicks {
  Surface Pict = NewSurface(FieldWidth, FieldHeight);
  Picture Img = Sheet();
  int Tick = 0;
  void Draw() {
    for (int i = 0; i < 30; ++i) {
      const int x = (i * 97 + Tick * 3) % (FieldWidth - 16);
      const int y = (i * 61 + Tick * 2) % (FieldHeight - 16);
      PaintPicture(Pict, Img, x, y, 16, 16, 384, 0, 16, 16, vbSrcPaint);
    }
    ++Tick;
  }
};

void BM_TitleTickTouchedBoxes(benchmark::State& state) {
  TitleTicks ticks;
  std::vector<uint32_t> window(static_cast<size_t>(ClientWidth) * ClientHeight);
  for (auto _ : state) {
    ticks.Draw();
    const TouchedBoxes& touched = ticks.Pict.Touched;
    for (int i = 0; i < touched.Count; ++i) {
      const Box& b = touched.Boxes[i];
      CopyPixels(&ticks.Pict.Pixels[static_cast<size_t>(b.Top) * FieldWidth + b.Left], FieldWidth,
                 &window[static_cast<size_t>(Frame + b.Top) * ClientWidth + Frame + b.Left],
                 ClientWidth, b.Right - b.Left, b.Bottom - b.Top, PixelOrder::RedBlueSwapped);
    }
    ticks.Pict.Touched.Count = 0;
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TitleTickTouchedBoxes);

// As the X11 window takes them: each box packed after the one before at the front
// of a window-sized staging buffer, rows one after another.
void BM_TitleTickPackedBoxes(benchmark::State& state) {
  TitleTicks ticks;
  std::vector<uint32_t> staging(static_cast<size_t>(ClientWidth) * ClientHeight);
  for (auto _ : state) {
    ticks.Draw();
    const TouchedBoxes& touched = ticks.Pict.Touched;
    size_t used = 0;
    for (int i = 0; i < touched.Count; ++i) {
      const Box& b = touched.Boxes[i];
      const int width = b.Right - b.Left;
      const int height = b.Bottom - b.Top;
      CopyPixels(&ticks.Pict.Pixels[static_cast<size_t>(b.Top) * FieldWidth + b.Left], FieldWidth,
                 &staging[used], static_cast<size_t>(width), width, height,
                 PixelOrder::RedBlueSwapped);
      used += static_cast<size_t>(width) * static_cast<size_t>(height);
    }
    ticks.Pict.Touched.Count = 0;
    benchmark::DoNotOptimize(staging.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TitleTickPackedBoxes);

void BM_TitleTickRowDiffAndSdlConvert(benchmark::State& state) {
  TitleTicks ticks;
  std::vector<uint32_t> shown(ticks.Pict.Pixels.size());
  std::vector<uint32_t> window(static_cast<size_t>(ClientWidth) * ClientHeight);
  const size_t rowBytes = FieldWidth * sizeof(uint32_t);
  for (auto _ : state) {
    ticks.Draw();
    ticks.Pict.Touched.Count = 0;
    auto same = [&](int y) {
      const size_t at = static_cast<size_t>(y) * FieldWidth;
      return std::memcmp(&ticks.Pict.Pixels[at], &shown[at], rowBytes) == 0;
    };
    int first = 0;
    int last = FieldHeight - 1;
    while (first < FieldHeight && same(first)) ++first;
    if (first == FieldHeight) continue;
    while (last > first && same(last)) --last;
    const int rows = last - first + 1;
    const uint32_t* source = &ticks.Pict.Pixels[static_cast<size_t>(first) * FieldWidth];
    std::copy(source, source + static_cast<size_t>(rows) * FieldWidth,
              &shown[static_cast<size_t>(first) * FieldWidth]);
    SDL_ConvertPixels(FieldWidth, rows, SDL_PIXELFORMAT_XBGR8888, source, FieldWidth * 4,
                      SDL_PIXELFORMAT_XRGB8888,
                      &window[static_cast<size_t>(Frame + first) * ClientWidth + Frame],
                      ClientWidth * 4);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TitleTickRowDiffAndSdlConvert);

// The whole field into the window's raster, in the screen's order.
void WholeField(benchmark::State& state, PixelOrder order) {
  TitleTicks ticks;
  for (int i = 0; i < 40; ++i) ticks.Draw();
  std::vector<uint32_t> window(static_cast<size_t>(ClientWidth) * ClientHeight);
  for (auto _ : state) {
    CopyPixels(ticks.Pict.Pixels.data(), FieldWidth, &window[Frame * ClientWidth + Frame],
               ClientWidth, FieldWidth, FieldHeight, order);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * FieldWidth * FieldHeight * 4);
}
void BM_WholeFieldSwapped(benchmark::State& state) {
  WholeField(state, PixelOrder::RedBlueSwapped);
}
BENCHMARK(BM_WholeFieldSwapped);
void BM_WholeFieldSameOrder(benchmark::State& state) {
  WholeField(state, PixelOrder::Same);
}
BENCHMARK(BM_WholeFieldSameOrder);

void BM_WholeFieldSdlConvert(benchmark::State& state) {
  TitleTicks ticks;
  for (int i = 0; i < 40; ++i) ticks.Draw();
  std::vector<uint32_t> window(static_cast<size_t>(ClientWidth) * ClientHeight);
  for (auto _ : state) {
    SDL_ConvertPixels(FieldWidth, FieldHeight, SDL_PIXELFORMAT_XBGR8888, ticks.Pict.Pixels.data(),
                      FieldWidth * 4, SDL_PIXELFORMAT_XRGB8888,
                      &window[Frame * ClientWidth + Frame], ClientWidth * 4);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * FieldWidth * FieldHeight * 4);
}
BENCHMARK(BM_WholeFieldSdlConvert);

}  // namespace

// The whole field converted to a 16-bit (5-6-5) or 30-bit screen's own levels, as
// the X11 window packs it there.
void WholeFieldConverted(benchmark::State& state, const uint32_t (&masks)[3], int bytes) {
  TitleTicks ticks;
  for (int i = 0; i < 40; ++i) ticks.Draw();
  ScreenLevels levels;
  if (!LevelsOf(masks[0], masks[1], masks[2], bytes, levels)) {
    state.SkipWithError("masks refused");
    return;
  }
  std::vector<uint8_t> staging(static_cast<size_t>(FieldWidth) * FieldHeight * bytes);
  for (auto _ : state) {
    ConvertPixels(ticks.Pict.Pixels.data(), FieldWidth, staging.data(),
                  static_cast<size_t>(FieldWidth) * bytes, FieldWidth, FieldHeight, levels);
    benchmark::DoNotOptimize(staging.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * FieldWidth * FieldHeight * 4);
}
void BM_WholeFieldConverted16(benchmark::State& state) {
  WholeFieldConverted(state, {0xF800, 0x07E0, 0x001F}, 2);
}
BENCHMARK(BM_WholeFieldConverted16);
void BM_WholeFieldConverted30(benchmark::State& state) {
  WholeFieldConverted(state, {0x3FF00000, 0x000FFC00, 0x000003FF}, 4);
}
BENCHMARK(BM_WholeFieldConverted30);
