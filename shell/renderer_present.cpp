// Showing the field through an SDL renderer, where the window has no framebuffer
// of its own or none in a format the field can be copied into exactly: a
// streaming texture of the client area takes the boxes, and each showing draws it.
#include "shell/present.h"

namespace {

class RendererPresenter final : public Presenter {
 public:
  explicit RendererPresenter(SDL_Renderer* renderer)
      : Presenter(PresenterKind::Renderer), Renderer(renderer) {}
  RendererPresenter(const RendererPresenter&) = delete;
  RendererPresenter& operator=(const RendererPresenter&) = delete;
  ~RendererPresenter() override {
    if (Texture != nullptr) SDL_DestroyTexture(Texture);
    SDL_DestroyRenderer(Renderer);
  }

  // A streaming texture of the client area in a format the field copies into exactly.
  bool MakeTexture() {
    if (Texture != nullptr) SDL_DestroyTexture(Texture);
    Texture = nullptr;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(Renderer, &info);
    for (Uint32 i = 0; i < info.num_texture_formats && Texture == nullptr; ++i) {
      if (!OrderOf(info.texture_formats[i], Order)) continue;
      Texture = SDL_CreateTexture(Renderer, info.texture_formats[i], SDL_TEXTUREACCESS_STREAMING,
                                  ClientWidth, ClientHeight);
    }
    if (Texture == nullptr) return false;
    SDL_SetTextureBlendMode(Texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
    return true;
  }

  // The texture holds the whole client area as last sent.
  void Reshow(Surface& pict) override {
    if (Texture == nullptr) {
      Presenter::Reshow(pict);
      return;
    }
    SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
    SDL_RenderPresent(Renderer);
  }

 protected:
  bool Put(const Surface& pict, const Box* boxes, int count, bool whole) override {
    if (Texture == nullptr) return false;
    if (whole) {
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(Texture, nullptr, &pixels, &pitch) != 0) return false;
      DrawWindow(pict, {static_cast<uint32_t*>(pixels), static_cast<size_t>(pitch) / 4, ClientWidth,
                        ClientHeight, Order});
      SDL_UnlockTexture(Texture);
    } else {
      // Each box goes up on its own: the texture keeps everything else as it was.
      for (int i = 0; i < count; ++i) {
        const Box& box = boxes[i];
        const SDL_Rect rect{PictFrame + box.Left, PictFrame + box.Top, box.Right - box.Left,
                            box.Bottom - box.Top};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(Texture, &rect, &pixels, &pitch) != 0) return false;
        CopyPixels(&pict.Pixels[static_cast<size_t>(box.Top) * pict.Width + box.Left],
                   static_cast<size_t>(pict.Width), static_cast<uint32_t*>(pixels),
                   static_cast<size_t>(pitch) / 4, rect.w, rect.h, Order);
        SDL_UnlockTexture(Texture);
      }
    }
    SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
    SDL_RenderPresent(Renderer);
    return true;
  }

  // A renderer that lost its device lost its textures with it: a new one gets everything.
  void Renew() override { MakeTexture(); }

 private:
  SDL_Renderer* Renderer;
  SDL_Texture* Texture = nullptr;
  PixelOrder Order = PixelOrder::Same;
};

}  // namespace

std::unique_ptr<Presenter> OpenRendererPresenter(SDL_Window* window) {
  // Pixels one to one and no wait for the screen's refresh: the hints are set as SDL
  // starts (window_system.cpp), before any other thread reads them.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) return nullptr;
  auto presenter = std::make_unique<RendererPresenter>(renderer);
  if (!presenter->MakeTexture()) return nullptr;
  return presenter;
}
