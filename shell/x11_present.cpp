// Showing the field on an X11 window without SDL's framebuffer. SDL ends every
// update with an XSync round trip, so that it may write its shared memory again;
// here the pixels of one showing are packed into a small stretch at the front of
// our own shared memory, which stays in the cache, and the server's note that it
// has read them comes back on a connection of our own, which SDL's event loop
// never waits on. Where the server has no shared memory the packed pixels go in
// the requests themselves.
//
// The blocks of one showing go out together: in shared memory each is a small
// ShmPutImage and only the last asks for a completion event, which the next
// showing looks for before it writes the room again (the server handles requests
// in order, so the last one done means all are). The connection is XCB's: a flush
// is one write, and the server's errors come back as events here instead of
// going to Xlib's handler, which would end the game.
#include "shell/present.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "shell/window_system.h"

namespace {

struct Block {
  const uint32_t* Pixels;
  int X;
  int Y;
  int Width;
  int Height;
};

// The room holds the whole client area, for a showing of the whole window.
constexpr size_t RoomWords = static_cast<size_t>(ClientWidth) * ClientHeight;

class X11Presenter final : public Presenter {
 public:
  X11Presenter() : Presenter(PresenterKind::X11) {}
  ~X11Presenter() override {
    if (Connection != nullptr) {
      if (Segment != 0) xcb_shm_detach(Connection, Segment);
      if (Context != 0) xcb_free_gc(Connection, Context);
      xcb_disconnect(Connection);
    }
    if (Shared != nullptr) shmdt(Shared);
  }

  bool Open(const SDL_SysWMinfo& info);

 protected:
  bool Put(const Surface& pict, const Box* boxes, int count, bool whole) override;

 private:
  bool AttachSegment();
  uint32_t* Room();
  void PutBlock(const uint32_t* pixels, int x, int y, int width, int height);
  void SendBlock(const Block& block, bool last);
  void Flush();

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

// Shared memory for the room, attached by the server; false leaves none.
bool X11Presenter::AttachSegment() {
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(Connection, &xcb_shm_id);
  if (shm == nullptr || shm->present == 0) return false;
  const int id = shmget(IPC_PRIVATE, RoomWords * 4, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* address = shmat(id, nullptr, 0);
  // Removed at once: it goes when both sides have let it go, also if the game crashes.
  shmctl(id, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return false;
  const xcb_shm_seg_t segment = xcb_generate_id(Connection);
  // A server on another machine sees no such memory.
  if (!Done(Connection,
            xcb_shm_attach_checked(Connection, segment, static_cast<uint32_t>(id), 1))) {
    shmdt(address);
    return false;
  }
  Segment = segment;
  Shared = static_cast<uint32_t*>(address);
  CompletionType = static_cast<uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
  return true;
}

void X11Presenter::SendBlock(const Block& block, bool last) {
  const auto width = static_cast<uint16_t>(block.Width);
  if (Shared != nullptr) {
    const auto offset = static_cast<uint32_t>((block.Pixels - Shared) * 4);
    xcb_shm_put_image(Connection, Target, Context, width, static_cast<uint16_t>(block.Height), 0, 0,
                      width, static_cast<uint16_t>(block.Height), static_cast<int16_t>(block.X),
                      static_cast<int16_t>(block.Y), Depth, XCB_IMAGE_FORMAT_Z_PIXMAP, last ? 1 : 0,
                      Segment, offset);
    return;
  }
  // In the request itself, in strips that each fit one request.
  const uint32_t longest = xcb_get_maximum_request_length(Connection) * 4 - 64;
  const int rows = std::max(1, static_cast<int>(longest / (static_cast<uint32_t>(width) * 4)));
  for (int top = 0; top < block.Height; top += rows) {
    const int height = std::min(rows, block.Height - top);
    xcb_put_image(
        Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Target, Context, width,
        static_cast<uint16_t>(height), static_cast<int16_t>(block.X),
        static_cast<int16_t>(block.Y + top), 0, Depth,
        static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4,
        reinterpret_cast<const uint8_t*>(block.Pixels + static_cast<size_t>(top) * width));
  }
}

// For a window of SDL's X11 driver on a 24-bit visual that the server keeps in
// 32-bit words, red and blue in either byte order; false for any other window, or
// when the server refuses a first image.
bool X11Presenter::Open(const SDL_SysWMinfo& info) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) {
    return false;
  }
  if (attributes.visual == nullptr || !OrderOfVisual(*attributes.visual, Order) ||
      attributes.depth != 24) {
    return false;
  }
  Connection = xcb_connect(DisplayString(info.info.x11.display), nullptr);
  if (xcb_connection_has_error(Connection) != 0) return false;
  Depth = static_cast<uint8_t>(attributes.depth);
  if (!HoldsWords(Connection, Depth)) return false;
  Target = static_cast<xcb_window_t>(info.info.x11.window);
  const xcb_gcontext_t context = xcb_generate_id(Connection);
  if (!Done(Connection, xcb_create_gc_checked(Connection, context, Target, 0, nullptr))) {
    return false;
  }
  Context = context;
  if (!AttachSegment()) Private.resize(RoomWords);
  Blocks.reserve(64);
  // One pixel, waited for, while the window is not yet shown: a server that refuses
  // it leaves the window to SDL's own ways.
  uint32_t* room = Room();
  room[0] = 0;
  PutBlock(room, 0, 0, 1, 1);
  Flush();
  xcb_get_input_focus_reply_t* reply =
      xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr);
  std::free(reply);
  bool refused = reply == nullptr;
  while (xcb_generic_event_t* event = xcb_poll_for_event(Connection)) {
    refused = refused || event->response_type == 0;
    std::free(event);
  }
  Awaited = false;
  return !refused;
}

// Where to pack the pixels of the next showing: room for the whole client area,
// which the server has finished reading.
uint32_t* X11Presenter::Room() {
  if (Shared == nullptr) return Private.data();
  // Long done, as a rule; else a round trip makes sure. Errors, which only a lost
  // server would bring now, are dropped with the rest.
  while (Awaited) {
    xcb_generic_event_t* event = xcb_poll_for_event(Connection);
    if (event == nullptr) {
      std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
      while ((event = xcb_poll_for_event(Connection)) != nullptr) std::free(event);
      Awaited = false;
      break;
    }
    if ((event->response_type & 0x7F) == CompletionType) Awaited = false;
    std::free(event);
  }
  return Shared;
}

// A width x height block of pixels from the room, rows packed one after another,
// for (x, y) of the window; sent with the next Flush.
void X11Presenter::PutBlock(const uint32_t* pixels, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  Blocks.push_back({pixels, x, y, width, height});
}

// Sends the blocks put; it does not wait for the server.
void X11Presenter::Flush() {
  if (Blocks.empty()) return;
  for (size_t i = 0; i < Blocks.size(); ++i) SendBlock(Blocks[i], i + 1 == Blocks.size());
  Blocks.clear();
  Awaited = Shared != nullptr;
  xcb_flush(Connection);
}

// The boxes are packed one after another into the front of the room, so that a
// tick touches only a few pages of it.
bool X11Presenter::Put(const Surface& pict, const Box* boxes, int count, bool whole) {
  uint32_t* room = Room();
  if (whole) {
    DrawWindow(pict, {room, ClientWidth, ClientWidth, ClientHeight, Order});
    PutBlock(room, 0, 0, ClientWidth, ClientHeight);
  } else {
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
      const Box& box = boxes[i];
      const int width = box.Right - box.Left;
      const int height = box.Bottom - box.Top;
      const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
      // Boxes that overlap may add up to more than the field: the room is used again.
      if (used + words > RoomWords) {
        Flush();
        room = Room();
        used = 0;
      }
      CopyPixels(&pict.Pixels[static_cast<size_t>(box.Top) * pict.Width + box.Left],
                 static_cast<size_t>(pict.Width), room + used, static_cast<size_t>(width), width,
                 height, Order);
      PutBlock(room + used, PictFrame + box.Left, PictFrame + box.Top, width, height);
      used += words;
    }
  }
  Flush();
  return true;
}

}  // namespace

std::unique_ptr<Presenter> OpenX11Presenter(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!WindowSystemInfo(window, SDL_SYSWM_X11, info)) return nullptr;
  auto presenter = std::make_unique<X11Presenter>();
  if (!presenter->Open(info)) return nullptr;
  return presenter;
}
