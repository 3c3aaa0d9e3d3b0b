#pragma once
// RenderCore: what the render device shares with its parts (texture registry, states, transforms, lights,
// shaders, draws; see renderdevice.h). The device owns it and each part keeps a reference for the device's whole
// life. The graphics device inside is made by the render device's first Init (or handed over before it) and
// released by Exit, so a part looks it up at every call and does nothing while it is missing or not created.
//
// Threads: the game thread reads and writes everything; the window thread reads `ready` only.
#include <atomic>
#include <memory>
#include <string>

#include "platform/gfx/gfxdevice.h"

namespace render {

struct RenderCore {
    std::unique_ptr<platform::gfx::GfxDevice> gfx;
    // The capabilities read at the last Init, shader versions as major * 256 + minor.
    platform::gfx::Caps caps;
    // The device was made and may draw: set by Init, cleared by Exit.
    std::atomic<bool> ready{false};
    // The last failure's message, which the render device reports as its error text.
    std::string errorText;

    // The graphics device exists and can take states.
    bool Live() const { return gfx && gfx->IsCreated(); }
    bool IsReady() const { return ready.load(); }
    // Leaves the message (and logs it as an error); returns false.
    bool Fail(std::string text);
};

} // namespace render
