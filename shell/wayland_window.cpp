// What the game's window needs on Wayland beyond SDL's own driver (SDL 2.26): a
// quiet libwayland, the probes that SDL would otherwise make by crashing or by
// settling elsewhere, the window made without GL, and a lost compositor told apart
// from a close.
#include <sys/stat.h>

#include <SDL_vulkan.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "shell/window_backends.h"
#include "shell/window_system.h"

namespace {

// The stand-in for the Vulkan loader, beside the program.
constexpr const char* WaylandSurfaceLibrary = "libnelup-wayland-surface.so";

// libwayland writes its own complaint about a lost compositor; the game says it in one line.
void Silent(const char*, va_list) {}

// dlopen waits for good on a FIFO: the stand-in is loaded only when it is a file.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void SilenceWaylandLog() {
  wl_log_set_handler_client(Silent);
}

bool WaylandAnswers() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  wl_display_disconnect(display);
  return true;
}

// SDL 2.26's Wayland driver sets the mouse up through the compositor's seat
// without looking whether there is one, and crashes in SDL_Init on a compositor
// that offers none (weston's headless back end). False only when the compositor
// answers and lists no wl_seat; anything else is left for SDL to find out.
bool WaylandHasSeat() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return true;
  bool seat = false;
  static const wl_registry_listener Listener = {
      [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
      },
      [](void*, wl_registry*, uint32_t) {},
  };
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &Listener, &seat);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return seat || !answered;
}

// As a Vulkan window, with the game's stand-in for the Vulkan loader
// (wayland_surface.c says why), found beside the program as its sound files are.
// Null where the video driver is another, the user has named a Vulkan loader of
// their own, or the stand-in is missing or refused.
SDL_Window* CreateWindowWithoutGl(const std::string& programFolder) {
  if (!OnVideoDriver("wayland") || HasVariable("SDL_VULKAN_LIBRARY")) return nullptr;
  const std::string standIn = programFolder + "/" + WaylandSurfaceLibrary;
  if (!IsRegularFile(standIn) || SDL_Vulkan_LoadLibrary(standIn.c_str()) != 0) return nullptr;
  SDL_Window* window = CreateWindow(SDL_WINDOW_VULKAN);
  // The window holds the library now, until it is destroyed.
  SDL_Vulkan_UnloadLibrary();
  return window;
}

// SDL turns a compositor that went away into an ordinary quit.
bool CompositorLost(SDL_Window* window) {
  SDL_SysWMinfo info;
  return WindowSystemInfo(window, SDL_SYSWM_WAYLAND, info) &&
         wl_display_get_error(info.info.wl.display) != 0;
}
