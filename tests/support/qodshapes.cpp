/*
 * Builds simple meshes for tests. BoxMesh and GroundMesh feed quads to a ShapeBuilder, which packs
 * vertex bytes and keeps the bare positions and indices beside them; Finish then derives the
 * stride, bounds and collision data from these. Vertices must be added before the triangles that
 * name them, since Vertex hands out the indices.
 */
#include "support/qodshapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testsupport {

namespace {

void Put(std::vector<uint8_t>& out, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

math::Vec3 Sub(const math::Vec3& a, const math::Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

} // namespace

// Position and normal are always written; bit 0x40 of the format adds the colour and bit 0x100 the
// texture coordinates. Finish computes the stride from the same bits, so the two must change
// together. Indices are 16-bit, which leaves room for 65536 vertices in a mesh.
uint16_t ShapeBuilder::Vertex(const math::Vec3& p, const math::Vec3& n, uint32_t argb, float u, float v) {
    Put(bytes_, &p, 12);
    Put(bytes_, &n, 12);
    if (fvf_ & 0x40)
        Put(bytes_, &argb, 4);
    if (fvf_ & 0x100) {
        Put(bytes_, &u, 4);
        Put(bytes_, &v, 4);
    }
    positions_.push_back(p);
    return static_cast<uint16_t>(positions_.size() - 1);
}

void ShapeBuilder::Triangle(uint16_t a, uint16_t b, uint16_t c) {
    indices_.insert(indices_.end(), {a, b, c});
}

// The corners go round the edge in order and are split along a-c, so their order sets the winding
// of both triangles. Each quad gets four vertices of its own, which lets neighbouring faces have
// different normals.
void ShapeBuilder::Quad(const math::Vec3& a, const math::Vec3& b, const math::Vec3& c, const math::Vec3& d,
                        const math::Vec3& n, uint32_t argb, float uvScale) {
    const uint16_t i0 = Vertex(a, n, argb, 0, 0);
    const uint16_t i1 = Vertex(b, n, argb, uvScale, 0);
    const uint16_t i2 = Vertex(c, n, argb, uvScale, uvScale);
    const uint16_t i3 = Vertex(d, n, argb, 0, uvScale);
    Triangle(i0, i1, i2);
    Triangle(i0, i2, i3);
}

// Copies the builder's data, so more shapes can be added afterwards and the mesh finished again.
QodWriterMesh ShapeBuilder::Finish(const std::string& name, const QodWriterMaterial& material) const {
    QodWriterMesh mesh;
    mesh.name = name;
    mesh.fvf = fvf_;
    // With both bits set a vertex takes 24 + 4 + 8 = 36 bytes.
    mesh.stride = 24 + ((fvf_ & 0x40) ? 4 : 0) + ((fvf_ & 0x100) ? 8 : 0);
    mesh.vertexCount = static_cast<uint32_t>(positions_.size());
    mesh.vertices = bytes_;
    mesh.indices = indices_;
    const uint32_t triangles = static_cast<uint32_t>(indices_.size() / 3);
    mesh.materialIds.assign(triangles, 0);
    mesh.ranges = {QodWriterRange{0, 0, triangles, 0, mesh.vertexCount}};
    // Starts from a real vertex, because starting from zero would stretch the box of an off-centre
    // mesh to the origin. An empty mesh gets zero bounds.
    math::Vec3 lo = positions_.empty() ? math::Vec3{} : positions_[0];
    math::Vec3 hi = lo;
    for (const math::Vec3& p : positions_) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const math::Vec3 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    float radius = 0;
    // A second pass, as the centre is known only once the box is complete. A box with half sizes
    // 1, 2 and 2 gets radius 3.
    for (const math::Vec3& p : positions_) {
        const math::Vec3 d = Sub(p, centre);
        radius = std::max(radius, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
    mesh.bounds = {centre.x, centre.y, centre.z, radius, lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    mesh.collisionVertices = positions_;
    mesh.collisionIndices = indices_;
    mesh.materialFlag = 1;
    mesh.materials = {material};
    return mesh;
}

// h holds half sizes, so the box is centred on the origin. Six quads give 24 vertices and 12
// triangles.
QodWriterMesh BoxMesh(const std::string& name, const math::Vec3& h, uint32_t fvf, uint32_t argb,
                      const QodWriterMaterial& material) {
    ShapeBuilder b(fvf);
    // Each face seen from outside: top-left, top-right, bottom-right, bottom-left.
    b.Quad({-h.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, {0, 1, 0}, argb);      // top
    b.Quad({-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}, {0, -1, 0}, argb); // bottom
    b.Quad({-h.x, h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, -h.y, -h.z}, {-h.x, -h.y, -h.z}, {0, 0, -1}, argb); // front
    b.Quad({h.x, h.y, h.z}, {-h.x, h.y, h.z}, {-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {0, 0, 1}, argb);      // back
    b.Quad({-h.x, h.y, h.z}, {-h.x, h.y, -h.z}, {-h.x, -h.y, -h.z}, {-h.x, -h.y, h.z}, {-1, 0, 0}, argb); // left
    b.Quad({h.x, h.y, -h.z}, {h.x, h.y, h.z}, {h.x, -h.y, h.z}, {h.x, -h.y, -h.z}, {1, 0, 0}, argb);      // right
    return b.Finish(name, material);
}

// Lays a flat square at y = 0 around the origin: half 10 with 4 cells gives steps of 5 from -10 to
// 10. Cells do not share vertices, so 128 x 128 cells already use up the 65536 that the indices
// can name.
QodWriterMesh GroundMesh(const std::string& name, float half, int cells, uint32_t fvf, uint32_t argb,
                         const QodWriterMaterial& material) {
    ShapeBuilder b(fvf);
    const float step = 2.0f * half / static_cast<float>(cells);
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            const float x0 = -half + step * static_cast<float>(x), x1 = x0 + step;
            const float z0 = -half + step * static_cast<float>(z), z1 = z0 + step;
            // The edge at greater z comes first, as in the top face of BoxMesh, so both wind the
            // same way.
            b.Quad({x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}, {x0, 0, z0}, {0, 1, 0}, argb);
        }
    }
    return b.Finish(name, material);
}

} // namespace testsupport
