// The red/blue swap runs sixteen bytes at a time through SSSE3's byte shuffle
// where the processor has it, and otherwise as SSE2 masks and shifts.
#include "shell/pixel_copy.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NELUP_X86 1
#endif

namespace {

// The field keeps its top byte 0, so each path to a 32-bit screen ORs this in.
constexpr uint32_t Opaque = 0xFF000000u;

// The lowest and third bytes trade places, the second stays and the top one is replaced:
// 0x00112233 becomes 0xFF332211.
inline uint32_t Swapped(uint32_t pixel) {
  return ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu) | Opaque;
}

#ifdef NELUP_X86
// SSE2, which every x86-64 processor has: the swap as masks and shifts.
void SwapRow(const uint32_t* source, uint32_t* destination, int width) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  int x = 0;
  // Four pixels a turn while four remain, through unaligned loads and stores, so a row may start
  // at any pixel. The rest go one by one: a width of 10 takes two turns and leaves two pixels.
  for (; x + 4 <= width; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
    const __m128i red = _mm_slli_epi32(_mm_and_si128(p, low), 16);
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(p, 16), low);
    // The 0xFF mask moved up 24 bits is the opaque byte, so whatever top byte passed through keep
    // ends as 0xFF.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x),
                     _mm_or_si128(_mm_or_si128(red, blue),
                                  _mm_or_si128(_mm_and_si128(p, keep), _mm_slli_epi32(low, 24))));
  }
  for (; x < width; ++x) destination[x] = Swapped(source[x]);
}

// The order is already right, so a row needs nothing but the opaque byte set.
void SameRow(const uint32_t* source, uint32_t* destination, int width) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(Opaque));
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x), _mm_or_si128(p, opaque));
  }
  for (; x < width; ++x) destination[x] = source[x] | Opaque;
}
#else
void SwapRow(const uint32_t* source, uint32_t* destination, int width) {
  for (int x = 0; x < width; ++x) destination[x] = Swapped(source[x]);
}

void SameRow(const uint32_t* source, uint32_t* destination, int width) {
  for (int x = 0; x < width; ++x) destination[x] = source[x] | Opaque;
}
#endif

#ifdef NELUP_X86
// The attribute lets this one function use SSSE3 in a build that does not assume it. On a
// processor without SSSE3 it would stop on an illegal instruction, so call it only after HasSsse3
// has said yes.
__attribute__((target("ssse3"))) void SwapRowSsse3(const uint32_t* source, uint32_t* destination,
                                                   int width) {
  // Each entry is the source byte that lands in that place: 2, 1, 0, 3 reverses a pixel's three
  // colour bytes and leaves its top byte, and the next three pixels repeat this 4, 8 and 12 bytes
  // on.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(Opaque));
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x),
                     _mm_or_si128(_mm_shuffle_epi8(a, order), opaque));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + x + 4),
                     _mm_or_si128(_mm_shuffle_epi8(b, order), opaque));
  }
  for (; x < width; ++x) destination[x] = Swapped(source[x]);
}

// The processor is asked on the first call and the answer kept for later ones.
bool HasSsse3() {
  static const bool Has = __builtin_cpu_supports("ssse3");
  return Has;
}
#endif

}  // namespace

void CopyPixels(const uint32_t* source, size_t sourceStride, uint32_t* destination,
                size_t destinationStride, int width, int height, PixelOrder order) {
  if (width <= 0 || height <= 0) return;
  // The row function is picked once for the whole block, so no pixel pays for the choice.
  void (*row)(const uint32_t*, uint32_t*, int) = order == PixelOrder::Same ? SameRow : SwapRow;
#ifdef NELUP_X86
  if (order == PixelOrder::RedBlueSwapped && HasSsse3()) row = SwapRowSsse3;
#endif
  for (int y = 0; y < height; ++y) {
    row(source, destination, width);
    source += sourceStride;
    destination += destinationStride;
  }
}

namespace {

// The level of an 8-bit value in a channel of that many bits.
uint32_t LevelIn(uint32_t value, int bits) {
  if (bits <= 8) return value >> (8 - bits);
  // A wider channel is filled below with the level's own top bits: for 10 bits, 0x80 gives 0x200 |
  // 0x2 = 0x202, and 0xFF gives the full 0x3FF. At 16 bits the right shift reaches 0, the last
  // width this works for.
  return (value << (bits - 8)) | (value >> (16 - bits));
}

bool ChannelLevels(uint32_t mask, uint32_t* table) {
  // Tested first because __builtin_ctz is undefined for 0.
  if (mask == 0) return false;
  const int shift = __builtin_ctz(mask);
  const int bits = __builtin_popcount(mask);
  // Moved down, a single run of bits equals 2^bits - 1: 0xF800 gives 0x1F with 5 bits and passes,
  // while 0x5 has 2 bits and is not 3. The width test comes first, as shifting 1u by 32 would be
  // undefined.
  if (bits > 16 || (mask >> shift) != (1u << bits) - 1) return false;
  for (uint32_t value = 0; value < 256; ++value) table[value] = LevelIn(value, bits) << shift;
  return true;
}

}  // namespace

// On false the levels may be partly filled, so use them only after true.
bool LevelsOf(uint32_t redMask, uint32_t greenMask, uint32_t blueMask, int bytes,
              ScreenLevels& levels) {
  if (bytes != 2 && bytes != 4) return false;
  const uint64_t pixelBits = bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  if ((uint64_t{redMask | greenMask | blueMask} & ~pixelBits) != 0) return false;
  if ((redMask & greenMask) != 0 || (redMask & blueMask) != 0 || (greenMask & blueMask) != 0) {
    return false;
  }
  levels.Bytes = bytes;
  return ChannelLevels(redMask, levels.Red) && ChannelLevels(greenMask, levels.Green) &&
         ChannelLevels(blueMask, levels.Blue);
}

void ConvertPixels(const uint32_t* source, size_t sourceStride, uint8_t* destination,
                   size_t destinationRowBytes, int width, int height, const ScreenLevels& levels) {
  // Each pixel is read before anything at or past it is written, which is what
  // makes the conversion in place safe.
  for (int y = 0; y < height; ++y) {
    if (levels.Bytes == 2) {
      for (int x = 0; x < width; ++x) {
        const uint32_t c = source[x];
        // The tables hold levels already moved to their channel's place, so a pixel is three
        // lookups ORed together: white on 5-6-5 is 0xF800 | 0x07E0 | 0x001F = 0xFFFF.
        const auto pixel = static_cast<uint16_t>(
            levels.Red[c & 0xFF] | levels.Green[(c >> 8) & 0xFF] | levels.Blue[(c >> 16) & 0xFF]);
        // The destination is plain bytes with no promised alignment, hence memcpy. In place, pixel
        // 3 is read from bytes 12 to 15 of the row and written to 6 and 7, behind the reading.
        std::memcpy(destination + static_cast<size_t>(x) * 2, &pixel, 2);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        const uint32_t c = source[x];
        const uint32_t pixel =
            levels.Red[c & 0xFF] | levels.Green[(c >> 8) & 0xFF] | levels.Blue[(c >> 16) & 0xFF];
        std::memcpy(destination + static_cast<size_t>(x) * 4, &pixel, 4);
      }
    }
    source += sourceStride;
    destination += destinationRowBytes;
  }
}
