// The clearing of what earlier versions' song cache left behind.
#include "devices/old_renderings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/little_endian.h"
#include "devices/sound_file.h"

namespace {

// Every rendering began with this magic, then its format's version; a file of the
// first format's name only counts with version 1.
constexpr std::string_view Magic = "NELUPMUS";
constexpr uint32_t FirstFormatVersion = 1;
constexpr std::string_view Prefix = "nelup-";
constexpr size_t HashDigits = 16;
constexpr std::string_view Extension = ".pcm";
constexpr size_t TemporaryLetters = 6;

bool IsHexDigits(std::string_view text) {
  return text.size() == HashDigits && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool IsTemporarySuffix(std::string_view text) {
  return text.size() == 1 + TemporaryLetters && text[0] == '.' &&
         std::all_of(text.begin() + 1, text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// Whether the name is one a rendering had; firstFormat tells which format's.
bool IsRenderingName(std::string_view name, bool& firstFormat) {
  firstFormat = !name.starts_with(Prefix);
  if (!firstFormat) name.remove_prefix(Prefix.size());
  if (name.size() < HashDigits + Extension.size() || !IsHexDigits(name.substr(0, HashDigits)) ||
      name.substr(HashDigits, Extension.size()) != Extension) {
    return false;
  }
  const std::string_view rest = name.substr(HashDigits + Extension.size());
  return rest.empty() || IsTemporarySuffix(rest);
}

bool BeginsAsRendering(int fd, bool firstFormat) {
  uint8_t start[12];
  if (!ReadExactly(fd, start, sizeof start, 0)) return false;
  if (std::string_view(reinterpret_cast<const char*>(start), Magic.size()) != Magic) return false;
  return !firstFormat || ReadLe<uint32_t>(start + 8) == FirstFormatVersion;
}

// Whether the file open as fd is the one at name in the folder, a link not followed.
bool StillAt(int folder, const std::string& name, int fd) {
  struct stat opened {
  }, there{};
  return ::fstat(fd, &opened) == 0 &&
         ::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == there.st_dev && opened.st_ino == there.st_ino;
}

}  // namespace

std::string OldRenderingsFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/nelup";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/nelup";
  return "";
}

void RemoveOldRenderings(const std::string& folder) {
  if (folder.empty()) return;
  const size_t slash = folder.find_last_of('/');
  const std::string parentPath = slash == 0 ? "/" : folder.substr(0, slash);
  const std::string leaf = folder.substr(slash + 1);
  constexpr int Flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
  const int parent = ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return;
  // Never through a link: the folder itself must be one.
  const int dir = ::openat(parent, leaf.c_str(), Flags);
  DIR* entries = dir >= 0 ? ::fdopendir(dir) : nullptr;
  if (entries == nullptr) {
    if (dir >= 0) ::close(dir);
    ::close(parent);
    return;
  }
  // Each name of ours, with whether it is the first format's.
  std::vector<std::pair<std::string, bool>> ours;
  while (const dirent* entry = ::readdir(entries)) {
    bool firstFormat = false;
    if (IsRenderingName(entry->d_name, firstFormat)) ours.emplace_back(entry->d_name, firstFormat);
  }
  for (const auto& [name, firstFormat] : ours) {
    // Opened without following a link, and checked to be a regular file of ours
    // that is still the one at its name when it is removed.
    const int fd = OpenRegularFileAt(::dirfd(entries), name, SIZE_MAX);
    if (fd < 0) continue;
    if (BeginsAsRendering(fd, firstFormat) && StillAt(::dirfd(entries), name, fd)) {
      ::unlinkat(::dirfd(entries), name.c_str(), 0);
    }
    ::close(fd);
  }
  ::closedir(entries);
  // Only an empty folder goes; a link in its place is not removed as one.
  ::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR);
  ::close(parent);
}
