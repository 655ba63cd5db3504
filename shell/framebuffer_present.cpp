// Presenting the field in the window's own framebuffer, as SDL keeps it: the boxes
// are copied into the window surface and only they are updated on the screen.
#include "shell/present.h"

namespace {

class FramebufferPresenter final : public Presenter {
 public:
  explicit FramebufferPresenter(SDL_Window* window)
      : Presenter(PresenterKind::Framebuffer), Window(window) {}

  void SendWhole(Surface& pict) override {
    // The surface keeps what was last sent: it goes to the screen again as it is.
    if (Target != nullptr && SDL_GetWindowSurface(Window) == Target) {
      SDL_UpdateWindowSurface(Window);
    } else {
      Presenter::SendWhole(pict);
    }
  }

 protected:
  bool SendBoxes(const Surface& pict, const Box* boxes, int count, bool whole) override {
    SDL_Surface* target = SDL_GetWindowSurface(Window);
    PixelOrder order = PixelOrder::Same;
    if (target == nullptr || !OrderOf(target->format->format, order)) return false;
    // A new window surface (first show, or the window system replaced it) gets everything.
    whole = whole || target != Target;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    const ClientRaster client{static_cast<uint32_t*>(target->pixels),
                              static_cast<size_t>(target->pitch) / 4, target->w, target->h, order};
    if (whole) {
      DrawWindow(pict, client);
    } else {
      CopyBoxes(pict, boxes, count, client);
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    Target = target;
    if (whole) {
      SDL_UpdateWindowSurface(Window);
      return true;
    }
    SDL_Rect rects[TouchedBoxes::Capacity];
    for (int i = 0; i < count; ++i) {
      rects[i] = {PictFrame + boxes[i].Left, PictFrame + boxes[i].Top,
                  boxes[i].Right - boxes[i].Left, boxes[i].Bottom - boxes[i].Top};
    }
    SDL_UpdateWindowSurfaceRects(Window, rects, count);
    return true;
  }

  // SDL makes a new window surface, which may reuse the old one's address.
  void Renew() override { Target = nullptr; }

 private:
  SDL_Window* Window;
  SDL_Surface* Target = nullptr;  // the window surface last drawn into
};

}  // namespace

// Only where the window surface holds 32-bit pixels the field copies into exactly.
std::unique_ptr<Presenter> OpenFramebufferPresenter(SDL_Window* window) {
  PixelOrder order = PixelOrder::Same;
  if (!OrderOf(SDL_GetWindowPixelFormat(window), order)) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || !OrderOf(surface->format->format, order)) return nullptr;
  return std::make_unique<FramebufferPresenter>(window);
}
