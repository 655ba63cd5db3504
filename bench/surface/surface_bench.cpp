// The play field's hot paths: clearing, the sprites of every tick, the swirl
// shrink, and a banner pass with its glyphs already cached.
#include <benchmark/benchmark.h>

#include "shell/surface.h"
#include "shell/text.h"

namespace {

Picture Sheet() {
  Picture sheet;
  sheet.Width = 496;
  sheet.Height = 32;
  sheet.Pixels.resize(496 * 32);
  for (size_t i = 0; i < sheet.Pixels.size(); ++i) sheet.Pixels[i] = (i * 2654435761u) & 0x00FFFFFF;
  return sheet;
}

void BM_Cls(benchmark::State& state) {
  Surface pict = NewSurface(640, 480);
  for (auto _ : state) {
    Cls(pict);
    benchmark::DoNotOptimize(pict.Pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Cls);

// Sprites land on a different place each time, as the worm and targets do.
void Paint(benchmark::State& state, int size, int sourceX, int sourceSize, RasterOp rop) {
  Surface pict = NewSurface(640, 480);
  const Picture sheet = Sheet();
  int x = 0, y = 0;
  for (auto _ : state) {
    PaintPicture(pict, sheet, x, y, size, size, sourceX, 0, sourceSize, sourceSize, rop);
    benchmark::DoNotOptimize(pict.Pixels.data());
    benchmark::ClobberMemory();
    x = (x + 37) % 600;
    y = (y + 23) % 440;
  }
}

void BM_Or16(benchmark::State& state) {
  Paint(state, 16, 480, 16, vbSrcPaint);
}
void BM_Or32(benchmark::State& state) {
  Paint(state, 32, 0, 32, vbSrcPaint);
}
void BM_And16(benchmark::State& state) {
  Paint(state, 16, 480, 16, vbSrcAnd);
}
void BM_Copy24(benchmark::State& state) {
  Paint(state, 24, 384, 24, vbSrcCopy);
}
void BM_Shrink24To16(benchmark::State& state) {
  Paint(state, 16, 384, 24, vbSrcPaint);
}
BENCHMARK(BM_Or16);
BENCHMARK(BM_Or32);
BENCHMARK(BM_And16);
BENCHMARK(BM_Copy24);
BENCHMARK(BM_Shrink24To16);

void BM_PrintTitle72(benchmark::State& state) {
  Surface pict = NewSurface(640, 480);
  pict.Face = OpenFieldFont();
  if (pict.Face == nullptr) {
    state.SkipWithError("no Japanese font");
    return;
  }
  pict.FontSize = 72;
  pict.CurrentX = 74;
  pict.CurrentY = 120;
  pict.ForeColor = 0x000000FF;
  Print(pict, "The ネルプ");  // warms the glyph cache
  for (auto _ : state) {
    Print(pict, "The ネルプ");
    benchmark::DoNotOptimize(pict.Pixels.data());
    benchmark::ClobberMemory();
  }
  CloseFieldFont(pict.Face);
}
BENCHMARK(BM_PrintTitle72);

}  // namespace
