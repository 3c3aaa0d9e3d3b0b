#include "water/reflectionregion.h"

#include <algorithm>
#include <cmath>

#include "math/transform.h"
#include "terrain/terrainvertices.h"
#include "water/watergrid.h"

namespace world {

namespace {

// Boxes are widened this much before the frustum test, so that a cell whose edge only touches a plane counts.
constexpr float CellBoxMargin = 1.0f;
// A corner's w must exceed the rounding of its own sum by this factor before its sign is trusted.
constexpr float TrustedDepth = 1e-4f;

struct CoordinateBounds {
    float uMin = INFINITY, uMax = -INFINITY, vMin = INFINITY, vMax = -INFINITY;
    float ripple = 0; // the largest bump offset length at a corner
    bool any = false;
    bool unbounded = false;
};

void AddCorner(const ReflectionSampling& s, float x, float y, float z, CoordinateBounds& b) {
    const math::Mat4& m = s.reflection;
    const float cx = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    const float cy = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    const float cw = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
    const float scale = std::fabs(x * m.m[0][3]) + std::fabs(y * m.m[1][3]) + std::fabs(z * m.m[2][3]) +
                        std::fabs(m.m[3][3]);
    if (!(cw > TrustedDepth * scale)) {
        b.unbounded = true;
        return;
    }
    const float u = 0.5f * cx / cw + 0.5f, v = -0.5f * cy / cw + 0.5f;
    if (!std::isfinite(u) || !std::isfinite(v)) {
        b.unbounded = true;
        return;
    }
    b.uMin = std::min(b.uMin, u);
    b.uMax = std::max(b.uMax, u);
    b.vMin = std::min(b.vMin, v);
    b.vMax = std::max(b.vMax, v);
    if (s.ripple) {
        const float dx = x - s.camera.x, dz = z - s.camera.z;
        const float distance = std::sqrt(dx * dx + dz * dz);
        b.ripple = std::max(b.ripple, std::fabs((1.0f - distance * s.rippleFade) * s.bumpScale));
    }
}

// The texel index of a coordinate, limited to a range that keeps the arithmetic in int.
int TexelFloor(float t, int size) {
    const float texel = std::floor(t * static_cast<float>(size) - 0.5f);
    return static_cast<int>(std::clamp(texel, -1.0f, static_cast<float>(size)));
}

} // namespace

ReflectionRegion SampledReflectionRegion(const WaterGrid& grid, const std::vector<uint32_t>& visible,
                                         const render::ViewFrustum& camera, const ReflectionSampling& sampling,
                                         int size) {
    const ReflectionRegion whole{0, 0, size, size};
    const float lift = std::fabs(sampling.waveLift) + CellBoxMargin;
    if (!std::isfinite(lift) || (sampling.ripple && !sampling.rippleBounded))
        return whole;
    CoordinateBounds b;
    for (uint32_t cell : visible) {
        if (cell >= grid.CellCount() || !grid.Patch(cell).hasColours)
            continue;
        const WaterPatch& patch = grid.Patch(cell);
        const float originX = WaterPatchSize * static_cast<float>(cell % grid.Width());
        const float originZ = WaterPatchSize * static_cast<float>(cell / grid.Width());
        for (int row = 0; row < 16; ++row) {
            for (int column = 0; column < 16; ++column) {
                const int corner = row * 17 + column;
                // A cell whose four corners are all dry is drawn fully transparent.
                if (!patch.Present(corner) && !patch.Present(corner + 1) && !patch.Present(corner + 17) &&
                    !patch.Present(corner + 18))
                    continue;
                const float x = originX + WaterCellSize * static_cast<float>(column);
                const float z = originZ + WaterCellSize * static_cast<float>(row);
                const math::Vec3 min{x - CellBoxMargin, patch.height - lift, z - CellBoxMargin};
                const math::Vec3 max{x + WaterCellSize + CellBoxMargin, patch.height + lift,
                                     z + WaterCellSize + CellBoxMargin};
                if (BoxOutsideFrustum(camera, min, max))
                    continue;
                b.any = true;
                for (int k = 0; k < 4; ++k)
                    AddCorner(sampling, x + WaterCellSize * static_cast<float>(k & 1), patch.height,
                              z + WaterCellSize * static_cast<float>(k >> 1), b);
                if (b.unbounded)
                    return whole;
            }
        }
    }
    if (!b.any)
        return {};
    // The offset is the interpolated (x, y) of a bump vector, at most the largest corner length, dotted with a
    // normal's (x, y), at most sqrt 2 long.
    const float ripple = std::sqrt(2.0f) * b.ripple;
    ReflectionRegion r;
    // The bilinear filter reads the texel below the coordinate and the next one; one more on each side covers
    // the rounding between these sums and the vertex program's.
    r.x0 = std::max(TexelFloor(b.uMin - ripple, size) - 1, 0);
    r.y0 = std::max(TexelFloor(b.vMin - ripple, size) - 1, 0);
    r.x1 = std::min(TexelFloor(b.uMax + ripple, size) + 3, size);
    r.y1 = std::min(TexelFloor(b.vMax + ripple, size) + 3, size);
    if (!std::isfinite(ripple))
        return whole;
    return r;
}

void RegionFrustum(const math::Mat4& viewProjection, const render::ViewFrustum& camera, const ReflectionRegion& region,
                   int size, render::ViewFrustum& out) {
    // The region's edges in clip x and y: x from 2 x0 / size - 1, y from 1 - 2 y1 / size (rows run down).
    const float n = static_cast<float>(size);
    const float left = 2.0f * static_cast<float>(region.x0) / n - 1.0f;
    const float right = 2.0f * static_cast<float>(region.x1) / n - 1.0f;
    const float bottom = 1.0f - 2.0f * static_cast<float>(region.y1) / n;
    const float top = 1.0f - 2.0f * static_cast<float>(region.y0) / n;
    // Stretches that rectangle over -w..w; z and w stay.
    math::Mat4 stretch;
    stretch.m[0][0] = 2.0f / (right - left);
    stretch.m[3][0] = -(right + left) / (right - left);
    stretch.m[1][1] = 2.0f / (top - bottom);
    stretch.m[3][1] = -(top + bottom) / (top - bottom);
    math::Mat4 m;
    math::MatrixMultiply(m, viewProjection, stretch);
    out.FromMatrix(m, true);
    // The stretch leaves z and w as they are, so the far plane is the camera's.
    out.planes[render::ViewFrustum::Far] = camera.planes[render::ViewFrustum::Far];
}

} // namespace world
