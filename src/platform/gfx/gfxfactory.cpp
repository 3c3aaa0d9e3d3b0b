/*
 * Turns the process-wide back-end choice, or one the caller names, into a concrete device object
 * owned by the caller.
 */
#include <cstdlib>
#include <cstring>

#include "platform/gfx/gfxdevice.h"
#include "platform/gfx/gldevice.h"
#include "platform/gfx/nulldevice.h"

namespace platform::gfx {

Backend SelectedBackend() {
    // Initialised exactly once, even if two threads make the first call together.
    static const Backend chosen = [] {
        const char* value = std::getenv("VARNO_GFX");
        // The match is exact and case-sensitive: unset, empty or "NULL" all select GL.
        return value && std::strcmp(value, "null") == 0 ? Backend::Null : Backend::GL;
    }();
    return chosen;
}

std::unique_ptr<GfxDevice> CreateGfxDevice() {
    return CreateGfxDevice(SelectedBackend());
}

std::unique_ptr<GfxDevice> CreateGfxDevice(Backend backend) {
    if (backend == Backend::Null) {
        return std::make_unique<NullGfxDevice>();
    }
    return std::make_unique<GlDevice>();
}

} // namespace platform::gfx
