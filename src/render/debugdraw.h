#pragma once
// The flat markers of the debug displays (a light's icon, a sound source's direction): four corners given in
// view space, drawn as two triangles (0 1 2, 2 1 3) with identity world and view transforms, the render mode
// word, no texture and the position-and-colour format. The device's view transform is set back afterwards.
// Game thread only, inside the device's scene. The wireframe spheres of the same displays are the mesh area's
// (mesh/debugsphere.h).
#include <cstdint>

namespace render {

class CRenderDevice;

// A corner: view-space position and packed ARGB colour.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};

void DrawViewQuad(CRenderDevice& device, const ColourVertex (&corners)[4], uint32_t renderMode);

} // namespace render
