/*
 * Checks what ParseQod makes of mesh files, good and damaged. A test describes meshes with
 * QodWriterMesh, turns them into bytes with WriteQod, may then overwrite a tag or a count in those
 * bytes, and looks at the outcome through Parse. Versions 0x300 and 0x301 use the library layout,
 * where the reader sorts the triangles by material and computes ranges and bounds; from 0x302 on
 * these are read as stored, and from 0x303 on a collision mesh follows the bounds. On a fault the
 * error text names the block, and the meshes read before it stay in the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "mesh/qodreader.h"
#include "platform/common/bytereader.h"
#include "platform/gfx/vertexformat.h"
#include "support/qodwriter.h"

namespace {

namespace fvf = platform::gfx::fvf;
using testsupport::MakeManyTriangleQuadMesh;
using testsupport::MakeQuadMesh;
using testsupport::QodWriterMaterial;
using testsupport::QodWriterMesh;
using testsupport::QodWriterRange;
using testsupport::WriteQod;

// The file is kept beside the result flag because a failed parse can still hold the meshes read
// before the fault.
struct Parsed {
    bool ok = false;
    mesh::QodFile file;
    std::string error;
};

Parsed Parse(const std::vector<uint8_t>& bytes) {
    Parsed p;
    p.ok = mesh::ParseQod(bytes, p.file, p.error);
    return p;
}

// The position of the n-th occurrence of a four-character tag.
size_t FindTag(const std::vector<uint8_t>& bytes, const char* tag, int occurrence = 0) {
    // Searches byte by byte, so no knowledge of block sizes is needed, but data that happens to
    // spell the tag would count too. The occurrence is used up only by a match.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, tag, 4) == 0 && occurrence-- == 0) {
            return i;
        }
    }
    ADD_FAILURE() << "no tag " << tag;
    // A missing tag has already failed the test; position 0 merely lets the caller carry on.
    return 0;
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    // Overwrites four bytes in place, so the rest of the file keeps its layout and only the
    // patched count is at odds with it.
    platform::ByteWriter(bytes).PatchU32(at, value);
}

// Needs a format that starts with a position, and an index below the vertex count. The bytes are
// copied out because a byte array promises no alignment for floats, and the offset is worked out
// in size_t so that index times stride cannot wrap in 32 bits.
math::Vec3 VertexPosition(const mesh::QodMesh& m, uint32_t i) {
    math::Vec3 p;
    std::memcpy(&p, m.vertices.data() + static_cast<size_t>(i) * m.stride, sizeof p);
    return p;
}

TEST(QodReader, ReadsEveryMeshOfAStaticLayoutFile) {
    QodWriterMesh first = MakeQuadMesh("hull", 2);
    first.SetPositions({{0, 0, 2}, {0, 1, 2}, {1, 1, 2}, {1, 0, 2}}, fvf::Xyz | fvf::Normal | fvf::Diffuse | fvf::Tex1);
    // The fields are render mode, preset, scroll period, u shift, v shift and texture names.
    first.materials = {QodWriterMaterial{0x10000005, 7, 2.5f, 0.25f, -0.5f, {"a.dds", "b.dds"}},
                       QodWriterMaterial{0, 3, 0, 1, 1, {}}};
    // The fields are material, first triangle, triangle count, first vertex and vertex count:
    // range 1 is triangle 1 alone, over vertices 0 to 3.
    first.ranges = {QodWriterRange{0, 0, 1, 0, 3}, QodWriterRange{1, 1, 1, 0, 4}};
    QodWriterMesh second = MakeQuadMesh("gun", 5);
    // Leaves out the material block, which the reader must tell apart from a block that is missing
    // by fault.
    second.materialFlag = 0;

    for (const uint32_t version : {0x302u, 0x303u, 0x304u}) {
        SCOPED_TRACE(version);
        const Parsed p = Parse(WriteQod(version, "ship", {first, second}));
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.file.version, version);
        EXPECT_EQ(p.file.baseName, "ship");
        ASSERT_EQ(p.file.meshes.size(), 2u);

        const mesh::QodMesh& m = p.file.meshes[0];
        EXPECT_EQ(m.name, "ship_hull");
        EXPECT_EQ(m.version, version);
        EXPECT_EQ(m.fvf, 0x152u);
        // Position 12, normal 12, colour 4 and one texture coordinate pair 8 make 36 bytes.
        EXPECT_EQ(m.stride, 36u);
        EXPECT_EQ(m.vertexCount, 4u);
        EXPECT_EQ(m.vertices, first.vertices);
        EXPECT_EQ(m.indices, first.indices);
        ASSERT_EQ(m.attributeRanges.size(), 2u);
        EXPECT_EQ(m.attributeRanges[1], (mesh::AttributeRange{1, 1, 1, 0, 4}));
        EXPECT_EQ(m.boundingSphere.centre.x, 0.5f);
        // Compared exactly, since this layout stores the bounds and the reader only passes them
        // on.
        EXPECT_EQ(m.boundingSphere.radius, 0.70710677f);
        EXPECT_EQ(m.boxMin.z, 2.0f);
        EXPECT_EQ(m.boxMax.y, 1.0f);
        ASSERT_TRUE(m.materialBlock);
        ASSERT_EQ(m.materials.size(), 2u);
        EXPECT_EQ(m.materials[0].renderMode, 0x10000005u);
        EXPECT_EQ(m.materials[0].preset, 7u);
        EXPECT_TRUE(m.materials[0].HasScroll());
        EXPECT_EQ(m.materials[0].scrollPeriod, 2.5f);
        EXPECT_EQ(m.materials[0].uShift, 0.25f);
        EXPECT_EQ(m.materials[0].vShift, -0.5f);
        EXPECT_EQ(m.materials[0].texture0, "a.dds");
        EXPECT_EQ(m.materials[0].texture1, "b.dds");
        // A period of 0 means no scrolling, whatever the shifts say; no names means no textures.
        EXPECT_FALSE(m.materials[1].HasScroll());
        EXPECT_EQ(m.materials[1].texture0, "");
        EXPECT_EQ(m.materials[1].textureNameCount, 0u);

        // Only 3.03 and later carry the collision mesh; 3.02 goes from the bounds straight to the materials.
        if (version >= 0x303) {
            ASSERT_EQ(m.collisionVertices.size(), 4u);
            EXPECT_EQ(m.collisionVertices[2].x, 1.0f);
            EXPECT_EQ(m.collisionIndices, first.collisionIndices);
        } else {
            EXPECT_TRUE(m.collisionVertices.empty());
            EXPECT_TRUE(m.collisionIndices.empty());
        }
        // The second mesh reads correctly only if the first was consumed to its exact end,
        // collision mesh included.
        EXPECT_EQ(p.file.meshes[1].name, "ship_gun");
        EXPECT_FALSE(p.file.meshes[1].materialBlock);
        EXPECT_TRUE(p.file.meshes[1].materials.empty());
    }
}

TEST(QodReader, LibraryLayoutSortsTrianglesByMaterialAndComputesBounds) {
    QodWriterMesh written;
    written.name = "rock";
    written.SetPositions({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {4, 4, 4}, {8, 0, 0}});
    // Five triangles with ids 2, 0, 2, 1, 0: sorted, equal ids keep their file order.
    written.indices = {0, 1, 2, /**/ 1, 2, 3, /**/ 2, 3, 4, /**/ 3, 4, 5, /**/ 4, 5, 0};
    // Sorting gives the file's triangles in the order 1, 4 (id 0), 3 (id 1), 0, 2 (id 2).
    written.materialIds = {2, 0, 2, 1, 0};

    const Parsed p = Parse(WriteQod(0x300, "base", {written}));
    ASSERT_TRUE(p.ok) << p.error;
    const mesh::QodMesh& m = p.file.meshes[0];
    EXPECT_EQ(m.indices, (std::vector<uint16_t>{1, 2, 3, 4, 5, 0, 3, 4, 5, 0, 1, 2, 2, 3, 4}));
    ASSERT_EQ(m.attributeRanges.size(), 3u);
    // Triangles 1 and 4 use indices 0 to 5, hence first vertex 0 and count 6. Range 1 holds only
    // 3, 4 and 5, hence 3 and 3. Range 2 spans 0 to 4, hence a count of 5.
    EXPECT_EQ(m.attributeRanges[0], (mesh::AttributeRange{0, 0, 2, 0, 6}));
    EXPECT_EQ(m.attributeRanges[1], (mesh::AttributeRange{1, 2, 1, 3, 3}));
    EXPECT_EQ(m.attributeRanges[2], (mesh::AttributeRange{2, 3, 2, 0, 5}));
    // The sphere sits on the mean of all vertices and reaches the farthest one; the box holds them all.
    EXPECT_FLOAT_EQ(m.boundingSphere.centre.x, 16.0f / 6);
    EXPECT_FLOAT_EQ(m.boundingSphere.centre.y, 8.0f / 6);
    EXPECT_FLOAT_EQ(m.boundingSphere.centre.z, 8.0f / 6);
    float farthest = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        const math::Vec3 v = VertexPosition(m, i);
        const float dx = v.x - m.boundingSphere.centre.x, dy = v.y - m.boundingSphere.centre.y,
                    dz = v.z - m.boundingSphere.centre.z;
        farthest = std::max(farthest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    // The farthest is the vertex at (8, 0, 0): its squared distance is 28.44 + 1.78 + 1.78 = 32,
    // so the radius is about 5.66.
    EXPECT_FLOAT_EQ(m.boundingSphere.radius, farthest);
    EXPECT_EQ(m.boxMin.x, 0.0f);
    EXPECT_EQ(m.boxMax.x, 8.0f);
    EXPECT_EQ(m.boxMax.z, 4.0f);
}

// Materials in runs of many lengths and in no order, each in several runs, over vertices far from the origin in
// each vertex layout. What the file must load to is worked out here from the rules: triangles stably sorted by
// id, one range per id spanning its lowest to highest index, the sphere about the mean of all vertices (summed in
// double, in file order) out to the farthest one, and the box of all vertices.
TEST(QodReader, ScrambledMaterialRunsLoadToStableRangesAndBounds) {
    struct Case {
        uint32_t version;
        uint32_t format;
        uint32_t vertexCount;
        std::vector<uint32_t> ids; // the materials, in the order their runs first come
    };
    // The ids with the top bit set must sort last, as they would not in a signed comparison. The
    // case with one vertex has a sphere of radius 0 and gives each range a vertex count of 1.
    const Case cases[] = {
        {0x300, fvf::Xyz, 103, {9, 0, 4, 250, 3}},
        {0x301, fvf::Xyz | fvf::Normal, 64, {2, 7, 1}},
        {0x300, fvf::Xyz | fvf::Normal | fvf::Diffuse | fvf::Tex1, 5, {6, 0x80000000u, 5, 0xFFFFFFFFu}},
        {0x301, fvf::Xyz | fvf::Normal | fvf::Tex1, 1, {3, 1}},
    };
    const uint32_t runLengths[] = {1, 17, 2, 40, 16, 3, 33, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // A fixed seed for each case, so a failure comes back on the next run.
        std::mt19937 rng(c.vertexCount);
        std::uniform_real_distribution<float> offset(-60, 60);
        QodWriterMesh written;
        written.name = "scrambled";
        written.fvf = c.format;
        written.stride = platform::gfx::FvfVertexSize(c.format);
        written.vertexCount = c.vertexCount;
        std::vector<math::Vec3> positions;
        // A lone vertex has no far partner: the test for i > 0 leaves it among the ordinary
        // positions.
        for (uint32_t i = 0; i < c.vertexCount; ++i) {
            // The last vertex is the farthest, past where whole blocks of vertices end.
            positions.push_back(i + 1 == c.vertexCount && i > 0
                                    ? math::Vec3{1300, 250, -3300}
                                    : math::Vec3{1000 + offset(rng), offset(rng), -3000 + offset(rng)});
            // The writer appends at the end of the bytes, which the resize of the round before has
            // put on a vertex boundary. The resize fills only what it adds, so the position stays.
            // Four bytes of 0x7F read as a float of about 3.4e38, so a reader taking positions
            // from the wrong offset would get wildly wrong bounds.
            platform::ByteWriter out(written.vertices);
            out.F32(positions.back().x);
            out.F32(positions.back().y);
            out.F32(positions.back().z);
            written.vertices.resize(static_cast<size_t>(i + 1) * written.stride, 0x7F); // the rest of the vertex
        }
        std::uniform_int_distribution<uint32_t> vertex(0, c.vertexCount - 1);
        for (size_t run = 0; run < 4 * c.ids.size(); ++run) {
            // The step of 7 shares no factor with the 5, 3, 4 or 2 ids of the cases, so each group
            // of that many runs visits every id once, and the second term shifts the next group by
            // one. With five ids the first group takes entries 0, 2, 4, 1, 3 and the second 1, 3,
            // 0, 2, 4.
            const uint32_t id = c.ids[(run * 7 + run / c.ids.size()) % c.ids.size()];
            for (uint32_t k = 0; k < runLengths[run % std::size(runLengths)]; ++k) {
                written.materialIds.push_back(id);
                for (int corner = 0; corner < 3; ++corner) {
                    written.indices.push_back(static_cast<uint16_t>(vertex(rng)));
                }
            }
        }

        // The expected triangle order, ranges and bounds.
        const size_t triangles = written.materialIds.size();
        std::vector<size_t> order(triangles);
        std::iota(order.begin(), order.end(), 0);
        // The order must be stable: triangles of equal id keep their file order, and the index
        // lists are compared element by element.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return written.materialIds[a] < written.materialIds[b]; });
        std::vector<uint16_t> sorted;
        std::vector<mesh::AttributeRange> ranges;
        for (size_t t = 0; t < triangles; ++t) {
            const uint32_t id = written.materialIds[order[t]];
            if (ranges.empty() || ranges.back().materialId != id) {
                // A new range starts with a first vertex of 0xFFFF, so that the first index lowers
                // it, and with a vertex count of 0, which marks that no index has been seen.
                ranges.push_back(mesh::AttributeRange{id, static_cast<uint32_t>(t), 0, 0xFFFF, 0});
            }
            mesh::AttributeRange& range = ranges.back();
            ++range.triangleCount;
            for (int corner = 0; corner < 3; ++corner) {
                const uint16_t index = written.indices[3 * order[t] + corner];
                sorted.push_back(index);
                // The last vertex has to be worked out before the first is lowered. With first 4
                // and count 3, the last is 6; index 2 then gives first 2 and count 6 - 2 + 1 = 5.
                // Taken after the lowering, the last would come out as 2 + 3 - 1 = 4.
                const uint32_t last = range.vertexCount == 0 ? index : range.firstVertex + range.vertexCount - 1;
                range.firstVertex = std::min<uint32_t>(range.firstVertex, index);
                range.vertexCount = std::max<uint32_t>(last, index) - range.firstVertex + 1;
            }
        }
        // Floating-point sums depend on the order and width of the additions, and the centre is
        // compared exactly below, so both must match the reader's.
        double sum[3] = {0, 0, 0};
        math::Vec3 lo = positions[0], hi = positions[0];
        for (const math::Vec3& p : positions) {
            sum[0] += p.x;
            sum[1] += p.y;
            sum[2] += p.z;
            lo = math::Vec3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = math::Vec3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        const math::Vec3 centre{static_cast<float>(sum[0] / c.vertexCount), static_cast<float>(sum[1] / c.vertexCount),
                                static_cast<float>(sum[2] / c.vertexCount)};
        // Holds the squared distance; the root is taken once, in the comparison with the radius.
        float farthest = 0;
        for (const math::Vec3& p : positions) {
            const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
            farthest = std::max(farthest, dx * dx + dy * dy + dz * dz);
        }

        const Parsed p = Parse(WriteQod(c.version, "f", {written}));
        ASSERT_TRUE(p.ok) << p.error;
        const mesh::QodMesh& m = p.file.meshes[0];
        EXPECT_EQ(m.indices, sorted);
        EXPECT_EQ(m.attributeRanges, ranges);
        // Compares without tolerance, so a change in the reader's arithmetic that shifts even the
        // last bit shows up here.
        const auto expectVec3 = [](const math::Vec3& actual, const math::Vec3& expected) {
            EXPECT_EQ(actual.x, expected.x);
            EXPECT_EQ(actual.y, expected.y);
            EXPECT_EQ(actual.z, expected.z);
        };
        expectVec3(m.boundingSphere.centre, centre);
        EXPECT_EQ(m.boundingSphere.radius, std::sqrt(farthest));
        expectVec3(m.boxMin, lo);
        expectVec3(m.boxMax, hi);

        // One index past the vertices, in the last run, still refuses the file.
        written.indices[written.indices.size() - 2] = static_cast<uint16_t>(c.vertexCount);
        const Parsed bad = Parse(WriteQod(c.version, "f", {written}));
        EXPECT_FALSE(bad.ok);
        EXPECT_EQ(bad.error, mesh::qoderror::kTriangleBlock);
    }
}

TEST(QodReader, LibraryMaterialsHavePresetOnlyFrom301AndNeverScroll) {
    QodWriterMesh written = MakeQuadMesh("m");
    // Gives a preset, a scroll period and three texture names, more than either library version
    // makes use of.
    written.materials = {QodWriterMaterial{5, 9, 3, 1, 1, {"t0.dds", "t1.dds", "t2.dds"}}};
    for (const uint32_t version : {0x300u, 0x301u}) {
        SCOPED_TRACE(version);
        const Parsed p = Parse(WriteQod(version, "f", {written}));
        ASSERT_TRUE(p.ok) << p.error;
        const mesh::QodMaterial& material = p.file.meshes[0].materials.at(0);
        EXPECT_EQ(material.renderMode, 5u);
        // Version 0x300 has no preset, so the written 9 does not come back and the value stays 0.
        EXPECT_EQ(material.preset, version == 0x300 ? 0u : 9u);
        EXPECT_FALSE(material.HasScroll());
        // A third name has no stage to go to; the names after it are still read past.
        EXPECT_EQ(material.texture0, "t0.dds");
        EXPECT_EQ(material.texture1, "t1.dds");
        // The count reports the names in the file, not the two that were kept.
        EXPECT_EQ(material.textureNameCount, 3u);
    }
}

TEST(QodReader, LibraryLayoutSkipsFurtherDetailLevelsBySize) {
    QodWriterMesh written = MakeQuadMesh("lod");
    // Filler of 30 and 7 bytes that is no index data: the reader can get past it only by the
    // stored sizes.
    written.extraLevels = {std::vector<uint8_t>(30, 0xAB), std::vector<uint8_t>(7, 'T')};
    const Parsed p = Parse(WriteQod(0x301, "f", {written, MakeQuadMesh("next")}));
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.file.meshes.size(), 2u);
    EXPECT_EQ(p.file.meshes[0].indices, written.indices);
    // The materials come after the detail levels, so a skip that was off by a byte would already
    // fail here.
    EXPECT_EQ(p.file.meshes[0].materials.at(0).texture0, "quad.dds");
    EXPECT_EQ(p.file.meshes[1].name, "f_next");
}

// A mesh without materials is drawn as range 0, and the material loop draws range i for material i: both must
// find their range or nothing.
TEST(QodReader, RangesAreReachableOnlyWhereTheFileHasThem) {
    QodWriterMesh bare = MakeQuadMesh("bare");
    bare.materialFlag = 0;
    // Both triangles have id 4, so the only range carries material 4 yet is found as Range(0): the
    // argument is a position, not an id.
    bare.materialIds = {4, 4};
    const Parsed legacy = Parse(WriteQod(0x300, "f", {bare}));
    ASSERT_TRUE(legacy.ok) << legacy.error;
    const mesh::QodMesh& m = legacy.file.meshes[0];
    EXPECT_TRUE(m.materials.empty());
    ASSERT_NE(m.Range(0), nullptr);
    EXPECT_EQ(*m.Range(0), (mesh::AttributeRange{4, 0, 2, 0, 4}));
    EXPECT_EQ(m.Range(1), nullptr);

    QodWriterMesh many = MakeQuadMesh("many");
    // Three materials against one range: asking for ranges 1 and 2 must give null and not read
    // past the array.
    many.materials.resize(3);
    const Parsed modern = Parse(WriteQod(0x303, "f", {many}));
    ASSERT_TRUE(modern.ok) << modern.error;
    EXPECT_EQ(modern.file.meshes[0].materials.size(), 3u);
    EXPECT_NE(modern.file.meshes[0].Range(0), nullptr);
    EXPECT_EQ(modern.file.meshes[0].Range(1), nullptr);
    EXPECT_EQ(modern.file.meshes[0].Range(2), nullptr);

    QodWriterMesh none = MakeQuadMesh("none");
    // The triangles are still there, but this layout takes its ranges from the file and does not
    // make one up.
    none.ranges.clear();
    none.materialFlag = 0;
    const Parsed empty = Parse(WriteQod(0x302, "f", {none}));
    ASSERT_TRUE(empty.ok) << empty.error;
    EXPECT_EQ(empty.file.meshes[0].Range(0), nullptr);
}

TEST(QodReader, RepeatedNamesAreAllReturnedForTheManagerToResolve) {
    for (const uint32_t version : {0x300u, 0x303u}) {
        QodWriterMesh later = MakeQuadMesh("same", 1);
        later.materials = {QodWriterMaterial{1, 0, 0, 0, 0, {"later.dds"}}};
        const Parsed p = Parse(WriteQod(version, "f", {MakeQuadMesh("same"), later}));
        ASSERT_TRUE(p.ok) << p.error;
        // Both meshes come back under one name, in file order, since the later one's materials may
        // have to replace the earlier one's.
        ASSERT_EQ(p.file.meshes.size(), 2u);
        EXPECT_EQ(p.file.meshes[0].name, "f_same");
        EXPECT_EQ(p.file.meshes[1].name, "f_same");
        EXPECT_EQ(p.file.meshes[1].materials.at(0).texture0, "later.dds");
    }
}

TEST(QodReader, NamesAreKeptAsWrittenUpTo259Bytes) {
    QodWriterMesh written = MakeQuadMesh(std::string(259, 'n'));
    written.materials[0].textures = {"..\\..\\secret.dds", "Sub/Dir\\tex.DDS"};
    const Parsed p = Parse(WriteQod(0x303, "base", {written}));
    ASSERT_TRUE(p.ok) << p.error;
    // The limit is on the name as written: with the prefix "base_" the result is 264 characters
    // long.
    EXPECT_EQ(p.file.meshes[0].name, "base_" + std::string(259, 'n'));
    // Texture names are only carried; the file manager refuses the first one when it is opened.
    EXPECT_EQ(p.file.meshes[0].materials[0].texture0, "..\\..\\secret.dds");
    EXPECT_EQ(p.file.meshes[0].materials[0].texture1, "Sub/Dir\\tex.DDS");

    const Parsed tooLong = Parse(WriteQod(0x303, "base", {MakeQuadMesh(std::string(260, 'n'))}));
    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(tooLong.error, mesh::qoderror::kMeshBlockV302);
    const Parsed longBase = Parse(WriteQod(0x303, std::string(260, 'b'), {MakeQuadMesh("m")}));
    // The base name has the same limit, and exceeding it is reported with the text of the mesh
    // block.
    EXPECT_EQ(longBase.error, mesh::qoderror::kMeshBlockV302);
}

// One tag to overwrite, with its occurrence counted from 0 over the whole file.
struct TagCase {
    uint32_t version;
    const char* tag;
    int occurrence;
    const char* expected;
    size_t kept; // the mesh blocks read whole before the fault
};

TEST(QodReader, AMissingTagStopsTheFileWithThatBlocksTextKeepingTheBlocksBeforeIt) {
    namespace e = mesh::qoderror;
    // The same tag can stand for different texts: VERT, MESH and LOD have one for the library
    // layout and another from 3.02 on, while TRIS and MTRL share theirs.
    const TagCase cases[] = {
        {0x303, "QOD ", 0, e::kHeaderId, 0},
        {0x300, "MESH", 0, e::kMeshBlock, 0},
        {0x301, "VERT", 0, e::kVertexBlock, 0},
        {0x300, "LOD ", 0, e::kLodBlock, 0},
        {0x301, "TRIS", 0, e::kTriangleBlock, 0},
        {0x301, "TRIS", 1, e::kTriangleBlock, 0}, // a further detail level of the first block
        {0x300, "MTRL", 0, e::kMaterialBlock, 0},
        {0x302, "MESH", 0, e::kMeshBlockV302, 0},
        {0x303, "VERT", 0, e::kVertexBlockV302, 0},
        {0x304, "LOD ", 0, e::kLodBlockV302, 0},
        {0x302, "TRIS", 0, e::kTriangleBlock, 0},
        {0x303, "ATTR", 0, e::kAttributeBlock, 0},
        {0x303, "BNDV", 0, e::kBoundBlock, 0},
        {0x303, "MTRL", 0, e::kMaterialBlock, 0},
        // Faults in the second block: the first stays.
        {0x303, "MESH", 1, e::kMeshBlockV302, 1},
        {0x302, "ATTR", 1, e::kAttributeBlock, 1},
        {0x303, "MTRL", 1, e::kMaterialBlock, 1},
        {0x300, "VERT", 1, e::kVertexBlock, 1},
        {0x301, "TRIS", 2, e::kTriangleBlock, 1},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.version));
        QodWriterMesh written = MakeQuadMesh("m");
        // The further level gives the first library block two TRIS tags, so occurrence 2 belongs
        // to the second mesh.
        written.extraLevels = {std::vector<uint8_t>(12, 0)};
        std::vector<uint8_t> bytes = WriteQod(c.version, "f", {written, MakeQuadMesh("n")});
        // The untouched bytes must parse, so that the failure below can only come from the
        // overwritten tag.
        ASSERT_TRUE(Parse(bytes).ok);
        std::memcpy(bytes.data() + FindTag(bytes, c.tag, c.occurrence), "XXXX", 4);
        const Parsed p = Parse(bytes);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.error, c.expected);
        ASSERT_EQ(p.file.meshes.size(), c.kept);
        if (c.kept > 0) {
            EXPECT_EQ(p.file.meshes[0].name, "f_m");
            // The kept mesh is whole and not a partly filled one.
            EXPECT_EQ(p.file.meshes[0].TriangleCount(), 2u);
        }
    }
}

TEST(QodReader, HeaderValuesAreChecked) {
    // 0x2FF is one below the lowest version that is read.
    const Parsed old = Parse(WriteQod(0x2FF, "f", {MakeQuadMesh("m")}));
    EXPECT_EQ(old.error, mesh::qoderror::kVersion);
    // The last argument sets the mesh count in the header independently of the meshes actually
    // written.
    const Parsed none = Parse(WriteQod(0x303, "f", {}, 0));
    EXPECT_EQ(none.error, mesh::qoderror::kNoMeshes);
    // A count beyond the blocks present fails at the first block that is not there, after the blocks that are.
    const Parsed missing = Parse(WriteQod(0x303, "f", {MakeQuadMesh("m")}, 0xFFFFFFFE));
    EXPECT_EQ(missing.error, mesh::qoderror::kMeshBlockV302);
    EXPECT_EQ(missing.file.meshes.size(), 1u);
    EXPECT_EQ(Parse({}).error, mesh::qoderror::kHeaderId);
    // The tag is right and the version is 0, so the check fails on the second value and not the
    // first.
    EXPECT_EQ(Parse({'Q', 'O', 'D', ' ', 0, 0, 0, 0}).error, mesh::qoderror::kVersion);
    // Ending right after the mesh count: the header was right, the first mesh block is missing.
    for (const auto& [version, expected] :
         {std::pair{0x301u, mesh::qoderror::kMeshBlock}, std::pair{0x303u, mesh::qoderror::kMeshBlockV302}}) {
        std::vector<uint8_t> cut = WriteQod(version, "f", {MakeQuadMesh("m")});
        // Keeps the header only; which of the two mesh block texts follows depends on the version
        // just read.
        cut.resize(16);
        EXPECT_EQ(Parse(cut).error, expected) << version;
    }
}

TEST(QodReader, EveryTruncationIsRefused) {
    QodWriterMesh written = MakeQuadMesh("m");
    // A scrolling material with a short and an empty name, so that cuts also fall inside scroll
    // values and between names.
    written.materials.push_back(QodWriterMaterial{1, 2, 3, 4, 5, {"x", ""}});
    for (const uint32_t version : {0x300u, 0x301u, 0x302u, 0x303u}) {
        const std::vector<uint8_t> whole = WriteQod(version, "f", {written, written});
        ASSERT_TRUE(Parse(whole).ok);
        // The first block ends where a file of that block alone ends.
        const size_t firstEnd = WriteQod(version, "f", {written}).size();
        // Runs from the empty file to one byte short of the whole, so the cut falls at every
        // position in the header and in both blocks.
        for (size_t size = 0; size < whole.size(); ++size) {
            const Parsed p = Parse(std::vector<uint8_t>(whole.begin(), whole.begin() + size));
            ASSERT_FALSE(p.ok) << "version " << version << " size " << size;
            ASSERT_FALSE(p.error.empty());
            // From the length where the first block is complete, its mesh must be kept although
            // the file as a whole is refused.
            ASSERT_EQ(p.file.meshes.size(), size >= firstEnd ? 1u : 0u) << "version " << version << " size " << size;
        }
    }
}

// Counts, indices and ranges that do not fit the bytes or the arrays they describe.
TEST(QodReader, ContentThatDoesNotFitIsRefused) {
    namespace e = mesh::qoderror;
    // The edits are lambdas without captures, which convert to plain function pointers; each
    // changes the default quad in one respect.
    struct Case {
        const char* what;
        uint32_t version;
        void (*edit)(QodWriterMesh&);
        const char* expected;
    };
    const Case cases[] = {
        {"index beyond the vertices", 0x303, [](QodWriterMesh& m) { m.indices[4] = 4; }, e::kTriangleBlock},
        {"legacy index beyond the vertices", 0x300, [](QodWriterMesh& m) { m.indices[0] = 100; }, e::kTriangleBlock},
        {"more triangles than bytes", 0x303, [](QodWriterMesh& m) { m.triangleCount = 1000; }, e::kTriangleBlock},
        {"legacy ids missing", 0x300,
         [](QodWriterMesh& m) {
             // One id too few for the two triangles. Without the material block nothing follows
             // that could be taken for the missing id.
             m.materialIds.pop_back();
             m.materialFlag = 0;
         },
         e::kTriangleBlock},
        {"vertices beyond the bytes", 0x303, [](QodWriterMesh& m) { m.vertexCount = 0x10000000; }, e::kVertexBlockV302},
        {"vertex count times stride overflows", 0x301,
         [](QodWriterMesh& m) {
             // In 32 bits this product wraps round to 1, which would seem to fit the data, so the
             // size has to be checked in a wider type.
             m.vertexCount = 0xFFFFFFFF;
             m.stride = 0xFFFFFFFF;
         },
         e::kVertexBlock},
        {"stride not the format's size", 0x303, [](QodWriterMesh& m) { m.stride = 28; }, e::kVertexBlockV302},
        {"legacy stride not the format's size", 0x300, [](QodWriterMesh& m) { m.stride = 20; }, e::kVertexBlock},
        {"format without a vertex shader", 0x302, [](QodWriterMesh& m) { m.fvf = 0x142; }, e::kVertexBlockV302},
        {"range past the triangles", 0x303, [](QodWriterMesh& m) { m.ranges[0].triangleCount = 3; },
         e::kAttributeBlock},
        {"range start past the triangles", 0x303,
         [](QodWriterMesh& m) {
             // In 32 bits 0xFFFFFFFF + 2 wraps to 1, within the quad's two triangles, so comparing
             // the plain sum with the triangle count would let the range through.
             m.ranges[0].firstTriangle = 0xFFFFFFFF;
             m.ranges[0].triangleCount = 2;
         },
         e::kAttributeBlock},
        {"range past the vertices", 0x302, [](QodWriterMesh& m) { m.ranges[0].firstVertex = 1; }, e::kAttributeBlock},
        {"range count beyond the bytes", 0x303,
         [](QodWriterMesh& m) {
             // The range count is overwritten after writing, and leaving out the materials keeps
             // bytes after the bounds from adding to what could be read as ranges.
             m.ranges.resize(1);
             m.materialFlag = 0;
         },
         e::kAttributeBlock}, // count patched below
        {"collision index beyond its vertices", 0x303, [](QodWriterMesh& m) { m.collisionIndices[2] = 4; },
         e::kBoundBlock},
        {"collision triangles without vertices", 0x303, [](QodWriterMesh& m) { m.collisionVertices.clear(); },
         e::kBoundBlock},
        {"texture name without its end", 0x303, [](QodWriterMesh& m) { m.materials[0].textures = {}; },
         e::kMaterialBlock}, // name count patched below
        {"legacy format without a position", 0x301,
         [](QodWriterMesh& m) {
             // Only a normal. The empty vertex data agrees with the stride of 0, so the fault
             // shows when the mesh is created and not while the block is read.
             m.fvf = 0x10;
             m.stride = 0;
             m.vertices.clear();
         },
         e::kCreateMesh},
        {"legacy format with a position on screen", 0x301, [](QodWriterMesh& m) { m.fvf = 0x154; }, e::kCreateMesh},
        {"legacy mesh without triangles", 0x300,
         [](QodWriterMesh& m) {
             // The library layout refuses a mesh without triangles, while the static layout keeps
             // one.
             m.indices.clear();
             m.materialIds.clear();
         },
         e::kCreateMesh},
        {"legacy mesh without detail levels", 0x300, [](QodWriterMesh& m) { m.levelCount = 0; }, e::kLodBlock},
        {"legacy detail level beyond the bytes", 0x301,
         [](QodWriterMesh& m) {
             // Adds a further level, which brings the second TRIS tag whose size is overwritten
             // below.
             m.extraLevels = {{}};
             m.materialFlag = 0;
         },
         e::kTriangleBlock}, // size patched below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QodWriterMesh written = MakeQuadMesh("m");
        c.edit(written);
        std::vector<uint8_t> bytes = WriteQod(c.version, "f", {written});
        const std::string what = c.what;
        // The writer derives these counts and sizes from the arrays, so values that do not match
        // can only be put in afterwards.
        if (what == "range count beyond the bytes") {
            PutU32(bytes, FindTag(bytes, "ATTR") + 8, 0x0FFFFFFF);
        } else if (what == "texture name without its end") {
            // The material count stands at 8, so the first material starts at 12; its render mode,
            // preset, period and two shifts take 20 bytes, which puts the name count at 32.
            PutU32(bytes, FindTag(bytes, "MTRL") + 32, 1000); // the first material's name count
        } else if (what == "legacy detail level beyond the bytes") {
            PutU32(bytes, FindTag(bytes, "TRIS", 1) + 4, 1000);
        }
        const Parsed p = Parse(bytes);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.error, c.expected);
        // The faulty block is the only one, and nothing of it may be left in the result.
        EXPECT_TRUE(p.file.meshes.empty());
    }
}

TEST(QodReader, TriangleCountsAreThirtyTwoBitAndOnlyCountsBeyondTheDataFail) {
    // 70000 triangles over the quad's four vertices: indices stay 16-bit, counts do not.
    const uint32_t triangles = 70000;
    const QodWriterMesh big = MakeManyTriangleQuadMesh("big", triangles);
    for (const uint32_t version : {0x300u, 0x301u, 0x302u, 0x303u}) {
        const Parsed p = Parse(WriteQod(version, "f", {big}));
        ASSERT_TRUE(p.ok) << version << ": " << p.error;
        EXPECT_EQ(p.file.meshes[0].TriangleCount(), triangles) << version;
        if (version == 0x303u) {
            // The collision mesh has the same 70000 triangles, so its count goes past 16 bits as
            // well: 210000 indices.
            EXPECT_EQ(p.file.meshes[0].collisionIndices.size(), 3u * triangles);
        }
    }
    // A count that the file does not hold names the block it stands in.
    std::vector<uint8_t> bytes = WriteQod(0x303, "f", {MakeQuadMesh("m")});
    // At three 16-bit indices each, this many triangles would need about 1.6 GB, far more than the
    // file holds.
    PutU32(bytes, FindTag(bytes, "TRIS") + 12, 0x10000000);
    EXPECT_EQ(Parse(bytes).error, mesh::qoderror::kTriangleBlock);
    bytes = WriteQod(0x303, "f", {MakeQuadMesh("m")});
    // Past the tag and the four bytes after it come the ten floats of sphere and box, 40 bytes,
    // and then two counts, of which the second is overwritten.
    PutU32(bytes, FindTag(bytes, "BNDV") + 8 + 40 + 4, 0x10000000);
    EXPECT_EQ(Parse(bytes).error, mesh::qoderror::kBoundBlock);
}

TEST(QodReader, MaterialCountsAreBoundedByTheBytesLeft) {
    for (const uint32_t version : {0x300u, 0x301u, 0x302u}) {
        std::vector<uint8_t> bytes = WriteQod(version, "f", {MakeQuadMesh("m")});
        // The largest count there is: it has to be refused for lack of bytes before room is made
        // for that many materials.
        PutU32(bytes, FindTag(bytes, "MTRL") + 8, 0xFFFFFFFF);
        const Parsed p = Parse(bytes);
        EXPECT_EQ(p.error, mesh::qoderror::kMaterialBlock);
    }
}

TEST(QodReader, EmptyStaticMeshesAreKept) {
    // No vertices, triangles or ranges: the static layout takes this as a valid mesh, where the
    // library layout answers a mesh without triangles with an error.
    QodWriterMesh empty;
    empty.name = "nothing";
    const Parsed p = Parse(WriteQod(0x303, "f", {empty}));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.file.meshes[0].vertexCount, 0u);
    EXPECT_EQ(p.file.meshes[0].TriangleCount(), 0u);
}

} // namespace
