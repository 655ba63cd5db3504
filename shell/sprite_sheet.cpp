// The sprite sheet and the window icons: PNG files from assets/, assembled into
// the program and decoded with libpng's simplified reader.
#include "shell/sprite_sheet.h"

#include <png.h>

#include <cstddef>

// Each picture is one run of bytes between a start and an end label.
#define NELUP_EMBED(name, file)              \
  asm(".pushsection .rodata\n"               \
      ".balign 16\n"                         \
      ".globl " #name                        \
      "_start\n"                             \
      ".hidden " #name "_start\n" #name      \
      "_start:\n"                            \
      ".incbin \"" NELUP_ASSETS_DIR "/" file \
      "\"\n"                                 \
      ".globl " #name                        \
      "_end\n"                               \
      ".hidden " #name "_end\n" #name        \
      "_end:\n"                              \
      ".popsection\n");                      \
  extern "C" const uint8_t name##_start[];   \
  extern "C" const uint8_t name##_end[];

// Places the sheet and six icon sizes in the program's read-only data and turns them into pixels
// on request. The Embedded functions give views of the raw PNG bytes, and the decoders hand such
// bytes to ReadPng, which checks the size and releases libpng's state on each way out. The sheet
// is then packed into one 32-bit value per pixel, while icons stay as RGBA bytes. Nothing decoded
// is kept here, so each load decodes again.
NELUP_EMBED(nelup_sprites_png, "sprites.png")
NELUP_EMBED(nelup_icon16_png, "icon-16.png")
NELUP_EMBED(nelup_icon32_png, "icon-32.png")
NELUP_EMBED(nelup_icon48_png, "icon-48.png")
NELUP_EMBED(nelup_icon64_png, "icon-64.png")
NELUP_EMBED(nelup_icon128_png, "icon-128.png")
NELUP_EMBED(nelup_icon256_png, "icon-256.png")

namespace {

// The length is the distance between the two labels; the span owns nothing and stays valid as long
// as the program runs.
std::span<const uint8_t> Between(const uint8_t* start, const uint8_t* end) {
  return {start, static_cast<size_t>(end - start)};
}

// Reads a PNG from memory into 8-bit pixels of the given format. Any failure,
// including a picture of another size than asked (when asked), answers false.
bool ReadPng(std::span<const uint8_t> png, uint32_t format, int wantWidth, int wantHeight,
             int& width, int& height, std::vector<uint8_t>& bytes) {
  // An icon size that isn't embedded arrives here as an empty span and fails before libpng is
  // called.
  if (png.empty()) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    png_image_free(&image);
    return false;
  }
  // Checked before the buffer is allocated: with 4096 pixels a side, RGBA needs at most 67,108,864
  // bytes. A wantWidth of 0 accepts any size within that limit, and wantHeight is then ignored.
  const bool sizeOk = image.width > 0 && image.height > 0 && image.width <= 4096 &&
                      image.height <= 4096 &&
                      (wantWidth == 0 || (static_cast<int>(image.width) == wantWidth &&
                                          static_cast<int>(image.height) == wantHeight));
  if (!sizeOk) {
    png_image_free(&image);
    return false;
  }
  // The format must be set first, because PNG_IMAGE_SIZE depends on its channel count: a 496 x 32
  // sheet in RGB takes 47,616 bytes.
  image.format = format;
  bytes.assign(PNG_IMAGE_SIZE(image), 0);
  // Each row of the file is read exactly; no background or colour-map is involved.
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    png_image_free(&image);
    bytes.clear();
    return false;
  }
  // Written only on success, so after a failure the caller still has the values it passed in.
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  png_image_free(&image);
  return true;
}

}  // namespace

std::span<const uint8_t> EmbeddedSpriteSheetPng() {
  return Between(nelup_sprites_png_start, nelup_sprites_png_end);
}

std::span<const uint8_t> EmbeddedIconPng(int size) {
  switch (size) {
    case 16:
      return Between(nelup_icon16_png_start, nelup_icon16_png_end);
    case 32:
      return Between(nelup_icon32_png_start, nelup_icon32_png_end);
    case 48:
      return Between(nelup_icon48_png_start, nelup_icon48_png_end);
    case 64:
      return Between(nelup_icon64_png_start, nelup_icon64_png_end);
    case 128:
      return Between(nelup_icon128_png_start, nelup_icon128_png_end);
    case 256:
      return Between(nelup_icon256_png_start, nelup_icon256_png_end);
    default:
      return {};
  }
}

bool DecodeSpriteSheet(std::span<const uint8_t> png, Picture& sheet) {
  // Size and black pixels are set before decoding, so a failed read can simply return.
  sheet.Width = SheetWidth;
  sheet.Height = SheetHeight;
  sheet.Pixels.assign(static_cast<size_t>(SheetWidth) * SheetHeight, 0);
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  if (!ReadPng(png, PNG_FORMAT_RGB, SheetWidth, SheetHeight, width, height, rgb)) return false;
  for (size_t i = 0; i < sheet.Pixels.size(); ++i) {
    const uint32_t r = rgb[3 * i];
    const uint32_t g = rgb[3 * i + 1];
    const uint32_t b = rgb[3 * i + 2];
    // Red goes in the low byte and the top byte stays 0: r 0x12, g 0x34, b 0x56 give 0x563412.
    sheet.Pixels[i] = r | (g << 8) | (b << 16);
  }
  return true;
}

Picture LoadSpriteSheet() {
  Picture sheet;
  // The result can be dropped, since a failure leaves a full-size black sheet.
  DecodeSpriteSheet(EmbeddedSpriteSheetPng(), sheet);
  return sheet;
}

bool DecodeIcon(std::span<const uint8_t> png, int& width, int& height, std::vector<uint8_t>& rgba) {
  width = 0;
  height = 0;
  if (ReadPng(png, PNG_FORMAT_RGBA, 0, 0, width, height, rgba)) return true;
  // ReadPng can fail before it touches rgba, so bytes from an earlier call are cleared here.
  rgba.clear();
  return false;
}
