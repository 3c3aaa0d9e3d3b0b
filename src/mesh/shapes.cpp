/*
 * Generates spheres and capped cylinders or cones as indexed triangle meshes. Each creator checks
 * its sizes and counts before it touches the output, then adds vertices ring by ring to a local
 * ShapeBuilder and joins them by index arithmetic, so the order of the Add calls fixes which
 * numbers the triangles may use. Finish then replaces the whole output mesh, which is why the
 * bounds are written after it.
 */
#include "mesh/shapes.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "mesh/meshshaders.h"

namespace mesh {

namespace {

struct Vertex {
    math::Vec3 position;
    math::Vec3 normal;
};

// Finish copies the vertices as raw bytes and uses this size as the stride, so padding or an extra
// field would no longer match the position-and-normal format.
static_assert(sizeof(Vertex) == 24);

class ShapeBuilder {
public:
    // Returns the new vertex's index. The narrowing loses nothing as long as the caller has passed
    // FitsIndices first: 65536 vertices end at index 65535.
    uint16_t Add(const math::Vec3& position, const math::Vec3& normal) {
        vertices.push_back(Vertex{position, normal});
        return static_cast<uint16_t>(vertices.size() - 1);
    }
    void Triangle(uint32_t a, uint32_t b, uint32_t c) {
        indices.push_back(static_cast<uint16_t>(a));
        indices.push_back(static_cast<uint16_t>(b));
        indices.push_back(static_cast<uint16_t>(c));
    }
    // The band between two rings of equal size, the upper one at higher z (or nearer the top pole).
    void Band(uint32_t upper, uint32_t lower, uint32_t slices) {
        for (uint32_t j = 0; j < slices; ++j) {
            // The last slice wraps to the first: with 16 slices, j = 15 joins vertex 15 to vertex
            // 0, so the seam needs no second column of vertices.
            const uint32_t next = (j + 1) % slices;
            Triangle(upper + j, lower + j, upper + next);
            Triangle(upper + next, lower + j, lower + next);
        }
    }

    // Moves the indices out, so a builder serves for one mesh only. The single attribute range
    // covers all triangles and vertices under id 0.
    void Finish(const std::string& name, QodMesh& out) {
        out = QodMesh{};
        out.name = name;
        out.fvf = kFvfPositionNormal;
        out.stride = sizeof(Vertex);
        out.vertexCount = static_cast<uint32_t>(vertices.size());
        out.vertices.resize(vertices.size() * sizeof(Vertex));
        std::memcpy(out.vertices.data(), vertices.data(), out.vertices.size());
        out.indices = std::move(indices);
        out.attributeRanges.push_back(
            AttributeRange{0, 0, static_cast<uint32_t>(out.indices.size() / 3), 0, out.vertexCount});
    }

    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
};

bool FitsIndices(uint64_t vertexCount, uint64_t triangleCount) {
    return vertexCount <= 65536 && triangleCount <= 65535;
}

// The unit direction of slice j of n about the z axis.
void SliceDirection(uint32_t j, uint32_t n, float& c, float& s) {
    // Worked out in double and narrowed only at the end. Slice 0 points along +x; with n = 4,
    // slice 1 points along +y.
    const double angle = 2 * std::numbers::pi * j / n;
    c = static_cast<float>(std::cos(angle));
    s = static_cast<float>(std::sin(angle));
}

} // namespace

bool CreateSphereMesh(const std::string& name, float radius, uint32_t slices, uint32_t stacks, QodMesh& out,
                      std::string& error) {
    // The negated comparison also refuses NaN. Stacks are checked before the counts, so stacks - 1
    // cannot wrap. 16 slices and 16 stacks give 2 + 15 * 16 = 242 vertices and 2 * 16 * 15 = 480
    // triangles.
    if (!(radius >= 0) || !std::isfinite(radius) || slices < 2 || stacks < 2 ||
        !FitsIndices(2 + static_cast<uint64_t>(stacks - 1) * slices, 2ull * slices * (stacks - 1))) {
        error = kCreateSphereError;
        return false;
    }
    ShapeBuilder b;
    const uint32_t top = b.Add(math::Vec3{0, 0, radius}, math::Vec3{0, 0, 1});
    // Rings run from the top down and leave out both poles, which are single vertices; with 16
    // stacks, ring 8 is the equator.
    for (uint32_t i = 1; i < stacks; ++i) {
        const double theta = std::numbers::pi * i / stacks;
        const float ringZ = static_cast<float>(std::cos(theta));
        const float ringR = static_cast<float>(std::sin(theta));
        for (uint32_t j = 0; j < slices; ++j) {
            float c, s;
            SliceDirection(j, slices, c, s);
            // The position is scaled from the normal, not the normal derived from the position, so
            // a radius of 0 still gives unit normals.
            const math::Vec3 normal{ringR * c, ringR * s, ringZ};
            b.Add(math::Vec3{normal.x * radius, normal.y * radius, normal.z * radius}, normal);
        }
    }
    const uint32_t bottom = b.Add(math::Vec3{0, 0, -radius}, math::Vec3{0, 0, -1});
    const uint32_t firstRing = top + 1;
    for (uint32_t j = 0; j < slices; ++j) {
        b.Triangle(top, firstRing + j, firstRing + (j + 1) % slices);
    }
    // There are stacks - 1 rings and so stacks - 2 bands; with 2 stacks the only ring touches both
    // pole fans and this loop does nothing.
    for (uint32_t i = 0; i + 2 < stacks; ++i) {
        b.Band(firstRing + i * slices, firstRing + (i + 1) * slices, slices);
    }
    // For 16 by 16 this is 1 + 14 * 16 = 225; the ring ends at 240 and the bottom pole is 241.
    const uint32_t lastRing = firstRing + (stacks - 2) * slices;
    for (uint32_t j = 0; j < slices; ++j) {
        // The slice order is the reverse of the top fan's, because the ring runs the other way
        // round when seen from below.
        b.Triangle(bottom, lastRing + (j + 1) % slices, lastRing + j);
    }
    b.Finish(name, out);
    out.boundingSphere = math::BoundingSphere{math::Vec3{}, radius};
    out.boxMin = math::Vec3{-radius, -radius, -radius};
    out.boxMax = math::Vec3{radius, radius, radius};
    return true;
}

bool CreateCylinderMesh(const std::string& name, float radius1, float radius2, float length, uint32_t slices,
                        uint32_t stacks, QodMesh& out, std::string& error) {
    const bool sizesOk = radius1 >= 0 && radius2 >= 0 && length >= 0 && std::isfinite(radius1) &&
                         std::isfinite(radius2) && std::isfinite(length);
    // The side needs stacks + 1 rings, and each cap a centre and a rim of its own. 32 slices and 2
    // stacks give 96 + 66 = 162 vertices and 128 + 64 = 192 triangles.
    if (!sizesOk || slices < 2 || stacks < 1 ||
        !FitsIndices(static_cast<uint64_t>(stacks + 1) * slices + 2ull * (slices + 1),
                     2ull * slices * stacks + 2ull * slices)) {
        error = kCreateCylinderError;
        return false;
    }
    const float half = 0.5f * length;
    ShapeBuilder b;
    // Side rings from the bottom (radius1) to the top (radius2); the side normal leans towards the narrow end.
    const float lean = length > 0 ? (radius1 - radius2) / length : 0;
    const uint32_t firstSide = static_cast<uint32_t>(b.vertices.size());
    for (uint32_t i = 0; i <= stacks; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(stacks);
        const float z = -half + length * f;
        const float r = radius1 + (radius2 - radius1) * f;
        for (uint32_t j = 0; j < slices; ++j) {
            float c, s;
            SliceDirection(j, slices, c, s);
            // Brings (c, s, lean) to unit length. Radii 2 and 1 over length 1 give a lean of 1 and
            // n of about 0.707, a normal tilted 45 degrees towards the top.
            const float n = 1 / std::sqrt(1 + lean * lean);
            b.Add(math::Vec3{r * c, r * s, z}, math::Vec3{c * n, s * n, lean * n});
        }
    }
    for (uint32_t i = 0; i < stacks; ++i) {
        // These rings rise with i, unlike the sphere's, so ring i + 1 is passed as the upper one
        // to keep the winding.
        b.Band(firstSide + (i + 1) * slices, firstSide + i * slices, slices);
    }
    // The caps repeat the rim positions because their normals point straight along z; sharing the
    // side's vertices would shade the edge as if it were round.
    const uint32_t bottomCentre = b.Add(math::Vec3{0, 0, -half}, math::Vec3{0, 0, -1});
    for (uint32_t j = 0; j < slices; ++j) {
        float c, s;
        SliceDirection(j, slices, c, s);
        b.Add(math::Vec3{radius1 * c, radius1 * s, -half}, math::Vec3{0, 0, -1});
    }
    for (uint32_t j = 0; j < slices; ++j) {
        b.Triangle(bottomCentre, bottomCentre + 1 + (j + 1) % slices, bottomCentre + 1 + j);
    }
    const uint32_t topCentre = b.Add(math::Vec3{0, 0, half}, math::Vec3{0, 0, 1});
    for (uint32_t j = 0; j < slices; ++j) {
        float c, s;
        SliceDirection(j, slices, c, s);
        b.Add(math::Vec3{radius2 * c, radius2 * s, half}, math::Vec3{0, 0, 1});
    }
    for (uint32_t j = 0; j < slices; ++j) {
        b.Triangle(topCentre, topCentre + 1 + j, topCentre + 1 + (j + 1) % slices);
    }
    b.Finish(name, out);
    const float r = radius1 > radius2 ? radius1 : radius2;
    // The farthest points are on the wider rim: radius 1 and length 1 give sqrt(1.25), about
    // 1.118.
    out.boundingSphere = math::BoundingSphere{math::Vec3{}, std::sqrt(r * r + 0.25f * length * length)};
    out.boxMin = math::Vec3{-r, -r, -half};
    out.boxMax = math::Vec3{r, r, half};
    return true;
}

void CreateDefaultSphereMesh(QodMesh& out) {
    std::string unused;
    // The result can be dropped, since these constants pass every check in CreateSphereMesh.
    CreateSphereMesh(kSphereShapeName, 1, 16, 16, out, unused);
}

void CreateDefaultCylinderMesh(QodMesh& out) {
    std::string unused;
    CreateCylinderMesh(kCylinderShapeName, 1, 1, 1, 32, 2, out, unused);
}

} // namespace mesh
