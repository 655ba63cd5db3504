// Copying the play field's pixels to the screen's: the field keeps 0x00BBGGRR,
// and a screen takes either the same byte order or red and blue swapped, or
// pixels of its own levels (a 16-bit or 30-bit screen).
#pragma once

#include <cstddef>
#include <cstdint>

enum class PixelOrder {
  Same,            // 0xAABBGGRR: SDL's ABGR8888 and XBGR8888
  RedBlueSwapped,  // 0xAARRGGBB: SDL's ARGB8888 and XRGB8888
};

// Copies a width x height block of pixels, row by row, into the given order,
// every pixel opaque (top byte 0xFF). Strides are in pixels.
void CopyPixels(const uint32_t* source, size_t sourceStride, uint32_t* destination,
                size_t destinationStride, int width, int height, PixelOrder order);

// A screen's pixel of 2 or 4 bytes whose channels lie where its masks say, as the
// X server's 16-bit (5-6-5) and 30-bit (10-10-10) screens keep them: each of the
// field's 8-bit levels, per channel, as that screen's level. A narrower channel
// keeps the level's top bits, a wider one repeats them below, so that the screen's
// levels read back (top bits, or scaled to 8 bits) give the field's.
struct ScreenLevels {
  uint32_t Red[256]{};
  uint32_t Green[256]{};
  uint32_t Blue[256]{};
  int Bytes = 4;
};

// The levels for the masks and pixel size; false where a channel is not one run of
// 1 to 16 bits of the pixel's own, apart from the others.
bool LevelsOf(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, int bytes,
              ScreenLevels& levels);
// Converts a width x height block of the field's pixels (the top byte ignored)
// into the screen's, row by row; the source stride in pixels, the destination's in
// bytes. The destination may start where the source does with a stride no larger,
// to convert a raster in place.
void ConvertPixels(const uint32_t* source, size_t sourceStride, uint8_t* destination,
                   size_t destinationRowBytes, int width, int height, const ScreenLevels& levels);
