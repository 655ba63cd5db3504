// Copying the play field's pixels to the screen's: the field keeps 0x00BBGGRR,
// and a screen takes either the same byte order or red and blue swapped.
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
