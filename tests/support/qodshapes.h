#pragma once
// Simple solid shapes as QOD meshes for tests and the demo's mesh generator: boxes and flat grids with normals,
// an optional vertex colour and texture coordinates, one material and one range, the bounds from the positions
// and the collision mesh equal to the triangles. Triangles wind clockwise seen from outside (the front faces).
#include <cstdint>
#include <string>
#include <vector>

#include "math/types.h"
#include "support/qodwriter.h"

namespace testsupport {

// Vertices and triangles being put together in one of the mesh formats (0x12, 0x52, 0x112, 0x152).
class ShapeBuilder {
public:
    explicit ShapeBuilder(uint32_t fvf) : fvf_(fvf) {}

    uint16_t Vertex(const math::Vec3& p, const math::Vec3& n, uint32_t argb, float u, float v);
    void Triangle(uint16_t a, uint16_t b, uint16_t c);
    // A quad of corners a, b, c, d in clockwise order seen from the front, with one normal.
    void Quad(const math::Vec3& a, const math::Vec3& b, const math::Vec3& c, const math::Vec3& d, const math::Vec3& n,
              uint32_t argb, float uvScale = 1.0f);
    // The mesh: positions, triangles, one range, bounds, the collision mesh, and the material.
    QodWriterMesh Finish(const std::string& name, const QodWriterMaterial& material) const;

    const std::vector<math::Vec3>& Positions() const { return positions_; }

private:
    uint32_t fvf_;
    std::vector<uint8_t> bytes_;
    std::vector<math::Vec3> positions_;
    std::vector<uint16_t> indices_;
};

// An axis-aligned box about the origin with the half sizes.
QodWriterMesh BoxMesh(const std::string& name, const math::Vec3& half, uint32_t fvf, uint32_t argb,
                      const QodWriterMaterial& material);
// A flat square in y = 0 of the half size, facing up, in cells x cells quads, the texture repeated per cell.
QodWriterMesh GroundMesh(const std::string& name, float half, int cells, uint32_t fvf, uint32_t argb,
                         const QodWriterMaterial& material);

} // namespace testsupport
