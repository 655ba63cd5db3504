// The blocks of one showing go out together: in shared memory each is a small
// ShmPutImage and only the last asks for a completion event, which the next
// showing looks for before it writes the room again (the server handles requests
// in order, so the last one done means all are). The connection is XCB's: a flush
// is one write, and the server's errors come back as events here instead of
// going to Xlib's handler, which would end the game.
#include "shell/x11_present.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct Block {
  const uint32_t* Pixels;
  int X;
  int Y;
  int Width;
  int Height;
};

}  // namespace

struct X11Present {
  xcb_connection_t* Connection = nullptr;  // our own, to the window's server
  xcb_window_t Target = 0;
  xcb_gcontext_t Context = 0;
  uint8_t Depth = 0;
  PixelOrder Order = PixelOrder::Same;
  xcb_shm_seg_t Segment = 0;  // 0 without shared memory
  uint32_t* Shared = nullptr;
  uint8_t CompletionType = 0;
  bool Awaited = false;           // the server has still to report the last showing read
  std::vector<uint32_t> Private;  // the room without shared memory
  std::vector<Block> Blocks;      // put since the last flush
};

void X11PresentClose::operator()(X11Present* present) const {
  if (present->Connection != nullptr) {
    if (present->Segment != 0) xcb_shm_detach(present->Connection, present->Segment);
    if (present->Context != 0) xcb_free_gc(present->Connection, present->Context);
    xcb_disconnect(present->Connection);
  }
  if (present->Shared != nullptr) shmdt(present->Shared);
  delete present;
}

namespace {

// Whether the request was carried out; waits for the server.
bool Done(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
  xcb_generic_error_t* error = xcb_request_check(connection, cookie);
  std::free(error);
  return error == nullptr;
}

// Whether the server keeps pixels of this depth in 32-bit words, in this processor's byte order.
bool HoldsWords(xcb_connection_t* connection, uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const uint8_t native =
      SDL_BYTEORDER == SDL_LIL_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
  if (setup->image_byte_order != native) return false;
  bool words = false;
  for (xcb_format_iterator_t format = xcb_setup_pixmap_formats_iterator(setup); format.rem != 0;
       xcb_format_next(&format)) {
    if (format.data->depth == depth) words = format.data->bits_per_pixel == 32;
  }
  return words;
}

// SDL may give its window a DirectColor visual; the words put are the same ones its
// own framebuffer would hold, whichever class the visual is.
bool OrderOfVisual(const Visual& visual, PixelOrder& order) {
  if ((visual.c_class != TrueColor && visual.c_class != DirectColor) ||
      visual.green_mask != 0xFF00) {
    return false;
  }
  if (visual.red_mask == 0xFF0000 && visual.blue_mask == 0xFF) {
    order = PixelOrder::RedBlueSwapped;
    return true;
  }
  if (visual.red_mask == 0xFF && visual.blue_mask == 0xFF0000) {
    order = PixelOrder::Same;
    return true;
  }
  return false;
}

// Shared memory of `words` pixels, attached by the server; false leaves none.
bool AttachSegment(X11Present& present, size_t words) {
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(present.Connection, &xcb_shm_id);
  if (shm == nullptr || shm->present == 0) return false;
  const int id = shmget(IPC_PRIVATE, words * 4, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* address = shmat(id, nullptr, 0);
  // Removed at once: it goes when both sides have let it go, also if the game crashes.
  shmctl(id, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return false;
  const xcb_shm_seg_t segment = xcb_generate_id(present.Connection);
  // A server on another machine sees no such memory.
  if (!Done(present.Connection,
            xcb_shm_attach_checked(present.Connection, segment, static_cast<uint32_t>(id), 1))) {
    shmdt(address);
    return false;
  }
  present.Segment = segment;
  present.Shared = static_cast<uint32_t*>(address);
  present.CompletionType = static_cast<uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
  return true;
}

void SendBlock(X11Present& present, const Block& block, bool last) {
  const auto width = static_cast<uint16_t>(block.Width);
  if (present.Shared != nullptr) {
    const auto offset = static_cast<uint32_t>((block.Pixels - present.Shared) * 4);
    xcb_shm_put_image(present.Connection, present.Target, present.Context, width,
                      static_cast<uint16_t>(block.Height), 0, 0, width,
                      static_cast<uint16_t>(block.Height), static_cast<int16_t>(block.X),
                      static_cast<int16_t>(block.Y), present.Depth, XCB_IMAGE_FORMAT_Z_PIXMAP,
                      last ? 1 : 0, present.Segment, offset);
    return;
  }
  // In the request itself, in strips that each fit one request.
  const uint32_t longest = xcb_get_maximum_request_length(present.Connection) * 4 - 64;
  const int rows = std::max(1, static_cast<int>(longest / (static_cast<uint32_t>(width) * 4)));
  for (int top = 0; top < block.Height; top += rows) {
    const int height = std::min(rows, block.Height - top);
    xcb_put_image(
        present.Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, present.Target, present.Context, width,
        static_cast<uint16_t>(height), static_cast<int16_t>(block.X),
        static_cast<int16_t>(block.Y + top), 0, present.Depth,
        static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4,
        reinterpret_cast<const uint8_t*>(block.Pixels + static_cast<size_t>(top) * width));
  }
}

}  // namespace

X11PresentPtr OpenX11Present(SDL_Window* window, size_t words) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  XWindowAttributes attributes;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) {
    return nullptr;
  }
  PixelOrder order;
  if (attributes.visual == nullptr || !OrderOfVisual(*attributes.visual, order) ||
      attributes.depth != 24) {
    return nullptr;
  }
  X11PresentPtr present(new X11Present);
  present->Connection = xcb_connect(DisplayString(info.info.x11.display), nullptr);
  if (xcb_connection_has_error(present->Connection) != 0) return nullptr;
  present->Depth = static_cast<uint8_t>(attributes.depth);
  if (!HoldsWords(present->Connection, present->Depth)) return nullptr;
  present->Target = static_cast<xcb_window_t>(info.info.x11.window);
  present->Order = order;
  const xcb_gcontext_t context = xcb_generate_id(present->Connection);
  if (!Done(present->Connection,
            xcb_create_gc_checked(present->Connection, context, present->Target, 0, nullptr))) {
    return nullptr;
  }
  present->Context = context;
  if (!AttachSegment(*present, words)) present->Private.resize(words);
  present->Blocks.reserve(64);
  // One pixel, waited for, while the window is not yet shown: a server that refuses
  // it leaves the window to SDL's own ways.
  uint32_t* room = Room(*present);
  room[0] = 0;
  PutBlock(*present, room, 0, 0, 1, 1);
  Flush(*present);
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(
      present->Connection, xcb_get_input_focus(present->Connection), nullptr);
  std::free(reply);
  bool refused = reply == nullptr;
  while (xcb_generic_event_t* event = xcb_poll_for_event(present->Connection)) {
    refused = refused || event->response_type == 0;
    std::free(event);
  }
  if (refused) return nullptr;
  present->Awaited = false;
  return present;
}

PixelOrder PixelOrderOf(const X11Present& present) {
  return present.Order;
}

uint32_t* Room(X11Present& present) {
  if (present.Shared == nullptr) return present.Private.data();
  // Long done, as a rule; else a round trip makes sure. Errors, which only a lost
  // server would bring now, are dropped with the rest.
  while (present.Awaited) {
    xcb_generic_event_t* event = xcb_poll_for_event(present.Connection);
    if (event == nullptr) {
      std::free(xcb_get_input_focus_reply(present.Connection,
                                          xcb_get_input_focus(present.Connection), nullptr));
      while ((event = xcb_poll_for_event(present.Connection)) != nullptr) std::free(event);
      present.Awaited = false;
      break;
    }
    if ((event->response_type & 0x7F) == present.CompletionType) present.Awaited = false;
    std::free(event);
  }
  return present.Shared;
}

void PutBlock(X11Present& present, const uint32_t* pixels, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  present.Blocks.push_back({pixels, x, y, width, height});
}

void Flush(X11Present& present) {
  if (present.Blocks.empty()) return;
  for (size_t i = 0; i < present.Blocks.size(); ++i) {
    SendBlock(present, present.Blocks[i], i + 1 == present.Blocks.size());
  }
  present.Blocks.clear();
  present.Awaited = present.Shared != nullptr;
  xcb_flush(present.Connection);
}
