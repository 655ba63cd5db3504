// libnelup-wayland-surface.so: a stand-in for the Vulkan loader, handed to SDL on
// Wayland only so that SDL makes the game's window without GL.
//
// Why it exists: SDL 2.26's Wayland driver loads EGL and makes an EGL surface for
// every window that is not a Vulkan window, and with it Mesa's GL driver and LLVM
// (some 50 MB of memory), though the game shows its field through wl_shm and never
// draws with GL. For a Vulkan window SDL loads the Vulkan loader instead, and at
// the window's making only asks it which instance extensions there are, wanting
// VK_KHR_surface and VK_KHR_wayland_surface. This library answers exactly that and
// nothing more: it makes no Vulkan instance, and no Vulkan call of SDL's other than
// that one can reach anything through it. The window goes on to be shown through
// the game's own shared memory; where that cannot start, the game makes its
// window again the ordinary way.
//
// Vulkan's own types as far as these two calls need them (vulkan_core.h), in the
// game's names: only their layout and values matter.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

typedef int32_t Result;          // VkResult
typedef void* Instance;          // VkInstance
typedef void (*Function)(void);  // PFN_vkVoidFunction

enum {
  Success = 0,           // VK_SUCCESS
  Incomplete = 5,        // VK_INCOMPLETE
  LayerNotPresent = -6,  // VK_ERROR_LAYER_NOT_PRESENT
};

typedef struct {  // VkExtensionProperties
  char Name[256];
  uint32_t SpecVersion;
} ExtensionProperties;

static const ExtensionProperties Extensions[] = {
    {"VK_KHR_surface", 25},
    {"VK_KHR_wayland_surface", 6},
};
static const uint32_t ExtensionCount = sizeof Extensions / sizeof Extensions[0];

// vkEnumerateInstanceExtensionProperties, as the loader answers it: the count
// alone, or as many as there is room for.
static Result EnumerateInstanceExtensionProperties(const char* layerName, uint32_t* count,
                                                   ExtensionProperties* properties) {
  if (layerName != NULL) return LayerNotPresent;
  if (properties == NULL) {
    *count = ExtensionCount;
    return Success;
  }
  const uint32_t given = *count < ExtensionCount ? *count : ExtensionCount;
  memcpy(properties, Extensions, given * sizeof Extensions[0]);
  *count = given;
  return given < ExtensionCount ? Incomplete : Success;
}

// The one call SDL looks the library up by.
__attribute__((visibility("default"))) Function vkGetInstanceProcAddr(Instance instance,
                                                                      const char* name) {
  if (instance == NULL && name != NULL &&
      strcmp(name, "vkEnumerateInstanceExtensionProperties") == 0) {
    return (Function)EnumerateInstanceExtensionProperties;
  }
  return NULL;
}
