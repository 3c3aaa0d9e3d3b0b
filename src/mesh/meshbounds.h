#pragma once
// Bounds of a mesh computed from its vertices, as a library mesh computes them: the sphere centred on the mean
// of all vertex positions with the distance to the farthest vertex as its radius, and the axis-aligned box of
// the positions. Every vertex counts, whether a triangle uses it or not.
#include <cstdint>

#include "math/types.h"

namespace mesh {

struct MeshBounds {
    math::BoundingSphere sphere;
    math::Vec3 boxMin;
    math::Vec3 boxMax;
};

// vertices points at count vertices of stride bytes each, every one starting with its position (three floats).
// The box and the centre are gathered in one pass over the vertices, the radius in a second (it needs the
// centre). No vertices: everything zero.
MeshBounds ComputeMeshBounds(const uint8_t* vertices, uint32_t count, uint32_t stride);

} // namespace mesh
