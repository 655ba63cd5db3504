// Showing the field on an X11 window without SDL's framebuffer. SDL ends every
// update with an XSync round trip, so that it may write its shared memory again;
// here the pixels of one showing are packed into a small stretch at the front of
// our own shared memory, which stays in the cache, and the server's note that it
// has read them comes back on a connection of our own, which SDL's event loop
// never waits on. Where the server has no shared memory the packed pixels go in
// the requests themselves.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <memory>

#include "shell/pixel_copy.h"

struct X11Present;
struct X11PresentClose {
  void operator()(X11Present* present) const;
};
using X11PresentPtr = std::unique_ptr<X11Present, X11PresentClose>;

// For a window of SDL's X11 driver on a 24-bit visual that the server keeps in
// 32-bit words, red and blue in either byte order, with room for `words` pixels;
// null for any other window, or when the server refuses a first image.
X11PresentPtr OpenX11Present(SDL_Window* window, size_t words);

// The byte order the window's visual takes.
PixelOrder PixelOrderOf(const X11Present& present);

// Where to pack the pixels of the next showing: room for the words asked for at
// open, which the server has finished reading.
uint32_t* Room(X11Present& present);

// Puts a width x height block of pixels from the room, rows packed one after
// another, at (x, y) of the window; sent with the next Flush.
void PutBlock(X11Present& present, const uint32_t* pixels, int x, int y, int width, int height);

// Sends the blocks put; it does not wait for the server.
void Flush(X11Present& present);
