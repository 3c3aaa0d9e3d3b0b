#pragma once
// QOD mesh files for tests, written field by field: every version from 3.00 on, with whatever counts, ranges and
// materials a test gives, consistent or not. QodBytes builds the odd bytes the writer never makes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "math/types.h"

namespace testsupport {

// Little-endian bytes with four-character tags and NUL-ended strings.
class QodBytes {
public:
    QodBytes& U16(uint16_t value);
    QodBytes& U32(uint32_t value);
    QodBytes& F32(float value);
    QodBytes& Tag(const char* tag);            // its first four characters
    QodBytes& String(const std::string& text); // the text and a NUL
    QodBytes& Raw(const std::vector<uint8_t>& data);
    size_t Size() const { return bytes.size(); }
    void PatchU32(size_t offset, uint32_t value);

    std::vector<uint8_t> bytes;
};

struct QodWriterRange {
    uint32_t materialId = 0, firstTriangle = 0, triangleCount = 0, firstVertex = 0, vertexCount = 0;
};

struct QodWriterMaterial {
    uint32_t renderMode = 0;
    uint32_t preset = 0;                      // written from 3.01 on
    float period = 0, uShift = 0, vShift = 0; // written from 3.02 on
    std::vector<std::string> textures;
};

struct QodWriterMesh {
    std::string name = "mesh";
    uint32_t materialFlag = 0; // 1: a material block follows
    uint32_t fvf = 0x12;
    uint32_t stride = 24;
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices;       // written as they are; vertexCount x stride bytes for a sound file
    std::vector<uint16_t> indices;       // three per triangle
    uint32_t triangleCount = UINT32_MAX; // the count written; UINT32_MAX: indices.size() / 3

    // 3.00 and 3.01
    std::vector<uint32_t> materialIds; // one per triangle
    // Further detail levels, each written as a triangle block of these bytes (3.00 and 3.01).
    std::vector<std::vector<uint8_t>> extraLevels;
    uint32_t levelCount = UINT32_MAX; // the count written; UINT32_MAX: 1 + extraLevels.size()

    // 3.02 on
    std::vector<QodWriterRange> ranges;
    std::array<float, 10> bounds{}; // sphere centre, radius, box minimum, box maximum
    // 3.03 on
    std::vector<math::Vec3> collisionVertices;
    std::vector<uint16_t> collisionIndices;

    std::vector<QodWriterMaterial> materials;

    // Sets vertexCount, vertices, fvf and stride: the positions with normal (0, 0, 1) and, as the format asks,
    // a white diffuse colour and texture coordinates (x, y).
    void SetPositions(const std::vector<math::Vec3>& positions, uint32_t format = 0x12);
};

// A whole file: header (magic "QOD ", 0, version, mesh count, base name) and the mesh blocks in the layout of
// the version. meshCount UINT32_MAX writes meshes.size().
std::vector<uint8_t> WriteQod(uint32_t version, const std::string& baseName, const std::vector<QodWriterMesh>& meshes,
                              uint32_t meshCount = UINT32_MAX);

// A small sound mesh: a unit quad of two triangles at height z, one material with one range.
QodWriterMesh MakeQuadMesh(const std::string& name, float z = 0);

// The quad's four vertices under `triangles` triangles (16-bit indices, counts beyond them), one material and range,
// the collision indices the drawn ones.
QodWriterMesh MakeManyTriangleQuadMesh(const std::string& name, uint32_t triangles);

} // namespace testsupport
