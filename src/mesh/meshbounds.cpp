#include "mesh/meshbounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/float4.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mesh {

namespace {

struct VertexPosition {
    float x, y, z;
};

typedef double PairOfDoubles __attribute__((vector_size(16)));

// Lanes 0 and 1, and lanes 2 and 3, as doubles: one conversion instruction each where the compiler would not find
// it by itself.
#if defined(__SSE2__)
PairOfDoubles WidenLowPair(math::Float4 v) {
    return _mm_cvtps_pd(v);
}
PairOfDoubles WidenHighPair(math::Float4 v) {
    return _mm_cvtps_pd(_mm_movehl_ps(v, v));
}
#else
PairOfDoubles WidenLowPair(math::Float4 v) {
    return PairOfDoubles{v[0], v[1]};
}
PairOfDoubles WidenHighPair(math::Float4 v) {
    return PairOfDoubles{v[2], v[3]};
}
#endif

math::Float4 LoadFloat4Bytes(const uint8_t* at) {
    math::Float4 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

VertexPosition LoadVertexPosition(const uint8_t* at) {
    VertexPosition p;
    std::memcpy(&p.x, at, sizeof(float));
    std::memcpy(&p.y, at + 4, sizeof(float));
    std::memcpy(&p.z, at + 8, sizeof(float));
    return p;
}

} // namespace

MeshBounds ComputeMeshBounds(const uint8_t* vertices, uint32_t count, uint32_t stride) {
    MeshBounds bounds;
    if (count == 0) {
        return bounds;
    }
    // Summed in double, vertex by vertex in file order, so that a large mesh far from the origin keeps its centre
    // and the centre does not depend on how the loop is arranged. Each vertex whose first sixteen bytes lie in the
    // data is taken as one vector of four floats; the fourth lane (whatever follows the position) is never used.
    const size_t bytes = static_cast<size_t>(count) * stride;
    const uint32_t vectorCount =
        bytes >= 16 ? static_cast<uint32_t>(std::min<size_t>(count, (bytes - 16) / stride + 1)) : 0;
    const VertexPosition first = LoadVertexPosition(vertices);
    math::Float4 lo4 = {first.x, first.y, first.z, 0};
    math::Float4 hi4 = lo4;
    PairOfDoubles sumXY = {0, 0}, sumZW = {0, 0};
    const uint8_t* at = vertices;
    for (uint32_t i = 0; i < vectorCount; ++i, at += stride) {
        const math::Float4 p = LoadFloat4Bytes(at);
        lo4 = p < lo4 ? p : lo4;
        hi4 = p > hi4 ? p : hi4;
        sumXY += WidenLowPair(p);
        sumZW += WidenHighPair(p);
    }
    VertexPosition lo = {lo4[0], lo4[1], lo4[2]}, hi = {hi4[0], hi4[1], hi4[2]};
    double sumX = sumXY[0], sumY = sumXY[1], sumZ = sumZW[0];
    for (uint32_t i = vectorCount; i < count; ++i, at += stride) {
        const VertexPosition p = LoadVertexPosition(at);
        sumX += p.x;
        sumY += p.y;
        sumZ += p.z;
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        lo.z = std::min(lo.z, p.z);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
        hi.z = std::max(hi.z, p.z);
    }
    const float cx = static_cast<float>(sumX / count), cy = static_cast<float>(sumY / count),
                cz = static_cast<float>(sumZ / count);

    // The largest squared distance, four vertices at a time: their offsets from the centre are squared, turned into
    // one vector per axis and summed x + y + z as a single vertex's would be. A distance that is not a number never
    // wins a comparison, so keeping one running maximum per lane and taking the largest at the end gives what one
    // maximum over all vertices gives.
    const math::Float4 centre4 = {cx, cy, cz, 0};
    math::Float4 farthest4 = {0, 0, 0, 0};
    at = vertices;
    uint32_t i = 0;
    for (; i + 4 <= vectorCount; i += 4, at += 4 * static_cast<size_t>(stride)) {
        const math::Float4 a = LoadFloat4Bytes(at) - centre4, b = LoadFloat4Bytes(at + stride) - centre4,
                           c = LoadFloat4Bytes(at + 2 * static_cast<size_t>(stride)) - centre4,
                           d = LoadFloat4Bytes(at + 3 * static_cast<size_t>(stride)) - centre4;
        const math::Float4 a2 = a * a, b2 = b * b, c2 = c * c, d2 = d * d;
        const math::Float4 abLow = __builtin_shufflevector(a2, b2, 0, 4, 1, 5);
        const math::Float4 cdLow = __builtin_shufflevector(c2, d2, 0, 4, 1, 5);
        const math::Float4 abHigh = __builtin_shufflevector(a2, b2, 2, 6, 3, 7);
        const math::Float4 cdHigh = __builtin_shufflevector(c2, d2, 2, 6, 3, 7);
        const math::Float4 x2 = __builtin_shufflevector(abLow, cdLow, 0, 1, 4, 5);
        const math::Float4 y2 = __builtin_shufflevector(abLow, cdLow, 2, 3, 6, 7);
        const math::Float4 z2 = __builtin_shufflevector(abHigh, cdHigh, 0, 1, 4, 5);
        const math::Float4 distance = x2 + y2 + z2;
        farthest4 = distance > farthest4 ? distance : farthest4;
    }
    float farthest = 0;
    for (int lane = 0; lane < 4; ++lane) {
        farthest = farthest4[lane] > farthest ? farthest4[lane] : farthest;
    }
    for (; i < count; ++i, at += stride) {
        const VertexPosition p = LoadVertexPosition(at);
        const float dx = p.x - cx, dy = p.y - cy, dz = p.z - cz;
        const float dx2 = dx * dx, dy2 = dy * dy, dz2 = dz * dz;
        const float distance = dx2 + dy2 + dz2;
        farthest = distance > farthest ? distance : farthest;
    }

    bounds.sphere = math::BoundingSphere{math::Vec3{cx, cy, cz}, std::sqrt(farthest)};
    bounds.boxMin = math::Vec3{lo.x, lo.y, lo.z};
    bounds.boxMax = math::Vec3{hi.x, hi.y, hi.z};
    return bounds;
}

} // namespace mesh
