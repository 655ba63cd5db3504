// SDL 2.26's Wayland keyboard looks up the keys of a keymap without layout names (a
// virtual keyboard's: an on-screen keyboard, a remote-input tool, wtype) in the
// layout the compositor last named. Until the seat's first modifiers event names
// one, that is XKB_LAYOUT_INVALID, and a key in the enter event that comes just
// before it is looked up so; libxkbcommon 1.5 takes that layout as -1, wraps it to
// one past the key's last layout, and reads beyond the key's layouts: a crash, or a
// stray key. The game's own definition stands in front of libxkbcommon's for SDL,
// and asks for the first layout instead, as the compositor then names it.
#include <dlfcn.h>

#include <cstdint>

struct xkb_keymap;

namespace {

using Lookup = int (*)(xkb_keymap*, uint32_t, uint32_t, uint32_t, const uint32_t**);

Lookup Library() {
  static const auto Found =
      reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "xkb_keymap_key_get_syms_by_level"));
  return Found;
}

}  // namespace

// The library's own name, which SDL calls it by.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" __attribute__((visibility("default"))) int xkb_keymap_key_get_syms_by_level(
    xkb_keymap* keymap, uint32_t key, uint32_t layout, uint32_t level, const uint32_t** syms) {
  // Layout numbers the library takes as negative: XKB_LAYOUT_INVALID above all.
  if (static_cast<int32_t>(layout) < 0) layout = 0;
  const Lookup lookup = Library();
  if (lookup == nullptr) {
    *syms = nullptr;
    return 0;
  }
  return lookup(keymap, key, layout, level, syms);
}
