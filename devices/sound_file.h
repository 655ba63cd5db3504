// Reading the sound files and the SoundFont without trusting what lies at their
// paths: a directory, a FIFO, a device or a file that fails to read is no sound
// file, and none of them may block, throw or fill memory. And reading exactly so
// many bytes at an offset of a file already open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Room to spare over our own files: the longest song is 15 kB, the longest effect 130 kB.
inline constexpr size_t MaxSongBytes = size_t{1} << 20;
inline constexpr size_t MaxEffectBytes = size_t{8} << 20;
// The largest General MIDI SoundFonts are a few hundred megabytes.
inline constexpr size_t MaxSoundFontBytes = size_t{1} << 30;

// Opens path for reading when it is a regular file of at most maxBytes, without
// waiting on whatever it is; -1 otherwise. The descriptor is closed on exec.
int OpenRegularFile(const std::string& path, size_t maxBytes);
// The same for the file of that name in the open folder, a link there not followed.
int OpenRegularFileAt(int folder, const std::string& name, size_t maxBytes);

// The whole file when it is a regular file of at most maxBytes that reads to its
// end without an error; nothing otherwise.
std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, size_t maxBytes);

// Reads exactly `bytes` bytes at `offset`, going on after a signal; false when the
// file ends first or fails.
bool ReadExactly(int fd, void* buffer, size_t bytes, uint64_t offset);
