// The game's window made on the video driver started, made again for presenters
// that need GL, and dressed with its title and icon.
#include "shell/window_system.h"

#include <cstdint>
#include <vector>

#include "shell/present.h"
#include "shell/sprite_sheet.h"
#include "shell/window_backends.h"

namespace {

// The window's caption until the game shows the stage and score in it.
constexpr const char* GameTitle = "The ネルプ";

// The icon size put on the window; the window manager scales it as it likes.
constexpr int IconSize = 32;

void SetIcon(SDL_Window* window) {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  if (!DecodeIcon(EmbeddedIconPng(IconSize), width, height, rgba)) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32, width * 4,
                                                         SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

std::string CannotOpenWindow() {
  return std::string("cannot open the game window (") + SDL_GetError() + ")";
}

}  // namespace

SDL_Window* CreateWindow(Uint32 flags) {
  return SDL_CreateWindow(GameTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ClientWidth,
                          ClientHeight, SDL_WINDOW_HIDDEN | flags);
}

SDL_Window* OpenGameWindow(const std::string& programFolder, std::string& error) {
  if (!StartVideo(error)) return nullptr;
  SDL_Window* window = CreateWindowWithoutGl(programFolder);
  if (window == nullptr) window = CreateWindow(0);
  if (window == nullptr) {
    error = CannotOpenWindow();
    SDL_Quit();
  }
  return window;
}

bool MadeWithoutGl(SDL_Window* window) {
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_VULKAN) != 0;
}

SDL_Window* ReopenGameWindow(SDL_Window* window, std::string& error) {
  SDL_DestroyWindow(window);
  window = CreateWindow(0);
  if (window == nullptr) error = CannotOpenWindow();
  return window;
}

void DressWindow(SDL_Window* window) {
  // The field takes only presses and releases; pointer motion and text input
  // would only wake the loop.
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  SDL_StopTextInput();
  SetTitle(window, GameTitle);
  SetIcon(window);
}

void SetTitle(SDL_Window* window, const std::string& title) {
  SDL_SetWindowTitle(window, title.c_str());
  SetX11Title(window, title);
}

#if NELUP_X11 || NELUP_WAYLAND
bool WindowSystemInfo(SDL_Window* window, SDL_SYSWM_TYPE system, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == system;
}
#endif
