#include "mesh/meshbounds.h"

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
    boxMin = boxMax = PositionAt(vertices, 0, stride);
    for (uint32_t i = 1; i < count; ++i) {
        const math::Vec3 p = PositionAt(vertices, i, stride);
        boxMin = math::Vec3{std::fmin(boxMin.x, p.x), std::fmin(boxMin.y, p.y), std::fmin(boxMin.z, p.z)};
        boxMax = math::Vec3{std::fmax(boxMax.x, p.x), std::fmax(boxMax.y, p.y), std::fmax(boxMax.z, p.z)};
    }
}

} // namespace mesh
