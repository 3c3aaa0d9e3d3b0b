#pragma once
// Full screen on an X server without a window manager. SDL asks the window manager to make the window cover the
// display and from then on reports the display's size as the window's; with no window manager nobody carries the
// request out, the window keeps its old size, and a picture drawn for the reported size is cut off. Where no
// window manager runs, the window is put over the display here. Nothing happens under a window manager, on other
// video drivers (Wayland, offscreen) or when the window is already as large as the display.
//
// Window thread only (it talks to the X server through SDL's connection).
struct SDL_Window;

namespace platform::gfx {

void CoverDisplayIfUnmanaged(SDL_Window* window);

} // namespace platform::gfx
