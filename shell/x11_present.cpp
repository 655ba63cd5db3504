// The blocks of one showing go out together: in shared memory each is a small
// XShmPutImage and only the last asks for a completion event, which the next
// showing looks for before it writes the room again (the server handles requests
// in order, so the last one done means all are).
#include "shell/x11_present.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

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
  Display* Connection = nullptr;  // our own, to the window's server
  Window Target = 0;
  GC Context = nullptr;
  XImage Image{};  // describes the block being put; its size and data change each time
  PixelOrder Order = PixelOrder::Same;
  XShmSegmentInfo Segment{};  // shmaddr is null without shared memory
  int CompletionType = 0;
  bool Awaited = false;           // the server has still to report the last showing read
  std::vector<uint32_t> Private;  // the room without shared memory
  std::vector<Block> Blocks;      // put since the last flush
};

void X11PresentClose::operator()(X11Present* present) const {
  if (present->Connection != nullptr) {
    if (present->Segment.shmaddr != nullptr) XShmDetach(present->Connection, &present->Segment);
    if (present->Context != nullptr) XFreeGC(present->Connection, present->Context);
    XCloseDisplay(present->Connection);
  }
  if (present->Segment.shmaddr != nullptr) shmdt(present->Segment.shmaddr);
  delete present;
}

namespace {

bool Refused = false;

int NoteRefusal(Display*, XErrorEvent*) {
  Refused = true;
  return 0;
}

// Runs the requests of step and waits for them; false when the server refused one.
// The handler before ours (SDL's) would end the game.
template <typename Step>
bool Accepted(Display* display, Step step) {
  XSync(display, False);
  Refused = false;
  XErrorHandler before = XSetErrorHandler(NoteRefusal);
  step();
  XSync(display, False);
  XSetErrorHandler(before);
  return !Refused;
}

// Whether the server keeps pixels of this depth in 32-bit words.
bool HoldsWords(Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool words = false;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) words = formats[i].bits_per_pixel == 32;
  }
  if (formats != nullptr) XFree(formats);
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
  if (XShmQueryExtension(present.Connection) == False) return false;
  XShmSegmentInfo& segment = present.Segment;
  segment.shmid = shmget(IPC_PRIVATE, words * 4, IPC_CREAT | 0600);
  if (segment.shmid < 0) return false;
  void* address = shmat(segment.shmid, nullptr, 0);
  // Removed at once: it goes when both sides have let it go, also if the game crashes.
  shmctl(segment.shmid, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return false;
  segment.shmaddr = static_cast<char*>(address);
  segment.readOnly = True;
  // A server on another machine sees no such memory.
  if (!Accepted(present.Connection, [&] { XShmAttach(present.Connection, &segment); })) {
    shmdt(segment.shmaddr);
    segment.shmaddr = nullptr;
    return false;
  }
  present.CompletionType = XShmGetEventBase(present.Connection) + ShmCompletion;
  return true;
}

void SetBlock(XImage& image, const uint32_t* pixels, int width, int height) {
  image.width = width;
  image.height = height;
  image.bytes_per_line = width * 4;
  image.data = reinterpret_cast<char*>(const_cast<uint32_t*>(pixels));
}

void SendBlock(X11Present& present, const Block& block, bool last) {
  XImage& image = present.Image;
  SetBlock(image, block.Pixels, block.Width, block.Height);
  if (present.Segment.shmaddr != nullptr) {
    XShmPutImage(present.Connection, present.Target, present.Context, &image, 0, 0, block.X,
                 block.Y, static_cast<unsigned>(block.Width), static_cast<unsigned>(block.Height),
                 last ? True : False);
  } else {
    XPutImage(present.Connection, present.Target, present.Context, &image, 0, 0, block.X, block.Y,
              static_cast<unsigned>(block.Width), static_cast<unsigned>(block.Height));
  }
  image.data = nullptr;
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
  present->Connection = XOpenDisplay(DisplayString(info.info.x11.display));
  if (present->Connection == nullptr || !HoldsWords(present->Connection, attributes.depth)) {
    return nullptr;
  }
  present->Target = info.info.x11.window;
  present->Order = order;
  present->Context = XCreateGC(present->Connection, present->Target, 0, nullptr);
  if (present->Context == nullptr) return nullptr;
  XImage& image = present->Image;
  image.width = 1;
  image.height = 1;
  image.format = ZPixmap;
  // The words as this processor keeps them; Xlib swaps them for a server that differs.
  image.byte_order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = image.byte_order;
  image.bitmap_pad = 32;
  image.depth = attributes.depth;
  image.bytes_per_line = 4;
  image.bits_per_pixel = 32;
  image.red_mask = attributes.visual->red_mask;
  image.green_mask = attributes.visual->green_mask;
  image.blue_mask = attributes.visual->blue_mask;
  if (XInitImage(&image) == 0) return nullptr;
  if (!AttachSegment(*present, words)) present->Private.resize(words);
  present->Blocks.reserve(64);
  image.obdata =
      present->Segment.shmaddr != nullptr ? reinterpret_cast<char*>(&present->Segment) : nullptr;
  // One pixel, waited for, while the window is not yet shown: a server that refuses
  // it leaves the window to SDL's own ways instead of ending the game with an error.
  uint32_t* room = Room(*present);
  room[0] = 0;
  if (!Accepted(present->Connection, [&] {
        PutBlock(*present, room, 0, 0, 1, 1);
        Flush(*present);
      })) {
    return nullptr;
  }
  return present;
}

PixelOrder PixelOrderOf(const X11Present& present) {
  return present.Order;
}

uint32_t* Room(X11Present& present) {
  if (present.Segment.shmaddr == nullptr) return present.Private.data();
  if (present.Awaited) {
    XEvent event;
    // Long done, as a rule; else a round trip makes sure, and the event it brings is dropped.
    if (XCheckTypedEvent(present.Connection, present.CompletionType, &event) == False) {
      XSync(present.Connection, False);
      while (XCheckTypedEvent(present.Connection, present.CompletionType, &event) == True) {
      }
    }
    present.Awaited = false;
  }
  return reinterpret_cast<uint32_t*>(present.Segment.shmaddr);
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
  present.Awaited = present.Segment.shmaddr != nullptr;
  XFlush(present.Connection);
}
