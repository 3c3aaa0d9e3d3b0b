#pragma once
// IDrawSeam: the little that scene objects need of the render device for their debug displays and the camera's
// aspect ratio. The render device installs itself here when it is created and removes itself when it goes;
// without one the screen counts as 800 x 600 (the default display settings) and the debug draws do nothing, so
// scene code runs headless. Game thread only.
#include <cstdint>

#include "math/types.h"

namespace render {

// A vertex of position and packed ARGB colour.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};

class IDrawSeam {
public:
    virtual ~IDrawSeam() = default;

    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    // Two triangles over four corners in strip order (0 1 2, 2 1 3), given in view space and drawn with identity
    // world and view transforms, the render mode word and no texture. The view transform is set back afterwards.
    virtual void DrawViewQuad(const ColourVertex (&corners)[4], uint32_t renderMode) = 0;
    // The unit sphere scaled and placed on the sphere, as a wireframe in the colour.
    virtual void DrawDebugSphere(const math::BoundingSphere& sphere, uint32_t argb) = 0;
};

void SetDrawSeam(IDrawSeam* seam);
IDrawSeam* GetDrawSeam();

constexpr uint32_t DefaultScreenWidth = 800;
constexpr uint32_t DefaultScreenHeight = 600;

// The screen's width and height from the installed device, else the defaults.
uint32_t GetScreenWidth();
uint32_t GetScreenHeight();

} // namespace render
