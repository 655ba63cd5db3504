#include "shell/wayland_keys.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A key seen down in an enter, handed on as pressed.
struct HeldKey {
  uint32_t Code;  // the compositor's key number
  SDL_Scancode Scancode;
  SDL_Keycode Sym;
};

// The game's keys, as a keymap names them.
struct GameKeyName {
  xkb_keysym_t Name;
  SDL_Scancode Scancode;
  SDL_Keycode Sym;
};
constexpr GameKeyName GameKeys[] = {
    {XKB_KEY_Left, SDL_SCANCODE_LEFT, SDLK_LEFT},
    {XKB_KEY_Right, SDL_SCANCODE_RIGHT, SDLK_RIGHT},
    {XKB_KEY_Up, SDL_SCANCODE_UP, SDLK_UP},
    {XKB_KEY_Escape, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE},
};

bool GameKey(xkb_keysym_t sym, HeldKey& key) {
  for (const GameKeyName& game : GameKeys) {
    if (game.Name != sym) continue;
    key.Scancode = game.Scancode;
    key.Sym = game.Sym;
    return true;
  }
  return false;
}

// What SDL itself knows down belongs to SDL.
bool SdlHasDown(SDL_Scancode scancode) {
  return SDL_GetKeyboardState(nullptr)[scancode] != 0;
}

// SDL's keyboard, as the program listens in on it. SDL has one at a time, made
// again each time the seat gets a keyboard.
struct KeyboardWatch {
  const wl_keyboard_listener* Sdl = nullptr;  // SDL's listener, which hears every event first
  wl_keyboard* Keys = nullptr;                // SDL's keyboard now
  SDL_Window* Window = nullptr;               // the game's, once it is up
  xkb_context* Context = nullptr;
  xkb_keymap* Keymap = nullptr;  // this keyboard's
  // The keys in an enter are held from before, and no presses, when the window gets
  // the keyboard; but a keyboard that comes (the seat had none, or it brought a new
  // keymap) comes with the key that made it come, which is a press.
  bool Entered = false;
  bool EnterBringsPresses = false;
  std::vector<HeldKey> Held;

  void Push(Uint32 type, const HeldKey& key) const {
    SDL_Event event{};
    event.key.type = type;
    event.key.timestamp = SDL_GetTicks();
    event.key.windowID = SDL_GetWindowID(Window);
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = key.Scancode;
    event.key.keysym.sym = key.Sym;
    event.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
    SDL_PushEvent(&event);
  }

  void Release() {
    for (const HeldKey& key : Held) Push(SDL_KEYUP, key);
    Held.clear();
  }

  void NewKeyboard(wl_keyboard* keys) {
    Release();
    Keys = keys;
    if (Keymap != nullptr) xkb_keymap_unref(Keymap);
    Keymap = nullptr;
    Entered = false;
    EnterBringsPresses = Window != nullptr;
  }

  void NewKeymap(uint32_t format, int fd, uint32_t size) {
    if (Keymap != nullptr) xkb_keymap_unref(Keymap);
    Keymap = nullptr;
    if (Entered) EnterBringsPresses = true;
    if (Context == nullptr) Context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && Context != nullptr) {
      void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (text != MAP_FAILED) {
        const auto* chars = static_cast<const char*>(text);
        Keymap = xkb_keymap_new_from_buffer(Context, chars, strnlen(chars, size),
                                            XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
        munmap(text, size);
      }
    }
    close(fd);
  }

  void Enter(const wl_array* keys) {
    const bool presses = EnterBringsPresses && Keymap != nullptr && Window != nullptr;
    Entered = true;
    EnterBringsPresses = false;
    if (!presses) return;
    const auto* codes = static_cast<const uint32_t*>(keys->data);
    for (size_t i = 0; i < keys->size / sizeof *codes; ++i) {
      const xkb_keysym_t* syms = nullptr;
      if (xkb_keymap_key_get_syms_by_level(Keymap, codes[i] + 8, 0, 0, &syms) < 1) continue;
      HeldKey key{codes[i], SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN};
      if (!GameKey(syms[0], key) || SdlHasDown(key.Scancode)) continue;
      if (std::any_of(Held.begin(), Held.end(),
                      [&](const HeldKey& h) { return h.Code == key.Code; })) {
        continue;
      }
      Push(SDL_KEYDOWN, key);
      Held.push_back(key);
    }
  }

  void Key(uint32_t code, uint32_t state) {
    const auto found =
        std::find_if(Held.begin(), Held.end(), [&](const HeldKey& h) { return h.Code == code; });
    if (found == Held.end()) return;
    const HeldKey key = *found;
    Held.erase(found);
    if (state == WL_KEYBOARD_KEY_STATE_RELEASED && !SdlHasDown(key.Scancode)) Push(SDL_KEYUP, key);
  }
};

KeyboardWatch Watch;

// Every event goes to SDL's listener; those of SDL's keyboard now are heard too.
const wl_keyboard_listener Listener = {
    .keymap =
        [](void* data, wl_keyboard* keys, uint32_t format, int fd, uint32_t size) {
          if (keys == Watch.Keys) {
            const int copy = dup(fd);
            if (copy >= 0) Watch.NewKeymap(format, copy, size);
          }
          if (Watch.Sdl->keymap != nullptr) {
            Watch.Sdl->keymap(data, keys, format, fd, size);
          } else {
            close(fd);
          }
        },
    .enter =
        [](void* data, wl_keyboard* keys, uint32_t serial, wl_surface* surface, wl_array* held) {
          if (Watch.Sdl->enter != nullptr) Watch.Sdl->enter(data, keys, serial, surface, held);
          if (keys == Watch.Keys && surface != nullptr) Watch.Enter(held);
        },
    .leave =
        [](void* data, wl_keyboard* keys, uint32_t serial, wl_surface* surface) {
          if (keys == Watch.Keys) Watch.Release();
          if (Watch.Sdl->leave != nullptr) Watch.Sdl->leave(data, keys, serial, surface);
        },
    .key =
        [](void* data, wl_keyboard* keys, uint32_t serial, uint32_t time, uint32_t key,
           uint32_t state) {
          if (Watch.Sdl->key != nullptr) Watch.Sdl->key(data, keys, serial, time, key, state);
          if (keys == Watch.Keys) Watch.Key(key, state);
        },
    .modifiers =
        [](void* data, wl_keyboard* keys, uint32_t serial, uint32_t depressed, uint32_t latched,
           uint32_t locked, uint32_t group) {
          if (Watch.Sdl->modifiers != nullptr) {
            Watch.Sdl->modifiers(data, keys, serial, depressed, latched, locked, group);
          }
        },
    .repeat_info =
        [](void* data, wl_keyboard* keys, int32_t rate, int32_t delay) {
          if (Watch.Sdl->repeat_info != nullptr) Watch.Sdl->repeat_info(data, keys, rate, delay);
        },
};

using AddListener = int (*)(wl_proxy*, void (**)(void), void*);

AddListener Library() {
  static const auto Found =
      reinterpret_cast<AddListener>(dlsym(RTLD_NEXT, "wl_proxy_add_listener"));
  return Found;
}

}  // namespace

WaylandKeys::WaylandKeys(SDL_Window* window) {
  Watch.Window = window;
}

WaylandKeys::~WaylandKeys() {
  Watch.Held.clear();
  Watch.Window = nullptr;
}

// libwayland's own name, which SDL calls it by: the program stands in front of it
// to put its listener in front of SDL's on SDL's keyboard; every other listener
// goes on as it came.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" __attribute__((visibility("default"))) int wl_proxy_add_listener(
    wl_proxy* proxy, void (**implementation)(void), void* data) {
  const AddListener add = Library();
  if (add == nullptr) return -1;
  const auto* sdl = reinterpret_cast<const wl_keyboard_listener*>(implementation);
  if (sdl == &Listener || std::strcmp(wl_proxy_get_class(proxy), wl_keyboard_interface.name) != 0) {
    return add(proxy, implementation, data);
  }
  Watch.Sdl = sdl;
  Watch.NewKeyboard(reinterpret_cast<wl_keyboard*>(proxy));
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): libwayland takes the table as given
  return add(proxy, reinterpret_cast<void (**)(void)>(const_cast<wl_keyboard_listener*>(&Listener)),
             data);
}
