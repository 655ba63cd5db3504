// The desktop's window system as the game meets it through SDL. video_driver.cpp
// chooses the video driver and starts SDL with the game's hints; window_system.cpp
// makes the window and dresses it; x11_window.cpp and wayland_window.cpp hold what
// each window system needs beyond SDL's own driver, built with its back end
// (no_x11_window.cpp and no_wayland_window.cpp stand in without it).
#pragma once

#include <SDL.h>

#include <initializer_list>
#include <string>
#include <vector>

#if NELUP_X11 || NELUP_WAYLAND
// SDL's record of the window holds the window system's own types: it is there only
// for the back ends built.
#include <SDL_syswm.h>
#endif

// Sets SDL up for the game: its hints, the desktop's video driver and the window
// itself, hidden; on Wayland one made without GL where it can be, with the stand-in
// for the Vulkan loader in the program's folder. Null when there is no display to
// open it on; error then says why.
SDL_Window* OpenGameWindow(const std::string& programFolder, std::string& error);
// Whether the window was made without GL: only the Wayland presenter can show it.
bool MadeWithoutGl(SDL_Window* window);
// Destroys the window and makes it again the ordinary way, for presenters that need
// GL; null when it cannot be, and error says why.
SDL_Window* ReopenGameWindow(SDL_Window* window, std::string& error);
// The window's title and icon; it takes only the events the field uses.
void DressWindow(SDL_Window* window);
// The caption, as window managers that read only X11's legacy WM_NAME show it too.
void SetTitle(SDL_Window* window, const std::string& title);
#if NELUP_X11 || NELUP_WAYLAND
// SDL's record of the window when it lies on that window system (SDL_SYSWM_X11:
// the X connection and window; SDL_SYSWM_WAYLAND: the display and surface); false
// for a window on any other.
bool WindowSystemInfo(SDL_Window* window, SDL_SYSWM_TYPE system, SDL_SysWMinfo& info);
#endif
// Those of the keys that are held down now, as the X server knows them; none on any
// other window system.
std::vector<SDL_Keycode> KeysHeld(SDL_Window* window, std::initializer_list<SDL_Keycode> keys);
// Whether SDL's quit came from a Wayland compositor that went away.
bool CompositorLost(SDL_Window* window);
// Ends the game with status 1 and one line naming the display that went away.
[[noreturn]] void EndWithDisplayLost();
