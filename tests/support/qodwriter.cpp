/*
 * Serialises mesh descriptions into QOD bytes by appending to one growing buffer. WriteQod puts
 * out the header and then each mesh in one of two layouts: from version 0x302 on the one with
 * ranges and bounds, below that the one with material ids per triangle and nested detail levels.
 * Both share the mesh, vertex and material writers. Block fills in a block's size when its scope
 * ends, so the braces in the writers decide what each size covers. Counts and data go out as the
 * mesh gives them, without being checked against each other.
 */
#include "support/qodwriter.h"

#include <string_view>

#include "platform/common/bytereader.h"

namespace testsupport {

QodBytes& QodBytes::U16(uint16_t value) {
    platform::ByteWriter(bytes).U16(value);
    return *this;
}

QodBytes& QodBytes::U32(uint32_t value) {
    platform::ByteWriter(bytes).U32(value);
    return *this;
}

QodBytes& QodBytes::F32(float value) {
    platform::ByteWriter(bytes).F32(value);
    return *this;
}

// Reads exactly four characters whatever the string's length, so a shorter tag has to be padded,
// as "LOD " is.
QodBytes& QodBytes::Tag(const char* tag) {
    platform::ByteWriter(bytes).Bytes(std::string_view(tag, 4));
    return *this;
}

QodBytes& QodBytes::String(const std::string& text) {
    platform::ByteWriter(bytes).CString(text);
    return *this;
}

QodBytes& QodBytes::Raw(const std::vector<uint8_t>& data) {
    platform::ByteWriter(bytes).Bytes(data.data(), data.size());
    return *this;
}

void QodBytes::PatchU32(size_t offset, uint32_t value) {
    platform::ByteWriter(bytes).PatchU32(offset, value);
}

void QodWriterMesh::SetPositions(const std::vector<math::Vec3>& positions, uint32_t format) {
    fvf = format;
    QodBytes out;
    for (const math::Vec3& p : positions) {
        // The order within a vertex is fixed: position, normal, colour, texture coordinates. The
        // first two take 24 bytes, 0x40 adds 4 and 0x100 adds 8, so format 0x152 gives 36.
        out.F32(p.x).F32(p.y).F32(p.z).F32(0).F32(0).F32(1);
        if (format & 0x40) {
            out.U32(0xFFFFFFFF);
        }
        if (format & 0x100) {
            out.F32(p.x).F32(p.y);
        }
    }
    vertexCount = static_cast<uint32_t>(positions.size());
    // Measured from the bytes written, so it follows the format bits by itself. Without positions
    // there is nothing to divide by, and the plain 24 stands whatever the format.
    stride = positions.empty() ? 24 : static_cast<uint32_t>(out.Size() / positions.size());
    vertices = std::move(out.bytes);
}

namespace {

// A tag, a size to be patched once the block's end is known, then whatever the caller writes.
class Block {
public:
    // Keeps an offset rather than a pointer to the size field, because the buffer may move as it
    // grows.
    Block(QodBytes& out, const char* tag) : out_(out) {
        out_.Tag(tag);
        sizeAt_ = out_.Size();
        out_.U32(0);
    }
    // The size leaves out the tag and the size field itself: a block begun at offset 0 with one
    // U32 inside has sizeAt_ 4 and ends at 12, which gives 4. A nested block closes first, and its
    // tag and size count towards the outer block.
    ~Block() { out_.PatchU32(sizeAt_, static_cast<uint32_t>(out_.Size() - sizeAt_ - 4)); }

private:
    QodBytes& out_;
    size_t sizeAt_;
};

// An explicit count changes the number written and nothing else; the callers still write the whole
// index list.
uint32_t TriangleCount(const QodWriterMesh& mesh) {
    return mesh.triangleCount != UINT32_MAX ? mesh.triangleCount : static_cast<uint32_t>(mesh.indices.size() / 3);
}

void WriteIndices(QodBytes& out, const std::vector<uint16_t>& indices) {
    for (const uint16_t index : indices) {
        out.U16(index);
    }
}

void WriteMeshAndVertices(QodBytes& out, const QodWriterMesh& mesh) {
    {
        // The inner scope closes MESH before VERT begins; without it VERT would lie inside MESH
        // and be counted in its size.
        Block block(out, "MESH");
        out.U32(0).U32(0).U32(mesh.materialFlag).String(mesh.name);
    }
    Block block(out, "VERT");
    out.U32(mesh.vertexCount).U32(mesh.stride).U32(mesh.fvf).Raw(mesh.vertices);
}

void WriteMaterials(QodBytes& out, const QodWriterMesh& mesh, uint32_t version) {
    // Any flag but 1 is still written in the MESH block, but then the materials are left out
    // altogether, even when the list has entries.
    if (mesh.materialFlag != 1) {
        return;
    }
    Block block(out, "MTRL");
    out.U32(static_cast<uint32_t>(mesh.materials.size()));
    for (const QodWriterMaterial& m : mesh.materials) {
        out.U32(m.renderMode);
        // The fields grow with the version: 0x300 has the render mode and the textures, 0x301 puts
        // the preset between them, and 0x302 adds three floats after the preset.
        if (version >= 0x301) {
            out.U32(m.preset);
        }
        if (version >= 0x302) {
            out.F32(m.period).F32(m.uShift).F32(m.vShift);
        }
        out.U32(static_cast<uint32_t>(m.textures.size()));
        for (const std::string& name : m.textures) {
            out.String(name);
        }
    }
}

void WriteLibraryMesh(QodBytes& out, const QodWriterMesh& mesh, uint32_t version) {
    WriteMeshAndVertices(out, mesh);
    {
        Block lod(out, "LOD ");
        // The level count includes the mesh's own triangles, hence the 1: two extra levels give 3.
        // All the TRIS blocks lie inside this LOD block.
        out.U32(mesh.levelCount != UINT32_MAX ? mesh.levelCount : static_cast<uint32_t>(1 + mesh.extraLevels.size()));
        {
            Block tris(out, "TRIS");
            out.U32(0).U32(TriangleCount(mesh));
            WriteIndices(out, mesh.indices);
            // The ids follow the indices in the same block with no count of their own, and the
            // whole list is written even if its length differs from the triangle count.
            for (const uint32_t id : mesh.materialIds) {
                out.U32(id);
            }
        }
        for (const std::vector<uint8_t>& level : mesh.extraLevels) {
            Block tris(out, "TRIS");
            out.Raw(level);
        }
    }
    WriteMaterials(out, mesh, version);
}

void WriteStaticMesh(QodBytes& out, const QodWriterMesh& mesh, uint32_t version) {
    WriteMeshAndVertices(out, mesh);
    {
        // Here LOD holds a single zero and is closed at once, so TRIS follows it as a neighbour
        // instead of lying inside it.
        Block lod(out, "LOD ");
        out.U32(0);
    }
    {
        Block tris(out, "TRIS");
        out.U32(0).U32(TriangleCount(mesh));
        WriteIndices(out, mesh.indices);
    }
    {
        Block attr(out, "ATTR");
        out.U32(static_cast<uint32_t>(mesh.ranges.size()));
        for (const QodWriterRange& r : mesh.ranges) {
            out.U32(r.materialId).U32(r.firstTriangle).U32(r.triangleCount).U32(r.firstVertex).U32(r.vertexCount);
        }
    }
    {
        Block bounds(out, "BNDV");
        for (const float f : mesh.bounds) {
            out.F32(f);
        }
    }
    // The collision mesh has no tag or size around it; its extent follows from the two counts at
    // its start.
    if (version >= 0x303) {
        out.U32(static_cast<uint32_t>(mesh.collisionVertices.size()))
            .U32(static_cast<uint32_t>(mesh.collisionIndices.size() / 3));
        for (const math::Vec3& p : mesh.collisionVertices) {
            out.F32(p.x).F32(p.y).F32(p.z);
        }
        WriteIndices(out, mesh.collisionIndices);
    }
    WriteMaterials(out, mesh, version);
}

} // namespace

std::vector<uint8_t> WriteQod(uint32_t version, const std::string& baseName, const std::vector<QodWriterMesh>& meshes,
                              uint32_t meshCount) {
    QodBytes out;
    out.Tag("QOD ").U32(0).U32(version);
    out.U32(meshCount != UINT32_MAX ? meshCount : static_cast<uint32_t>(meshes.size()));
    out.String(baseName);
    for (const QodWriterMesh& mesh : meshes) {
        if (version >= 0x302) {
            WriteStaticMesh(out, mesh, version);
        } else {
            WriteLibraryMesh(out, mesh, version);
        }
    }
    // The buffer is a member of a local, which a plain return would copy; the move hands it over.
    return std::move(out.bytes);
}

// Fills both the material ids and the ranges, so the same mesh can be written in either layout.
QodWriterMesh MakeQuadMesh(const std::string& name, float z) {
    QodWriterMesh mesh;
    mesh.name = name;
    mesh.SetPositions({{0, 0, z}, {0, 1, z}, {1, 1, z}, {1, 0, z}});
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.materialIds = {0, 0};
    mesh.ranges = {QodWriterRange{0, 0, 2, 0, 4}};
    // The sphere sits at the quad's centre, and its radius is half the diagonal of the unit
    // square, the root of 0.25 + 0.25. The box is flat, with z as both its lowest and highest
    // height.
    mesh.bounds = {0.5f, 0.5f, z, 0.70710677f, 0, 0, z, 1, 1, z};
    mesh.collisionVertices = {{0, 0, z}, {0, 1, z}, {1, 1, z}, {1, 0, z}};
    mesh.collisionIndices = {0, 1, 2, 0, 2, 3};
    mesh.materialFlag = 1;
    mesh.materials = {QodWriterMaterial{0, 0, 0, 0, 0, {"quad.dds"}}};
    return mesh;
}

QodWriterMesh MakeManyTriangleQuadMesh(const std::string& name, uint32_t triangles) {
    QodWriterMesh mesh = MakeQuadMesh(name);
    mesh.materialFlag = 0;
    mesh.indices.clear();
    // Alternates the quad's two triangles: t = 0 gives 0, 1, 2, t = 1 gives 0, 2, 3, and t = 2
    // starts again. The indices therefore stay within the four vertices however many triangles are
    // asked for.
    for (uint32_t t = 0; t < triangles; ++t)
        mesh.indices.insert(mesh.indices.end(), {0, uint16_t(1 + t % 2), uint16_t(2 + t % 2)});
    mesh.materialIds.assign(triangles, 0);
    mesh.ranges = {QodWriterRange{0, 0, triangles, 0, 4}};
    mesh.collisionIndices = mesh.indices;
    return mesh;
}

} // namespace testsupport
