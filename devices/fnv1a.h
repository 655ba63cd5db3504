// FNV-1a, 64 bits: a quick hash of bytes fed in order. It tells things apart and
// proves nothing: the headless game fingerprints the field with it.
#pragma once

#include <cstdint>
#include <string_view>

class Fnv1a {
 public:
  void Add(uint8_t byte) { Hash = (Hash ^ byte) * Prime; }
  void Add(std::string_view text) {
    for (const char c : text) Add(static_cast<uint8_t>(c));
  }
  uint64_t Value() const { return Hash; }

 private:
  static constexpr uint64_t Prime = 1099511628211ull;
  uint64_t Hash = 14695981039346656037ull;
};
