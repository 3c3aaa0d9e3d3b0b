#pragma once
// The wireframe sphere of the debug displays (a point light's range, and the sound sources, emitters, blasts and
// sphere triggers to come): the mesh manager's unit sphere (CQODManager::GetSphere) scaled by the radius and moved
// to the centre on top of the device's world transform, drawn in the colour (the texture factor) with lighting
// and depth writes off, no texture and texture-stage preset 2; the fill mode is solid again afterwards. Nothing
// without a mesh manager or when its sphere cannot be made. Game thread only, inside the device's scene.
#include <cstdint>

#include "math/types.h"

namespace render {
class CRenderDevice;
}

namespace mesh {

void DrawDebugSphere(const math::BoundingSphere& sphere, render::CRenderDevice& device, uint32_t argb);

} // namespace mesh
