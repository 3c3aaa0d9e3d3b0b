#include "mesh/meshbounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mesh {

namespace {

math::Vec3 PositionAt(const uint8_t* vertices, uint32_t i, uint32_t stride) {
    math::Vec3 p;
    std::memcpy(&p, vertices + static_cast<size_t>(i) * stride, sizeof p);
    return p;
}

} // namespace

math::BoundingSphere ComputeBoundingSphere(const uint8_t* vertices, uint32_t count, uint32_t stride) {
    if (count == 0) {
        return math::BoundingSphere{};
    }
    // Summed in double so that a large mesh far from the origin keeps its centre.
    double sum[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const math::Vec3 p = PositionAt(vertices, i, stride);
        sum[0] += p.x;
        sum[1] += p.y;
        sum[2] += p.z;
    }
    const math::Vec3 centre{static_cast<float>(sum[0] / count), static_cast<float>(sum[1] / count),
                            static_cast<float>(sum[2] / count)};
    float farthest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const math::Vec3 p = PositionAt(vertices, i, stride);
        const math::Vec3 d{p.x - centre.x, p.y - centre.y, p.z - centre.z};
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (d2 > farthest) {
            farthest = d2;
        }
    }
    return math::BoundingSphere{centre, std::sqrt(farthest)};
}

void ComputeBoundingBox(const uint8_t* vertices, uint32_t count, uint32_t stride, math::Vec3& boxMin,
                        math::Vec3& boxMax) {
    if (count == 0) {
        boxMin = boxMax = math::Vec3{};
        return;
    }
    const math::Vec3 first = PositionAt(vertices, 0, stride);
    float lo[3] = {first.x, first.y, first.z};
    float hi[3] = {first.x, first.y, first.z};
    for (uint32_t i = 1; i < count; ++i) {
        float p[3];
        std::memcpy(p, vertices + static_cast<size_t>(i) * stride, sizeof p);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    boxMin = math::Vec3{lo[0], lo[1], lo[2]};
    boxMax = math::Vec3{hi[0], hi[1], hi[2]};
}

} // namespace mesh
