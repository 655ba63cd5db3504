// What video_driver.cpp and window_system.cpp ask of each window system's own code,
// and the little they share with it. x11_window.cpp and wayland_window.cpp answer
// where that back end is built (NELUP_X11, NELUP_WAYLAND); no_x11_window.cpp and
// no_wayland_window.cpp answer where it is not, leaving it all to SDL's own driver.
#pragma once

#include <SDL.h>

#include <string>

// X11 (x11_window.cpp or no_x11_window.cpp).

// Puts the game's handlers for X errors in place; called before SDL starts.
void HandleX11Errors();
// Whether an X server answers at DISPLAY; always true without the X11 back end.
bool XServerAnswers();
// After SDL's X11 driver failed to start with the error why: SDL started once more
// without RandR. False, with error saying why, when it cannot be; without the X11
// back end always false and error left as it was.
bool StartX11WithoutRandr(const std::string& why, std::string& error);
// The caption in X11's legacy WM_NAME, labelled as what it is.
void SetX11Title(SDL_Window* window, const std::string& title);

// Wayland (wayland_window.cpp or no_wayland_window.cpp).

// Keeps libwayland's own complaints off stderr; called before SDL starts.
void SilenceWaylandLog();
// Whether a Wayland compositor answers at WAYLAND_DISPLAY; always true without the
// Wayland back end.
bool WaylandAnswers();
// False only when the compositor answers and offers no seat.
bool WaylandHasSeat();
// A window made without GL, on Wayland; null where it cannot be, and always without
// the Wayland back end.
SDL_Window* CreateWindowWithoutGl(const std::string& programFolder);

// Shared by them (video_driver.cpp, window_system.cpp).

// SDL's video started on the desktop's display, with the game's hints and handlers.
// False when there is none to use; error then says why.
bool StartVideo(std::string& error);

// Whether the environment variable is set to something.
bool HasVariable(const char* name);
// Whether SDL's video runs on the driver named.
bool OnVideoDriver(const char* name);
// The one message for a display the game cannot use, with why in brackets.
std::string NoDisplay(const std::string& why);
// Why the X server at DISPLAY cannot be used, or empty when it answers.
std::string WhyNoXServer();
// The game's window, hidden, with SDL's window flags added.
SDL_Window* CreateWindow(Uint32 flags);
