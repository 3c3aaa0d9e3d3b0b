#pragma once
// When the programs a drawing made may be deleted again: the terrain and the water keep theirs for their own life,
// and the render device may have gone (or been re-made) before them.
#include "render/renderdevice.h"
#include "render/services.h"

namespace render {

// The device is still the render device and its graphics device is created (a device that went first took its
// programs with it).
inline bool ProgramsDeletable(const CRenderDevice* device) {
    return device != nullptr && GetRenderDevice() == device && device->Gfx() != nullptr && device->Gfx()->IsCreated();
}

} // namespace render
