#include "platform/gfx/unmanagedfullscreen.h"

#include <SDL.h>
#include <SDL_syswm.h>

// Xlib's headers define short macro names (None, Status, Bool); this file is compiled on its own for that reason.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::gfx {

namespace {

// A window manager that follows the current conventions names its check window on the root window.
bool WindowManagerRuns(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data);
    const bool present = status == Success && type == XA_WINDOW && count == 1;
    if (data != nullptr)
        XFree(data);
    return present;
}

} // namespace

void CoverDisplayIfUnmanaged(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    const Window x11Window = info.info.x11.window;
    if (display == nullptr || WindowManagerRuns(display))
        return;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
        return;
    XWindowAttributes now;
    if (XGetWindowAttributes(display, x11Window, &now) != 0 && now.x == bounds.x && now.y == bounds.y &&
        now.width == bounds.w && now.height == bounds.h)
        return;
    XMoveResizeWindow(display, x11Window, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                      static_cast<unsigned>(bounds.h));
    XRaiseWindow(display, x11Window);
    XSync(display, False);
}

} // namespace platform::gfx
