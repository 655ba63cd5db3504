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
struct xkb_state;

namespace {

using Lookup = int (*)(xkb_keymap*, uint32_t, uint32_t, uint32_t, const uint32_t**);

Lookup Library() {
  static const auto Found =
      reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "xkb_keymap_key_get_syms_by_level"));
  return Found;
}

using ModifiersUpdate = int (*)(xkb_state*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                uint32_t);

ModifiersUpdate LibraryUpdate() {
  static const auto Found =
      reinterpret_cast<ModifiersUpdate>(dlsym(RTLD_NEXT, "xkb_state_update_mask"));
  return Found;
}

using KeyVisit = void (*)(xkb_keymap*, uint32_t, void*);
using ForEachKey = void (*)(xkb_keymap*, KeyVisit, void*);

ForEachKey LibraryForEach() {
  static const auto Found =
      reinterpret_cast<ForEachKey>(dlsym(RTLD_NEXT, "xkb_keymap_key_for_each"));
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

// SDL 2.26 also hands the seat's modifiers on to a keymap it never got: when the
// keyboard the compositor last used is gone (an on-screen keyboard closed) and no
// other has been used since, a new keyboard gets its enter and modifiers but no
// keymap; and with the modifiers' layout it walks that keymap's keys. Without a
// keymap there is nothing to update, nor to walk.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" __attribute__((visibility("default"))) int xkb_state_update_mask(
    xkb_state* state, uint32_t depressed, uint32_t latched, uint32_t locked,
    uint32_t depressedLayout, uint32_t latchedLayout, uint32_t lockedLayout) {
  const ModifiersUpdate update = LibraryUpdate();
  if (state == nullptr || update == nullptr) return 0;
  return update(state, depressed, latched, locked, depressedLayout, latchedLayout, lockedLayout);
}

// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" __attribute__((visibility("default"))) void xkb_keymap_key_for_each(xkb_keymap* keymap,
                                                                               KeyVisit visit,
                                                                               void* data) {
  const ForEachKey forEach = LibraryForEach();
  if (keymap != nullptr && forEach != nullptr) forEach(keymap, visit, data);
}
