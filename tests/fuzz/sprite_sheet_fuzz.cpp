// Feeds arbitrary bytes to the sprite-sheet and icon decoders. Whatever the bytes,
// a decode either succeeds with a picture of the promised size or fails and leaves
// the sheet all black at 496 x 32, and never crashes, leaks or reads out of bounds.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "shell/sprite_sheet.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);

  // Start from a sheet with something in it: a failed decode must blacken it.
  Picture sheet;
  sheet.Width = 3;
  sheet.Height = 1;
  sheet.Pixels = {0xFFFFFF, 0x123456, 0x00FF00};
  const bool decoded = DecodeSpriteSheet(bytes, sheet);
  Require(sheet.Width == SheetWidth && sheet.Height == SheetHeight);
  Require(sheet.Pixels.size() == size_t{SheetWidth} * SheetHeight);
  for (const uint32_t pixel : sheet.Pixels) {
    Require((pixel & 0xFF000000u) == 0);  // 0x00BBGGRR
    if (!decoded) Require(pixel == 0);
  }

  int width = -1, height = -1;
  std::vector<uint8_t> rgba;
  if (DecodeIcon(bytes, width, height, rgba)) {
    Require(width > 0 && height > 0);
    Require(rgba.size() == size_t(width) * size_t(height) * 4);
  }
  return 0;
}
