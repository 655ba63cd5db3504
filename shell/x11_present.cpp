// Presenting the field on an X11 window without SDL's framebuffer. SDL ends every
// update with an XSync round trip, so that it may write its shared memory again;
// here the pixels of one update are packed into a small stretch at the front of
// our own shared memory, which stays in the cache, and the server's note that it
// has read them comes back on a connection of our own, which SDL's event loop
// never waits on. Where the server has no shared memory the packed pixels go in
// the requests themselves.
//
// The shared memory is handed to the server as a file descriptor where it takes
// one, so that no name of it is ever shared. Only a server reached another way
// gets a System V segment's id, and such an id names a segment in the server's
// IPC namespace: a server in a container of its own may find someone else's
// memory under it. That segment is used only once the server has read back a
// pattern of ours from it.
//
// The blocks of one update go out together: in shared memory each is a small
// ShmPutImage and only the last asks for a completion event, which the next
// update looks for before it writes the staging buffer again (the server handles requests
// in order, so the last one done means all are). The connection is XCB's: a flush
// is one write, and the server's errors come back as events here instead of
// going to Xlib's handler, which would end the game.
//
// A 24-bit screen takes the field's words as they are, or red and blue swapped; a
// 16-bit or 30-bit one takes its own levels, converted as the pixels are packed.
#include "shell/present.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/window_system.h"

namespace {

struct Block {
  const uint8_t* Pixels;
  int X;
  int Y;
  int Width;
  int Height;
};

// The staging buffer, where the pixels of an update are packed for the server to
// read, holds the whole client area in 32-bit words, for an update of the whole
// window: a screen of other pixels has it converted in place.
constexpr size_t StagingBytes = static_cast<size_t>(ClientWidth) * ClientHeight * 4;

class X11Presenter final : public Presenter {
 public:
  explicit X11Presenter(X11Sharing sharing) : Presenter(PresenterKind::X11), Sharing(sharing) {}
  X11Presenter(const X11Presenter&) = delete;
  X11Presenter& operator=(const X11Presenter&) = delete;
  ~X11Presenter() override {
    if (Connection != nullptr) {
      if (Segment != 0) xcb_shm_detach(Connection, Segment);
      if (Context != 0) xcb_free_gc(Connection, Context);
      xcb_disconnect(Connection);
    }
    ReleaseMemory();
  }

  bool Open(const SDL_SysWMinfo& info);

 protected:
  bool SendBoxes(const Surface& pict, const Box* boxes, int count, bool whole) override;

 private:
  bool TakeVisual(const Visual& visual, int depth);
  bool AttachSegment();
  bool AttachFile();
  bool AttachId();
  bool ServerSeesOurs();
  void ReleaseMemory();
  size_t RowBytes(int width) const;
  uint8_t* StagingBuffer();
  void QueueBlock(const uint8_t* pixels, int x, int y, int width, int height);
  void SendBlock(const Block& block, bool last);
  void Flush();

  const X11Sharing Sharing;
  xcb_connection_t* Connection = nullptr;  // our own, to the window's server
  xcb_window_t Target = 0;
  xcb_gcontext_t Context = 0;
  uint8_t Depth = 0;
  int PixelBytes = 4;
  int ScanlinePad = 32;  // bits: a row of an image is a whole number of them
  PixelOrder Order = PixelOrder::Same;
  bool Converted = false;  // the screen's own levels, below
  ScreenLevels Levels{};
  xcb_shm_seg_t Segment = 0;  // 0 without shared memory
  uint8_t* Shared = nullptr;
  bool SharedIsFile = false;  // mapped from a memfd, else a System V segment
  uint8_t CompletionType = 0;
  bool Awaited = false;           // the server has still to report the last update read
  std::vector<uint32_t> Private;  // the staging buffer without shared memory
  std::vector<Block> Blocks;      // queued since the last flush
};

// One pixel of an image of 2 or 4 bytes a pixel.
uint32_t PixelAt(const uint8_t* pixels, int x, int bytes) {
  if (bytes == 2) {
    uint16_t pixel = 0;
    std::memcpy(&pixel, pixels + x * 2, 2);
    return pixel;
  }
  uint32_t pixel = 0;
  std::memcpy(&pixel, pixels + x * 4, 4);
  return pixel;
}

// Whether the request was carried out; waits for the server.
bool Done(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
  xcb_generic_error_t* error = xcb_request_check(connection, cookie);
  std::free(error);
  return error == nullptr;
}

// SDL may give its window a DirectColor visual; the words sent are the same ones its
// own framebuffer would hold, whichever class the visual is.
bool OrderOfVisual(const Visual& visual, PixelOrder& order) {
  if (visual.green_mask != 0xFF00) return false;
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

// The window's pixels as the server keeps them: images in this processor's byte
// order, of 16 or 32 bits a pixel, every bit of the depth a colour's; false for
// any other window.
bool X11Presenter::TakeVisual(const Visual& visual, int depth) {
  if (visual.c_class != TrueColor && visual.c_class != DirectColor) return false;
  const xcb_setup_t* setup = xcb_get_setup(Connection);
  const uint8_t native =
      SDL_BYTEORDER == SDL_LIL_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
  if (setup->image_byte_order != native) return false;
  int bits = 0;
  for (xcb_format_iterator_t format = xcb_setup_pixmap_formats_iterator(setup); format.rem != 0;
       xcb_format_next(&format)) {
    if (format.data->depth != depth) continue;
    bits = format.data->bits_per_pixel;
    ScanlinePad = format.data->scanline_pad;
  }
  if ((bits != 16 && bits != 32) || ScanlinePad % 8 != 0 || ScanlinePad == 0) return false;
  const auto red = static_cast<uint32_t>(visual.red_mask);
  const auto green = static_cast<uint32_t>(visual.green_mask);
  const auto blue = static_cast<uint32_t>(visual.blue_mask);
  // An alpha channel would be left undefined, and a compositor might take it.
  if (__builtin_popcount(red | green | blue) != depth) return false;
  Depth = static_cast<uint8_t>(depth);
  PixelBytes = bits / 8;
  if (depth == 24 && bits == 32 && OrderOfVisual(visual, Order)) return true;
  Converted = true;
  return LevelsOf(red, green, blue, PixelBytes, Levels);
}

// Bytes of a row of an image that wide, as the server pads it.
size_t X11Presenter::RowBytes(int width) const {
  const size_t bits = static_cast<size_t>(width) * static_cast<size_t>(PixelBytes) * 8;
  const auto pad = static_cast<size_t>(ScanlinePad);
  return (bits + pad - 1) / pad * pad / 8;
}

// Shared memory for the staging buffer that the server is known to read as ours; false
// leaves none.
bool X11Presenter::AttachSegment() {
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(Connection, &xcb_shm_id);
  if (shm == nullptr || shm->present == 0) return false;
  CompletionType = static_cast<uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
  xcb_shm_query_version_reply_t* version =
      xcb_shm_query_version_reply(Connection, xcb_shm_query_version(Connection), nullptr);
  // Descriptors pass only over a local socket; MIT-SHM takes them from version 1.2.
  const bool takesFiles =
      version != nullptr &&
      (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2));
  std::free(version);
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const bool local = getsockname(xcb_get_file_descriptor(Connection),
                                 reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                     address.ss_family == AF_UNIX;
  if (takesFiles && local && Sharing == X11Sharing::FileWherePossible) return AttachFile();
  return AttachId();
}

// A memfd, handed to the server itself: no id names it, in any namespace.
bool X11Presenter::AttachFile() {
  const int fd = memfd_create("nelup-x11-field", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* address = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(StagingBytes)) == 0) {
    address = mmap(nullptr, StagingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (address == MAP_FAILED) {
    close(fd);
    return false;
  }
  Shared = static_cast<uint8_t*>(address);
  SharedIsFile = true;
  const xcb_shm_seg_t segment = xcb_generate_id(Connection);
  // XCB closes the descriptor once it is sent; the mapping stays ours.
  if (!Done(Connection, xcb_shm_attach_fd_checked(Connection, segment, fd, 1))) {
    ReleaseMemory();
    return false;
  }
  Segment = segment;
  return true;
}

// A System V segment, which the server finds by its id, in its own namespace.
bool X11Presenter::AttachId() {
  const int id = shmget(IPC_PRIVATE, StagingBytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* address = shmat(id, nullptr, 0);
  // Removed at once: it goes when both sides have let it go, also if the game crashes.
  shmctl(id, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return false;
  Shared = static_cast<uint8_t*>(address);
  const xcb_shm_seg_t segment = xcb_generate_id(Connection);
  // A server on another machine sees no such memory.
  if (!Done(Connection,
            xcb_shm_attach_checked(Connection, segment, static_cast<uint32_t>(id), 1))) {
    ReleaseMemory();
    return false;
  }
  Segment = segment;
  if (ServerSeesOurs()) return true;
  xcb_shm_detach(Connection, Segment);
  Segment = 0;
  ReleaseMemory();
  return false;
}

// Whether the segment the server attached is ours: random pixels written into it
// are copied from it into a pixmap and read back in a reply, before anything is
// shown from it.
bool X11Presenter::ServerSeesOurs() {
  constexpr int Width = 16;
  const size_t bytes = RowBytes(Width);
  if (getrandom(Shared, bytes, 0) != static_cast<ssize_t>(bytes)) return false;
  const xcb_pixmap_t pixmap = xcb_generate_id(Connection);
  if (!Done(Connection, xcb_create_pixmap_checked(Connection, Depth, pixmap, Target, Width, 1))) {
    return false;
  }
  xcb_shm_put_image(Connection, pixmap, Context, Width, 1, 0, 0, Width, 1, 0, 0, Depth,
                    XCB_IMAGE_FORMAT_Z_PIXMAP, 0, Segment, 0);
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      Connection, xcb_get_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, Width, 1, ~0u),
      nullptr);
  xcb_free_pixmap(Connection, pixmap);
  bool same = image != nullptr && static_cast<size_t>(xcb_get_image_data_length(image)) >= bytes;
  // Only the depth's bits of a pixel are the server's to keep.
  const uint32_t planes = Depth >= 32 ? ~0u : (1u << Depth) - 1;
  for (int x = 0; same && x < Width; ++x) {
    const uint32_t read = PixelAt(xcb_get_image_data(image), x, PixelBytes);
    same = ((PixelAt(Shared, x, PixelBytes) ^ read) & planes) == 0;
  }
  std::free(image);
  return same;
}

void X11Presenter::ReleaseMemory() {
  if (Shared == nullptr) return;
  if (SharedIsFile) {
    munmap(Shared, StagingBytes);
  } else {
    shmdt(Shared);
  }
  Shared = nullptr;
  SharedIsFile = false;
}

void X11Presenter::SendBlock(const Block& block, bool last) {
  const auto width = static_cast<uint16_t>(block.Width);
  if (Shared != nullptr) {
    const auto offset = static_cast<uint32_t>(block.Pixels - Shared);
    xcb_shm_put_image(Connection, Target, Context, width, static_cast<uint16_t>(block.Height), 0, 0,
                      width, static_cast<uint16_t>(block.Height), static_cast<int16_t>(block.X),
                      static_cast<int16_t>(block.Y), Depth, XCB_IMAGE_FORMAT_Z_PIXMAP, last ? 1 : 0,
                      Segment, offset);
    return;
  }
  // In the request itself, in strips that each fit one request.
  const size_t rowBytes = RowBytes(block.Width);
  const size_t longest = size_t{xcb_get_maximum_request_length(Connection)} * 4 - 64;
  const int rows = std::max(1, static_cast<int>(longest / rowBytes));
  for (int top = 0; top < block.Height; top += rows) {
    const int height = std::min(rows, block.Height - top);
    xcb_put_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Target, Context, width,
                  static_cast<uint16_t>(height), static_cast<int16_t>(block.X),
                  static_cast<int16_t>(block.Y + top), 0, Depth,
                  static_cast<uint32_t>(rowBytes * static_cast<size_t>(height)),
                  block.Pixels + static_cast<size_t>(top) * rowBytes);
  }
}

// For a window of SDL's X11 driver whose pixels the server keeps as TakeVisual
// wants them; false for any other window, or when the server refuses a first image.
bool X11Presenter::Open(const SDL_SysWMinfo& info) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0 ||
      attributes.visual == nullptr) {
    return false;
  }
  Connection = xcb_connect(DisplayString(info.info.x11.display), nullptr);
  if (xcb_connection_has_error(Connection) != 0) return false;
  if (!TakeVisual(*attributes.visual, attributes.depth)) return false;
  Target = static_cast<xcb_window_t>(info.info.x11.window);
  const xcb_gcontext_t context = xcb_generate_id(Connection);
  if (!Done(Connection, xcb_create_gc_checked(Connection, context, Target, 0, nullptr))) {
    return false;
  }
  Context = context;
  if (!AttachSegment()) Private.resize(StagingBytes / 4);
  Blocks.reserve(64);
  // One pixel, waited for, while the window is not yet shown: a server that refuses
  // it leaves the window to SDL's own ways.
  uint8_t* staging = StagingBuffer();
  std::memset(staging, 0, static_cast<size_t>(PixelBytes));
  QueueBlock(staging, 0, 0, 1, 1);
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

// Where to pack the pixels of the next update: the staging buffer, once the
// server has finished reading it.
uint8_t* X11Presenter::StagingBuffer() {
  if (Shared == nullptr) return reinterpret_cast<uint8_t*>(Private.data());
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

// A width x height block of pixels from the staging buffer, rows packed one after another
// as the server pads them, for (x, y) of the window; sent with the next Flush.
void X11Presenter::QueueBlock(const uint8_t* pixels, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  Blocks.push_back({pixels, x, y, width, height});
}

// Sends the blocks queued; it does not wait for the server.
void X11Presenter::Flush() {
  if (Blocks.empty()) return;
  for (size_t i = 0; i < Blocks.size(); ++i) SendBlock(Blocks[i], i + 1 == Blocks.size());
  Blocks.clear();
  Awaited = Shared != nullptr;
  xcb_flush(Connection);
}

// The boxes are packed one after another into the front of the staging buffer, so that a
// tick touches only a few pages of it.
bool X11Presenter::SendBoxes(const Surface& pict, const Box* boxes, int count, bool whole) {
  uint8_t* staging = StagingBuffer();
  if (whole) {
    auto* words = reinterpret_cast<uint32_t*>(staging);
    DrawWindow(pict, {words, ClientWidth, ClientWidth, ClientHeight, Order});
    if (Converted) {
      ConvertPixels(words, ClientWidth, staging, RowBytes(ClientWidth), ClientWidth, ClientHeight,
                    Levels);
    }
    QueueBlock(staging, 0, 0, ClientWidth, ClientHeight);
  } else {
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
      const Box& box = boxes[i];
      const int width = box.Right - box.Left;
      const int height = box.Bottom - box.Top;
      const size_t rowBytes = RowBytes(width);
      // Boxes that overlap may add up to more than the field: the staging buffer is used again.
      if (used + rowBytes * static_cast<size_t>(height) > StagingBytes) {
        Flush();
        staging = StagingBuffer();
        used = 0;
      }
      const uint32_t* source = &pict.Pixels[static_cast<size_t>(box.Top) * pict.Width + box.Left];
      if (Converted) {
        ConvertPixels(source, static_cast<size_t>(pict.Width), staging + used, rowBytes, width,
                      height, Levels);
      } else {
        CopyPixels(source, static_cast<size_t>(pict.Width),
                   reinterpret_cast<uint32_t*>(staging + used), static_cast<size_t>(width), width,
                   height, Order);
      }
      QueueBlock(staging + used, PictFrame + box.Left, PictFrame + box.Top, width, height);
      used += rowBytes * static_cast<size_t>(height);
    }
  }
  Flush();
  return true;
}

}  // namespace

std::unique_ptr<Presenter> OpenX11Presenter(SDL_Window* window, X11Sharing sharing) {
  SDL_SysWMinfo info;
  if (!WindowSystemInfo(window, SDL_SYSWM_X11, info)) return nullptr;
  auto presenter = std::make_unique<X11Presenter>(sharing);
  if (!presenter->Open(info)) return nullptr;
  return presenter;
}
