#include "mesh/qodreader.h"

#include <string_view>
#include <utility>

#include "mesh/attributetable.h"
#include "mesh/meshbounds.h"
#include "mesh/meshshaders.h"
#include "platform/common/bytereader.h"
#include "platform/gfx/vertexformat.h"

namespace mesh {

namespace {

// Bytes of the smallest material record, for bounding a material count by the bytes left.
constexpr uint64_t kMinMaterialBytes300 = 8;  // render mode, name count
constexpr uint64_t kMinMaterialBytes301 = 12; // render mode, preset, name count
constexpr uint64_t kMinMaterialBytes302 = 24; // render mode, preset, period, two shifts, name count

// count u16 indices; every one must be below limit.
bool ReadIndices(platform::ByteReader& in, uint64_t count, uint32_t limit, std::vector<uint16_t>& out) {
    if (!in.Array(count, out)) {
        return false;
    }
    uint16_t highest = 0;
    for (const uint16_t index : out) {
        highest = index > highest ? index : highest;
    }
    return out.empty() || highest < limit;
}

class QodParser {
public:
    QodParser(std::span<const uint8_t> bytes, std::string& error) : in_(bytes), error_(error) {}

    bool Parse(QodFile& file) {
        if (!in_.Tag("QOD ")) {
            return Fail(qoderror::kHeaderId);
        }
        uint32_t unused;
        uint32_t meshCount;
        if (!in_.U32(unused) || !in_.U32(file.version) || file.version < kQodVersion300) {
            return Fail(qoderror::kVersion);
        }
        if (!in_.U32(meshCount) || meshCount == 0) {
            return Fail(qoderror::kNoMeshes);
        }
        // A base name cut off by the end of the data reads as the bytes that are there; the first mesh block's
        // tag then fails to compare.
        if (!String(file.baseName)) {
            return Fail(file.version >= kQodVersion302 ? qoderror::kMeshBlockV302 : qoderror::kMeshBlock);
        }
        // The count is not trusted for a reservation: a block that is not there stops the loop.
        for (uint32_t i = 0; i < meshCount; ++i) {
            QodMesh mesh;
            mesh.version = file.version;
            const bool read = file.version >= kQodVersion302 ? ReadStaticMesh(file.baseName, mesh)
                                                             : ReadLibraryMesh(file.baseName, mesh);
            if (!read) {
                return false;
            }
            file.meshes.push_back(std::move(mesh));
        }
        return true;
    }

private:
    bool Fail(const char* text) {
        error_ = text;
        return false;
    }

    // A tag and the size that follows it.
    bool Block(std::string_view tag, uint32_t& size) { return in_.Tag(tag) && in_.U32(size); }
    bool String(std::string& text) { return in_.CString(text, kQodMaxStringLength + 1); }

    // "MESH": two words not used, the material flag and the mesh's own name.
    bool ReadMeshHeader(const std::string& baseName, QodMesh& mesh, bool& materialFlag) {
        uint32_t size, unused, flag;
        std::string meshName;
        if (!Block("MESH", size) || !in_.U32(unused) || !in_.U32(unused) || !in_.U32(flag) || !String(meshName)) {
            return false;
        }
        materialFlag = flag == 1;
        mesh.name = baseName + "_" + meshName;
        return true;
    }

    // "VERT": count, stride, format and the vertex bytes.
    bool ReadVertices(QodMesh& mesh) {
        uint32_t size;
        std::span<const uint8_t> stored;
        if (!Block("VERT", size) || !in_.U32(mesh.vertexCount) || !in_.U32(mesh.stride) || !in_.U32(mesh.fvf) ||
            !in_.Bytes(static_cast<uint64_t>(mesh.vertexCount) * mesh.stride, stored)) {
            return false;
        }
        mesh.vertices.assign(stored.begin(), stored.end());
        return true;
    }

    bool ReadTextureNames(QodMaterial& material) {
        if (!in_.U32(material.textureNameCount) || !in_.Fits(material.textureNameCount)) {
            return false;
        }
        std::string name;
        for (uint32_t i = 0; i < material.textureNameCount; ++i) {
            if (!String(name)) {
                return false;
            }
            if (i == 0) {
                material.texture0 = name;
            } else if (i == 1) {
                material.texture1 = name;
            }
        }
        return true;
    }

    bool ReadMaterials(QodMesh& mesh, uint32_t version) {
        uint32_t size, count;
        if (!Block("MTRL", size) || !in_.U32(count)) {
            return Fail(qoderror::kMaterialBlock);
        }
        const uint64_t minBytes = version >= kQodVersion302   ? kMinMaterialBytes302
                                  : version == kQodVersion301 ? kMinMaterialBytes301
                                                              : kMinMaterialBytes300;
        if (!in_.Fits(count, minBytes)) {
            return Fail(qoderror::kMaterialBlock);
        }
        mesh.materialBlock = true;
        mesh.materials.resize(count);
        for (QodMaterial& material : mesh.materials) {
            bool ok = in_.U32(material.renderMode);
            if (version >= kQodVersion301) {
                ok = ok && in_.U32(material.preset);
            }
            if (version >= kQodVersion302) {
                ok = ok && in_.F32(material.scrollPeriod) && in_.F32(material.uShift) && in_.F32(material.vShift);
            }
            if (!ok || !ReadTextureNames(material)) {
                return Fail(qoderror::kMaterialBlock);
            }
        }
        return true;
    }

    // Versions 3.00 and 3.01: per-triangle material ids, turned into sorted triangles and attribute ranges the way
    // a library mesh would.
    bool ReadLibraryMesh(const std::string& baseName, QodMesh& mesh) {
        bool materialFlag = false;
        if (!ReadMeshHeader(baseName, mesh, materialFlag)) {
            return Fail(qoderror::kMeshBlock);
        }
        if (!ReadVertices(mesh)) {
            return Fail(qoderror::kVertexBlock);
        }
        const uint32_t formatSize = platform::gfx::FvfModelVertexSize(mesh.fvf);
        if (formatSize != 0 && mesh.stride != formatSize) {
            return Fail(qoderror::kVertexBlock);
        }

        uint32_t size, levels;
        if (!Block("LOD ", size) || !in_.U32(levels) || levels == 0) {
            return Fail(qoderror::kLodBlock);
        }
        // The triangles are sorted by material straight from the file's bytes, checking every index on the way.
        uint32_t unused, triangles;
        std::span<const uint8_t> storedIndices, storedIds;
        if (!Block("TRIS", size) || !in_.U32(unused) || !in_.U32(triangles) || triangles > kMaxCollisionTriangles ||
            !in_.Bytes(6 * static_cast<uint64_t>(triangles), storedIndices) ||
            !in_.Bytes(4 * static_cast<uint64_t>(triangles), storedIds) ||
            !SortStoredByAttribute(storedIndices, storedIds, mesh.vertexCount, mesh.indices, mesh.attributeRanges)) {
            return Fail(qoderror::kTriangleBlock);
        }
        // Further detail levels are not drawn; each triangle block is skipped by its size.
        for (uint32_t level = 1; level < levels; ++level) {
            if (!Block("TRIS", size) || !in_.Skip(size)) {
                return Fail(qoderror::kTriangleBlock);
            }
        }
        if (materialFlag && !ReadMaterials(mesh, mesh.version)) {
            return false;
        }
        if (formatSize == 0 || mesh.vertexCount == 0 || triangles == 0) {
            return Fail(qoderror::kCreateMesh);
        }

        const MeshBounds bounds = ComputeMeshBounds(mesh.vertices.data(), mesh.vertexCount, mesh.stride);
        mesh.boundingSphere = bounds.sphere;
        mesh.boxMin = bounds.boxMin;
        mesh.boxMax = bounds.boxMax;
        return true;
    }

    // Versions 3.02 and later: ranges and bounds as stored, static buffers in one of the four vertex formats.
    bool ReadStaticMesh(const std::string& baseName, QodMesh& mesh) {
        bool materialFlag = false;
        if (!ReadMeshHeader(baseName, mesh, materialFlag)) {
            return Fail(qoderror::kMeshBlockV302);
        }
        if (!ReadVertices(mesh) || MeshShaderIndex(mesh.fvf) < 0 ||
            mesh.stride != platform::gfx::FvfVertexSize(mesh.fvf)) {
            return Fail(qoderror::kVertexBlockV302);
        }
        uint32_t size, unused, triangles;
        if (!Block("LOD ", size) || !in_.U32(unused)) {
            return Fail(qoderror::kLodBlockV302);
        }
        if (!Block("TRIS", size) || !in_.U32(unused) || !in_.U32(triangles) || triangles > kMaxCollisionTriangles ||
            !ReadIndices(in_, 3 * static_cast<uint64_t>(triangles), mesh.vertexCount, mesh.indices)) {
            return Fail(qoderror::kTriangleBlock);
        }

        uint32_t rangeCount;
        if (!Block("ATTR", size) || !in_.U32(rangeCount) || !in_.Fits(rangeCount, 20)) {
            return Fail(qoderror::kAttributeBlock);
        }
        mesh.attributeRanges.resize(rangeCount);
        for (AttributeRange& range : mesh.attributeRanges) {
            if (!in_.U32(range.materialId) || !in_.U32(range.firstTriangle) || !in_.U32(range.triangleCount) ||
                !in_.U32(range.firstVertex) || !in_.U32(range.vertexCount) ||
                static_cast<uint64_t>(range.firstTriangle) + range.triangleCount > triangles ||
                static_cast<uint64_t>(range.firstVertex) + range.vertexCount > mesh.vertexCount) {
                return Fail(qoderror::kAttributeBlock);
            }
        }

        std::vector<float> bounds;
        if (!Block("BNDV", size) || !in_.Floats(10, bounds)) {
            return Fail(qoderror::kBoundBlock);
        }
        mesh.boundingSphere = math::BoundingSphere{math::Vec3{bounds[0], bounds[1], bounds[2]}, bounds[3]};
        mesh.boxMin = math::Vec3{bounds[4], bounds[5], bounds[6]};
        mesh.boxMax = math::Vec3{bounds[7], bounds[8], bounds[9]};
        // The collision mesh has no tag of its own; its faults are the bound volume block's.
        if (mesh.version >= kQodVersion303) {
            uint32_t vertexCount, triangleCount;
            if (!in_.U32(vertexCount) || !in_.U32(triangleCount) || triangleCount > kMaxCollisionTriangles ||
                !in_.Fits(vertexCount, 12)) {
                return Fail(qoderror::kBoundBlock);
            }
            std::vector<float> coordinates;
            if (!in_.Floats(3 * static_cast<uint64_t>(vertexCount), coordinates) ||
                !ReadIndices(in_, 3 * static_cast<uint64_t>(triangleCount), vertexCount, mesh.collisionIndices)) {
                return Fail(qoderror::kBoundBlock);
            }
            mesh.collisionVertices.resize(vertexCount);
            for (size_t i = 0; i < mesh.collisionVertices.size(); ++i) {
                mesh.collisionVertices[i] =
                    math::Vec3{coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2]};
            }
        }
        if (materialFlag && !ReadMaterials(mesh, mesh.version)) {
            return false;
        }
        return true;
    }

    platform::ByteReader in_;
    std::string& error_;
};

} // namespace

bool ParseQod(std::span<const uint8_t> bytes, QodFile& out, std::string& error) {
    out = QodFile{};
    error.clear();
    QodParser parser(bytes, error);
    return parser.Parse(out);
}

} // namespace mesh
