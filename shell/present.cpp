// What every presenter shares: the boxes a showing sends, the frame, the copy of
// the field into a client-area raster, and the one place the way is chosen.
#include "shell/present.h"

#include <algorithm>

#include "shell/window_system.h"

namespace {

// The presenters in the order they are tried; the first that starts is the one.
constexpr PresenterKind Preference[] = {
#if NELUP_X11
    // A 24-bit X11 window takes the boxes of a tick straight from shared memory of
    // the game's own, with no round trip: SDL's framebuffer would wait for the
    // server after every showing.
    PresenterKind::X11,
#endif
#if NELUP_WAYLAND
    // A Wayland compositor takes the client area from shared memory just as well,
    // told which boxes changed: SDL has no framebuffer there, and its renderer
    // would draw the whole window through GL for every tick.
    PresenterKind::Wayland,
#endif
    // Elsewhere the window's own framebuffer, where it has one the field copies
    // into exactly: no GPU context, no scaling, no filtering.
    PresenterKind::Framebuffer,
    // Else a renderer, whatever the screen's depth. It is made before the window
    // gets its title, since SDL may make the window anew for it.
    PresenterKind::Renderer,
};

void Fill(const ClientRaster& client, int x, int y, int width, int height, uint32_t level) {
  const uint32_t pixel = 0xFF000000u | level * 0x010101u;
  for (int row = y; row < y + height; ++row) {
    uint32_t* start = client.Pixels + static_cast<size_t>(row) * client.Stride + x;
    std::fill(start, start + width, pixel);
  }
}

// The field's sunken frame, as the classic desktop draws it around a picture box:
// the outer ring grey above and left, white below and right; the inner ring black
// above and left, light grey below and right.
void DrawFrame(const ClientRaster& client) {
  const int w = client.Width;
  const int h = client.Height;
  Fill(client, 0, 0, w, 1, 0x80);
  Fill(client, 0, 0, 1, h, 0x80);
  Fill(client, 1, 1, w - 2, 1, 0x00);
  Fill(client, 1, 1, 1, h - 2, 0x00);
  Fill(client, 0, h - 1, w, 1, 0xFF);
  Fill(client, w - 1, 0, 1, h, 0xFF);
  Fill(client, 1, h - 2, w - 2, 1, 0xC0);
  Fill(client, w - 2, 1, 1, h - 2, 0xC0);
}

}  // namespace

const char* NameOf(PresenterKind kind) {
  switch (kind) {
    case PresenterKind::X11:
      return "X11";
    case PresenterKind::Wayland:
      return "Wayland";
    case PresenterKind::Framebuffer:
      return "Framebuffer";
    case PresenterKind::Renderer:
      return "Renderer";
  }
  return "";
}

bool Presenter::Show(Surface& pict) {
  Box boxes[TouchedBoxes::Capacity];
  int count = 0;
  if (WholeDue) {
    boxes[count++] = {0, 0, pict.Width, pict.Height};
  } else {
    const TouchedBoxes& touched = pict.Touched;
    count = touched.Count;
    std::copy(touched.Boxes, touched.Boxes + count, boxes);
  }
  Late = count > 0 && !Put(pict, boxes, count, WholeDue);
  if (Late || count == 0) return false;
  WholeDue = false;
  pict.Touched.Count = 0;
  return true;
}

void Presenter::Reshow(Surface& pict) {
  WholeDue = true;
  Show(pict);
}

void Presenter::Reset() {
  WholeDue = true;
  Renew();
}

void DrawWindow(const Surface& pict, const ClientRaster& client) {
  DrawFrame(client);
  const Box whole{0, 0, pict.Width, pict.Height};
  CopyBoxes(pict, &whole, 1, client);
}

void CopyBoxes(const Surface& pict, const Box* boxes, int count, const ClientRaster& client) {
  for (int i = 0; i < count; ++i) {
    const Box& box = boxes[i];
    const int right = std::min(box.Right, client.Width - 2 * PictFrame);
    const int bottom = std::min(box.Bottom, client.Height - 2 * PictFrame);
    if (box.Left >= right || box.Top >= bottom) continue;
    CopyPixels(&pict.Pixels[static_cast<size_t>(box.Top) * pict.Width + box.Left],
               static_cast<size_t>(pict.Width),
               client.Pixels + static_cast<size_t>(PictFrame + box.Top) * client.Stride +
                   PictFrame + box.Left,
               client.Stride, right - box.Left, bottom - box.Top, client.Order);
  }
}

bool OrderOf(Uint32 format, PixelOrder& order) {
  switch (format) {
    case SDL_PIXELFORMAT_XBGR8888:
    case SDL_PIXELFORMAT_ABGR8888:
      order = PixelOrder::Same;
      return true;
    case SDL_PIXELFORMAT_XRGB8888:
    case SDL_PIXELFORMAT_ARGB8888:
      order = PixelOrder::RedBlueSwapped;
      return true;
    default:
      return false;
  }
}

std::unique_ptr<Presenter> OpenPresenter(SDL_Window* window, PresenterKind kind) {
  switch (kind) {
#if NELUP_X11
    case PresenterKind::X11:
      return OpenX11Presenter(window);
#endif
#if NELUP_WAYLAND
    case PresenterKind::Wayland:
      return OpenWaylandPresenter(window);
#endif
    case PresenterKind::Framebuffer:
      return OpenFramebufferPresenter(window);
    case PresenterKind::Renderer:
      return OpenRendererPresenter(window);
    default:  // a window system this build has no presenter for
      return nullptr;
  }
}

std::unique_ptr<Presenter> ChoosePresenter(SDL_Window* window) {
  // A window made without GL has nothing for the others to show through.
  if (MadeWithoutGl(window)) return OpenPresenter(window, PresenterKind::Wayland);
  for (PresenterKind kind : Preference) {
    if (std::unique_ptr<Presenter> presenter = OpenPresenter(window, kind)) return presenter;
  }
  return nullptr;
}
