// How the field reaches the screen. The window shows it through one presenter,
// chosen once as the window opens; each presenter is one way a window system
// takes pixels, and all of them show the same frame and the same field from the
// boxes each tick drew.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "game/platform.h"
#include "shell/pixel_copy.h"

// The window's client area: the play field with its sunken two-pixel frame.
inline constexpr int PictFrame = 2;
inline constexpr int ClientWidth = PictWidth + 2 * PictFrame;
inline constexpr int ClientHeight = PictHeight + 2 * PictFrame;

enum class PresenterKind {
  X11,          // XCB images put straight to a 24-bit X11 window, through shared memory
  Wayland,      // wl_shm buffers of the client area, committed with the boxes' damage
  Framebuffer,  // the window's own framebuffer, as SDL keeps it
  Renderer,     // an SDL renderer and a streaming texture of the client area
};

// The presenter's name, as the tests and the measurement build call it.
const char* NameOf(PresenterKind kind);

class Presenter {
 public:
  explicit Presenter(PresenterKind kind) : Kind(kind) {}
  virtual ~Presenter() = default;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Shows what the drawing calls touched on the field since the last showing, or
  // the frame and the whole field when the whole window is due, and empties the
  // field's touched boxes. A showing the window system cannot take now stays due,
  // with everything drawn meanwhile: false then, and Behind until it is made.
  bool Show(Surface& pict);
  // The window was uncovered: shows all of it again.
  virtual void Reshow(Surface& pict);
  // The window system dropped what was shown or what showed it (the window
  // resized, a renderer's targets or its device reset): the next showing sends
  // the whole window, on whatever the presenter has to make anew.
  void Reset();
  bool Behind() const { return Late; }

  const PresenterKind Kind;

 protected:
  // Puts the boxes of the field on the window, each at the frame's inset; with
  // whole, the one box is the whole field and the frame goes too. False when the
  // window system cannot take them now.
  virtual bool Put(const Surface& pict, const Box* boxes, int count, bool whole) = 0;
  virtual void Renew() {}

 private:
  bool WholeDue = true;
  bool Late = false;
};

// A raster of the client area in the screen's 32-bit pixels; stride in pixels.
struct ClientRaster {
  uint32_t* Pixels = nullptr;
  size_t Stride = 0;
  int Width = ClientWidth;
  int Height = ClientHeight;
  PixelOrder Order = PixelOrder::Same;
};

// The sunken frame and the whole field inside it.
void DrawWindow(const Surface& pict, const ClientRaster& client);
// The boxes of the field, each at the frame's inset, cut to the raster.
void CopyBoxes(const Surface& pict, const Box* boxes, int count, const ClientRaster& client);
// The byte order of the 32-bit SDL formats the field is copied into exactly.
bool OrderOf(Uint32 format, PixelOrder& order);

// The presenter of that kind on the window, or null where it cannot start there or
// the build has none of that kind.
std::unique_ptr<Presenter> OpenPresenter(SDL_Window* window, PresenterKind kind);
// The best presenter that starts on the window; null only when none does.
std::unique_ptr<Presenter> ChoosePresenter(SDL_Window* window);

// How the X11 presenter hands the server its shared memory: as a file where the
// server takes one over a local socket, else by a System V segment's id; or by the
// id on any server, as the window tests try that way too.
enum class X11Sharing { FileWherePossible, SegmentId };

// The ways, one file each; null where the way cannot start on the window. The X11
// and Wayland ones are built only with their back ends (NELUP_X11, NELUP_WAYLAND).
std::unique_ptr<Presenter> OpenX11Presenter(SDL_Window* window,
                                            X11Sharing sharing = X11Sharing::FileWherePossible);
std::unique_ptr<Presenter> OpenWaylandPresenter(SDL_Window* window);
std::unique_ptr<Presenter> OpenFramebufferPresenter(SDL_Window* window);
std::unique_ptr<Presenter> OpenRendererPresenter(SDL_Window* window);
