#pragma once
// Where the visible water can look into its reflection texture this frame. Each water vertex carries the texture
// coordinates of its own undisplaced position projected by the mirrored view (u = 0.5 x / w + 0.5,
// v = -0.5 y / w + 0.5), and a pixel samples what its triangle interpolates between its vertices' values, moved by
// at most the ripple (the bump offsets times a normal whose x and y lie in -1..1), read with bilinear filtering.
// So the texels the water can read lie within the bounds of the values at the corners of the wet cells the camera
// sees, widened by the largest ripple and one texel for the filter; the reflection pass need draw nothing whose
// mirror image lies wholly outside them. The bounds take every cell whose box (raised and lowered by the largest
// wave lift) meets the camera's frustum, and fall back to the whole texture where a corner lies at or behind the
// mirrored camera's eye plane, whose coordinates no bound holds.
#include <cstdint>
#include <vector>

#include "math/types.h"
#include "render/viewfrustum.h"

namespace world {

class WaterGrid;

// What decides the sampled coordinates besides the patches.
struct ReflectionSampling {
    math::Mat4 reflection;     // mirrored view x projection, as the water draw gets it
    math::Vec3 camera;         // the camera's position: the ripple shrinks with the horizontal distance from it
    float waveLift = 0;        // the largest height a vertex is lifted or lowered by the waves (not negative)
    bool ripple = false;       // the water pixel program moves the coordinates by the wave normals
    bool rippleBounded = true; // its normals have z 1 and x, y in -1..1 (the wave programs made them)
    float bumpScale = 0;
    float rippleFade = 0; // per unit of horizontal distance: 0.3 / fog end (0 without fog end)
};

// A rectangle of texels of the square target, [x0, x1) x [y0, y1), rows from the top.
struct ReflectionRegion {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool Whole(int size) const { return x0 <= 0 && y0 <= 0 && x1 >= size && y1 >= size; }
};

// The texels of a size x size reflection target the visible patches can sample; empty when no wet cell of them
// is in view.
ReflectionRegion SampledReflectionRegion(const WaterGrid& grid, const std::vector<uint32_t>& visible,
                                         const render::ViewFrustum& camera, const ReflectionSampling& sampling,
                                         int size);

// The planes, in the camera's own view (viewProjection), of the part of the picture that lands in the region of
// the mirrored picture: a mirror image outside them draws no texel of the region. The near and far planes are the
// camera's (its far plane taken as the camera keeps it, which the matrix may no longer carry).
void RegionFrustum(const math::Mat4& viewProjection, const render::ViewFrustum& camera, const ReflectionRegion& region,
                   int size, render::ViewFrustum& out);

} // namespace world
