#pragma once
// A mesh as read from a QOD file (or generated, for the built-in shapes), before anything of it reaches the
// render device: the vertex bytes in the file's vertex format, the triangle list, runs of triangles grouped by
// material, each material and the names of its textures, the bounds and the collision data. The mesh manager
// turns a QodMesh into vertex and index buffers, loads its textures and creates its texture animation slots;
// nothing here touches a device.
//
// Every array has been checked against the others: each index is below the vertex count, each attribute range
// lies inside the triangle and vertex arrays, each collision index is below the collision vertex count.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/types.h"
#include "mesh/collisiontree.h"

namespace mesh {

inline constexpr uint32_t kQodVersion300 = 0x300; // per-triangle material ids, no texture-stage preset
inline constexpr uint32_t kQodVersion301 = 0x301; // adds the texture-stage preset
inline constexpr uint32_t kQodVersion302 = 0x302; // ready-made attribute ranges, bounds and texture scrolling
inline constexpr uint32_t kQodVersion303 = 0x303; // adds the low-detail collision mesh; later versions read alike

// A run of triangles drawn with one material, as a draw call takes it: triangles firstTriangle ..
// firstTriangle + triangleCount - 1 of the triangle list, whose indices all lie in firstVertex ..
// firstVertex + vertexCount - 1.
struct AttributeRange {
    uint32_t materialId = 0;
    uint32_t firstTriangle = 0;
    uint32_t triangleCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    bool operator==(const AttributeRange&) const = default;
};

struct QodMaterial {
    uint32_t renderMode = 0; // render mode flags; blend type 0 (bits 0-3) draws in the opaque pass
    uint32_t preset = 0;     // texture-stage preset; 0 in version 3.00 files
    // Texture scrolling (version 3.02 on): with a period above 0 the texture coordinates move by (uShift,
    // vShift) once per period and the manager creates an animation slot for the material.
    float scrollPeriod = 0;
    float uShift = 0;
    float vShift = 0;
    // Texture names of stages 0 and 1, exactly as the file writes them (empty: none). They are file names from
    // outside, opened through the file manager like every other such name. A material listing more than two
    // names keeps the first two: there is no third stage to put the others on.
    std::string texture0;
    std::string texture1;
    uint32_t textureNameCount = 0; // names the file listed

    bool HasScroll() const { return scrollPeriod > 0; }
};

struct QodMesh {
    // The registered name: the file's base name, "_" and the mesh's own name (or the shape's name). Two blocks
    // may give the same name; the manager's rules for repeated names apply.
    std::string name;
    // The file's version, which decides how the manager keeps the mesh: below 3.02 the mesh stands in for a
    // library mesh (a repeated name finds the mesh already registered and replaces its materials), from 3.02 on
    // it becomes static buffers. 0 for the generated shapes.
    uint32_t version = 0;
    uint32_t fvf = 0;
    uint32_t stride = 0; // bytes per vertex: the format's size
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices; // vertexCount x stride bytes
    std::vector<uint16_t> indices; // triangle list, three per triangle
    // Range i is drawn with material i. Below version 3.02 the triangles have been sorted by material id (file
    // order kept within one id) and there is one range per id present, in ascending id order.
    std::vector<AttributeRange> attributeRanges;
    bool materialBlock = false; // whether the file gave the mesh a material block (possibly empty)
    std::vector<QodMaterial> materials;
    math::BoundingSphere boundingSphere; // mesh-local
    math::Vec3 boxMin;
    math::Vec3 boxMax;
    // The low-detail collision mesh of version 3.03 files (empty when the file has none): positions and index
    // triples into them.
    std::vector<math::Vec3> collisionVertices;
    std::vector<uint16_t> collisionIndices;
    // Built by BuildCollisionTree; null when the mesh has no collision geometry.
    std::unique_ptr<CollisionTree> collisionTree;

    uint32_t TriangleCount() const { return static_cast<uint32_t>(indices.size() / 3); }
    // Range i, or null past the last range. Drawing takes ranges through this: a file may list more materials
    // than ranges, and a mesh without materials draws range 0, which a file need not have.
    const AttributeRange* Range(size_t i) const { return i < attributeRanges.size() ? &attributeRanges[i] : nullptr; }
};

struct QodFile {
    uint32_t version = 0;
    std::string baseName;
    std::vector<QodMesh> meshes; // in file order
};

// Builds the mesh's collision tree as the manager keeps it, and grows the bounding sphere to hold it:
// - version 3.03 on: from the collision mesh when it has both vertices and triangles; the tree refers to the
//   mesh's collision arrays, so the tree must not outlive the mesh's vectors (moving the mesh is fine);
// - version 3.02: from the render vertices and triangles, with the tree's own copies;
// - below 3.02: from the render data with copies, leaving the bounds as computed from the vertices;
// - shapes (version 0): none.
// From version 3.02 on the bounding sphere is merged with the sphere around the tree's root box, as the file's
// sphere need not enclose the collision mesh. False when no tree was built.
bool BuildCollisionTree(QodMesh& mesh);

} // namespace mesh
