#include "shell/program_files.h"

#include <SDL.h>

#include <filesystem>
#include <system_error>

namespace {

// The install's folder at relative from the program's, if it is there; else the
// program's own folder, as in a build tree.
std::string InstalledOrBeside(const std::string& programFolder, const char* relative) {
  std::error_code error;
  const std::filesystem::path installed = std::filesystem::path(programFolder) / relative;
  if (std::filesystem::is_directory(installed, error)) return installed.lexically_normal().string();
  return programFolder;
}

}  // namespace

ProgramFiles ProgramFilesOf(const std::string& programFolder) {
  return {InstalledOrBeside(programFolder, NELUP_DATA_FROM_PROGRAM),
          InstalledOrBeside(programFolder, NELUP_LIBRARIES_FROM_PROGRAM)};
}

std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return exe.parent_path().string();
  char* base = SDL_GetBasePath();
  if (base == nullptr) return {};
  std::string folder = base;
  SDL_free(base);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}
