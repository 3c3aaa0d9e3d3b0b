#pragma once
// The render area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace render {

class CRenderDevice;

inline core::ServiceSlot<CRenderDevice> renderDeviceSlot;

inline CRenderDevice* GetRenderDevice() {
    return renderDeviceSlot.Get();
}

} // namespace render
