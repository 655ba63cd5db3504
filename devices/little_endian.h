// Little-endian numbers in bytes, as RIFF files (SoundFonts, WAV) and the old
// song renderings' headers store them, whatever the machine's own order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The number in the sizeof(Number) bytes at `at`.
template <typename Number>
Number ReadLe(const uint8_t* at) {
  Number value = 0;
  for (size_t i = sizeof(Number); i-- > 0;) value = static_cast<Number>(value << 8 | at[i]);
  return value;
}

// Writes the number into the sizeof(Number) bytes at `at`.
template <typename Number>
void WriteLe(uint8_t* at, Number value) {
  for (size_t i = 0; i < sizeof(Number); ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Appends the number's sizeof(Number) bytes.
template <typename Number>
void AppendLe(std::vector<uint8_t>& out, Number value) {
  for (size_t i = 0; i < sizeof(Number); ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
