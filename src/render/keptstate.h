#pragma once
// What code that came from another machine changes of the render device's look, its paths and its textures is kept as
// such code found it, and put back on the device there is when the match or the level such code ran in ends
// (core/lastingchanges.h). The device's parts keep each of their states with KeepDeviceState before they change it.
#include <string_view>

#include "core/lastingchanges.h"
#include "render/services.h"

namespace render {

// Keeps `found`, the value of the part `what` before such code changes it; `putBack(device, found)` sets it again.
// Nothing while no such code runs, or once the part is kept.
template <class Value, class PutBack> void KeepDeviceState(std::string_view what, const Value& found, PutBack putBack) {
    if (!core::KeepsAsFound(what))
        return;
    core::KeepAsFound(what, [found, putBack] {
        if (CRenderDevice* device = GetRenderDevice())
            putBack(*device, found);
    });
}

} // namespace render
