// Presenting the field on a Wayland window without GL: the client area lies in
// buffers of shared memory (wl_shm) of the game's own, and each update commits
// one of them to SDL's surface with the damage of the boxes it changed. The
// buffers' events come on an event queue of our own, so that SDL's dispatching is
// left as it is; a buffer is drawn into again only once the compositor has
// released it, and it then takes the boxes it missed while the others were shown.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "shell/present.h"
#include "shell/window_system.h"

namespace {

// Two buffers, as a rule: the compositor holds the one shown while the next is
// drawn. A third is made only when it holds both.
constexpr int MostBuffers = 3;
constexpr size_t BufferWords = static_cast<size_t>(ClientWidth) * ClientHeight;
constexpr size_t PoolBytes = BufferWords * 4 * MostBuffers;

struct ShmBuffer {
  wl_buffer* Buffer = nullptr;
  uint32_t* Pixels = nullptr;
  bool Held = false;    // committed, and not yet released by the compositor
  uint64_t Update = 0;  // the number of the update it holds; 0 before its first
};

// The boxes one update changed.
struct Changed {
  Box Boxes[TouchedBoxes::Capacity];
  int Count = 0;
};

class WaylandPresenter final : public Presenter {
 public:
  WaylandPresenter(SDL_Window* window, wl_display* display, wl_surface* surface)
      : Presenter(PresenterKind::Wayland), Window(window), Display(display), Target(surface) {}
  WaylandPresenter(const WaylandPresenter&) = delete;
  WaylandPresenter& operator=(const WaylandPresenter&) = delete;
  ~WaylandPresenter() override;

  bool Open();

 protected:
  bool SendBoxes(const Surface& pict, const Box* boxes, int count, bool whole) override;

 private:
  ShmBuffer* FreeBuffer();
  ShmBuffer* NewestReleased();
  void ReadReleases();
  void Damage(int x, int y, int width, int height);

  SDL_Window* Window;
  wl_display* Display;
  wl_surface* Target;  // SDL's
  wl_event_queue* Queue = nullptr;
  wl_display* OnQueue = nullptr;  // the display, its requests' objects on our queue
  wl_registry* Registry = nullptr;
  wl_shm* Shm = nullptr;
  int Fd = -1;
  void* Memory = MAP_FAILED;
  wl_shm_pool* Pool = nullptr;
  ShmBuffer Buffers[MostBuffers];
  int Made = 0;
  uint64_t Updates = 0;  // updates sent so far
  // The boxes of the last updates, update n at n % MostBuffers.
  Changed Recent[MostBuffers];
};

const wl_registry_listener Globals = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
      wl_shm*& shm = *static_cast<wl_shm**>(data);
      if (shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
        shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
      }
    },
    [](void*, wl_registry*, uint32_t) {},
};

const wl_buffer_listener Releases = {
    [](void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->Held = false; },
};

WaylandPresenter::~WaylandPresenter() {
  // A buffer the compositor still holds may go: its memory is never written again.
  for (ShmBuffer& buffer : Buffers) {
    if (buffer.Buffer != nullptr) wl_buffer_destroy(buffer.Buffer);
  }
  if (Pool != nullptr) wl_shm_pool_destroy(Pool);
  if (Shm != nullptr) wl_shm_destroy(Shm);
  if (Registry != nullptr) wl_registry_destroy(Registry);
  if (OnQueue != nullptr) wl_proxy_wrapper_destroy(OnQueue);
  if (Queue != nullptr) wl_event_queue_destroy(Queue);
  if (Memory != MAP_FAILED) munmap(Memory, PoolBytes);
  if (Fd >= 0) close(Fd);
  wl_display_flush(Display);
}

// The compositor's shared memory, and a pool big enough for every buffer there may
// be; a buffer's pages are used only once it is drawn into.
bool WaylandPresenter::Open() {
  Queue = wl_display_create_queue(Display);
  OnQueue = static_cast<wl_display*>(wl_proxy_create_wrapper(Display));
  if (Queue == nullptr || OnQueue == nullptr) return false;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(OnQueue), Queue);
  Registry = wl_display_get_registry(OnQueue);
  wl_registry_add_listener(Registry, &Globals, &Shm);
  if (wl_display_roundtrip_queue(Display, Queue) < 0 || Shm == nullptr) return false;
  Fd = memfd_create("nelup-field", MFD_CLOEXEC);
  if (Fd < 0 || ftruncate(Fd, static_cast<off_t>(PoolBytes)) != 0) return false;
  Memory = mmap(nullptr, PoolBytes, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
  if (Memory == MAP_FAILED) return false;
  Pool = wl_shm_create_pool(Shm, Fd, static_cast<int32_t>(PoolBytes));
  return Pool != nullptr;
}

// The releases SDL has read for us, and any that wait on the connection.
void WaylandPresenter::ReadReleases() {
  if (wl_display_prepare_read_queue(Display, Queue) == 0) {
    pollfd connection{wl_display_get_fd(Display), POLLIN, 0};
    if (poll(&connection, 1, 0) > 0) {
      wl_display_read_events(Display);
    } else {
      wl_display_cancel_read(Display);
    }
  }
  wl_display_dispatch_queue_pending(Display, Queue);
}

// Of the buffers the compositor has released, the one shown last: it missed least.
ShmBuffer* WaylandPresenter::NewestReleased() {
  ShmBuffer* newest = nullptr;
  for (int i = 0; i < Made; ++i) {
    ShmBuffer& buffer = Buffers[i];
    if (!buffer.Held && (newest == nullptr || buffer.Update > newest->Update)) newest = &buffer;
  }
  return newest;
}

// A buffer the compositor does not hold, made anew if need be; null when it holds
// every one there may be.
ShmBuffer* WaylandPresenter::FreeBuffer() {
  wl_display_dispatch_queue_pending(Display, Queue);
  if (ShmBuffer* buffer = NewestReleased()) return buffer;
  ReadReleases();
  if (ShmBuffer* buffer = NewestReleased()) return buffer;
  if (Made == MostBuffers) return nullptr;
  ShmBuffer& buffer = Buffers[Made];
  const size_t offset = BufferWords * static_cast<size_t>(Made);
  buffer.Buffer = wl_shm_pool_create_buffer(Pool, static_cast<int32_t>(offset * 4), ClientWidth,
                                            ClientHeight, ClientWidth * 4, WL_SHM_FORMAT_XRGB8888);
  if (buffer.Buffer == nullptr) return nullptr;
  wl_buffer_add_listener(buffer.Buffer, &Releases, &buffer);
  buffer.Pixels = static_cast<uint32_t*>(Memory) + offset;
  ++Made;
  return &buffer;
}

void WaylandPresenter::Damage(int x, int y, int width, int height) {
  // Before version 4 only in the surface's coordinates, which are the buffer's here.
  if (wl_surface_get_version(Target) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl_surface_damage_buffer(Target, x, y, width, height);
  } else {
    wl_surface_damage(Target, x, y, width, height);
  }
}

bool WaylandPresenter::SendBoxes(const Surface& pict, const Box* boxes, int count, bool whole) {
  // Before SDL has shown the window its surface has no role, and may take no buffer.
  if ((SDL_GetWindowFlags(Window) & SDL_WINDOW_SHOWN) == 0) return false;
  ShmBuffer* buffer = FreeBuffer();
  if (buffer == nullptr) return false;
  const ClientRaster client{buffer->Pixels, ClientWidth, ClientWidth, ClientHeight,
                            PixelOrder::RedBlueSwapped};
  if (whole || buffer->Update == 0 || Updates - buffer->Update > MostBuffers) {
    DrawWindow(pict, client);
  } else {
    // What changed since this buffer was shown, then what this update changes.
    for (uint64_t update = buffer->Update + 1; update <= Updates; ++update) {
      const Changed& changed = Recent[update % MostBuffers];
      CopyBoxes(pict, changed.Boxes, changed.Count, client);
    }
    CopyBoxes(pict, boxes, count, client);
  }
  wl_surface_attach(Target, buffer->Buffer, 0, 0);
  if (whole) {
    Damage(0, 0, ClientWidth, ClientHeight);
  } else {
    for (int i = 0; i < count; ++i) {
      Damage(PictFrame + boxes[i].Left, PictFrame + boxes[i].Top, boxes[i].Right - boxes[i].Left,
             boxes[i].Bottom - boxes[i].Top);
    }
  }
  wl_surface_commit(Target);
  buffer->Held = true;
  buffer->Update = ++Updates;
  Changed& changed = Recent[Updates % MostBuffers];
  changed.Count = count;
  std::copy(boxes, boxes + count, changed.Boxes);
  // Out now, not when SDL next waits: the tick's picture is due.
  wl_display_flush(Display);
  return true;
}

}  // namespace

std::unique_ptr<Presenter> OpenWaylandPresenter(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!WindowSystemInfo(window, SDL_SYSWM_WAYLAND, info)) return nullptr;
  auto presenter =
      std::make_unique<WaylandPresenter>(window, info.info.wl.display, info.info.wl.surface);
  if (!presenter->Open()) return nullptr;
  return presenter;
}
