// Sound files opened and read whole without waiting on what their paths lead to,
// and the exact positional reads and writes of the SoundFont and the music cache.
#include "devices/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

// The file just opened (O_NONBLOCK: opening a FIFO would otherwise wait for a
// writer) if it is a regular file of at most maxBytes, made blocking again; -1
// otherwise, closed.
int RegularFileOnly(int fd, size_t maxBytes) {
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<uint64_t>(info.st_size) > maxBytes) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    ::close(fd);
    return -1;
  }
  return fd;
}

constexpr int ReadingFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

}  // namespace

int OpenRegularFile(const std::string& path, size_t maxBytes) {
  return RegularFileOnly(::open(path.c_str(), ReadingFlags), maxBytes);
}

int OpenRegularFileAt(int folder, const std::string& name, size_t maxBytes) {
  return RegularFileOnly(::openat(folder, name.c_str(), ReadingFlags | O_NOFOLLOW), maxBytes);
}

namespace {

// Reads fd to its end; false on a read error or past maxBytes.
bool ReadAll(int fd, size_t maxBytes, std::vector<uint8_t>& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  // Some files (those under /proc) state no size; the read stops at the limit anyway.
  bytes.reserve(static_cast<size_t>(info.st_size));
  uint8_t block[65536];
  while (true) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (static_cast<size_t>(got) > maxBytes - bytes.size()) return false;  // it grew
    bytes.insert(bytes.end(), block, block + got);
  }
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadRegularFile(const std::string& path, size_t maxBytes) {
  const int fd = OpenRegularFile(path, maxBytes);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bool whole = false;
  try {
    whole = ReadAll(fd, maxBytes, bytes);
  } catch (const std::bad_alloc&) {
  }
  ::close(fd);
  if (!whole) return std::nullopt;
  return bytes;
}

bool ReadExactly(int fd, void* buffer, size_t bytes, uint64_t offset) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (bytes > 0) {
    const ssize_t done = ::pread(fd, at, bytes, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    at += done;
    bytes -= static_cast<size_t>(done);
    offset += static_cast<uint64_t>(done);
  }
  return true;
}
