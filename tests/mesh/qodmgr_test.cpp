// The mesh manager: loading files into records, names, repeated names, failures, the built-in shapes, the
// shaders and the script commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "files/filemgr.h"
#include "mesh/meshshaders.h"
#include "mesh/qodreader.h"
#include "meshfixture.h"
#include "support/imagewriter.h"
#include "support/qodwriter.h"
#include "support/tempdir.h"

namespace {

using testsupport::MakeQuadMesh;
using testsupport::QodWriterMaterial;
using testsupport::QodWriterMesh;
using testsupport::WriteQod;

// Adds nothing to the shared fixture but the suite's name; the manager, the devices and the Load
// and Ok helpers used below are inherited.
class QodManager : public meshtest::MeshTest {};

// Overwrites the n-th occurrence of a four-character tag, so that the block holding it no longer reads.
void SpoilTag(std::vector<uint8_t>& bytes, const char* tag, int occurrence) {
    // The search goes byte by byte and counts occurrences from 0. The decrement stands behind the
    // comparison, so only a match uses one up. Adding 4 to the position, not subtracting it from
    // the size, keeps inputs shorter than a tag from wrapping round.
    for (size_t at = 0; at + 4 <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, tag, 4) == 0 && occurrence-- == 0) {
            std::memcpy(bytes.data() + at, "XXXX", 4);
            return;
        }
    ADD_FAILURE() << "no tag " << tag;
}

TEST_F(QodManager, RegistersEveryMeshUnderTheBaseNameAndKeepsItsBuffersAndBounds) {
    QodWriterMesh hull = MakeQuadMesh("hull", 2);
    // Format 0x112 is position, normal and one texture coordinate pair: 12 + 12 + 8 = 32 bytes a
    // vertex, which the buffer size and stride below rely on.
    hull.SetPositions({{0, 0, 2}, {0, 1, 2}, {1, 1, 2}, {1, 0, 2}}, 0x112);
    QodWriterMesh fin = MakeQuadMesh("fin", 5);
    ASSERT_TRUE(Load(WriteQod(0x303, "ship", {hull, fin}))) << manager->GetErrorText();

    mesh::CQOD* a = manager->GetMesh("ship_hull");
    mesh::CQOD* b = manager->GetMesh("ship_fin");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The base name is part of the key, so the mesh's own name alone finds nothing.
    EXPECT_EQ(manager->GetMesh("hull"), nullptr);
    EXPECT_EQ(manager->GetMesh("SHIP_HULL"), nullptr); // names are exact
    EXPECT_FALSE(a->libraryMesh);
    ASSERT_TRUE(a->vertexBuffer && a->indexBuffer);
    EXPECT_EQ(a->vertexBuffer->size, 4u * 32u);
    EXPECT_EQ(a->indexBuffer->count, 6u);
    EXPECT_EQ(a->stride, 32u);
    EXPECT_EQ(a->GetVertexCount(), 4u);
    // The shaders of the format: the textured pair.
    const int textured = mesh::MeshShaderIndex(0x112);
    EXPECT_EQ(a->fixedShader, manager->FixedShader(textured));
    EXPECT_EQ(a->vertexShader, manager->ProgrammableShader(textured));
    // Both handles are checked against 0 as well, because the two comparisons above would also
    // hold if neither shader had been made.
    EXPECT_NE(a->fixedShader, 0u);
    EXPECT_NE(a->vertexShader, 0u);
    // The fin keeps the writer's default format, so a different handle shows that the shader is
    // chosen for each mesh and not for the file.
    EXPECT_NE(a->vertexShader, b->vertexShader);
    // Version 3.03: the tree over the collision mesh refers to the record's own arrays.
    ASSERT_NE(a->collisionTree, nullptr);
    EXPECT_EQ(a->collisionTree->Positions(), a->collisionVertices.data());
    EXPECT_EQ(a->collisionTree->TriangleCount(), 2u);
    // Half the diagonal of the unit quad, sqrt(0.5): the stored sphere already holds the collision
    // mesh and does not grow.
    EXPECT_NEAR(a->boundingSphere.radius, 0.70710677f, 1e-5f);
}

TEST_F(QodManager, MeshesOfMoreThan65535TrianglesLoadWithTheirCollisionTrees) {
    // Past what 16 bits can count: a count cut to 16 bits would come out as 70000 - 65536 = 4464.
    const uint32_t triangles = 70000;
    const QodWriterMesh big = testsupport::MakeManyTriangleQuadMesh("big", triangles);
    // The three versions take different ways to a tree: the library layout and 3.02 use the render
    // triangles, 3.03 its collision mesh.
    for (const uint32_t version : {0x301u, 0x302u, 0x303u}) {
        SCOPED_TRACE(version);
        // The version goes in as decimal, so 0x301 gives "v769_big". A base name of its own keeps
        // each round from finding the record of an earlier one.
        const std::string base = "v" + std::to_string(version);
        ASSERT_TRUE(Load(WriteQod(version, base, {big}))) << manager->GetErrorText();
        mesh::CQOD* record = manager->GetMesh(base + "_big");
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(record->indexBuffer);
        EXPECT_EQ(record->indexBuffer->count, 3u * triangles);
        ASSERT_NE(record->collisionTree, nullptr);
        EXPECT_EQ(record->collisionTree->TriangleCount(), triangles);
        // Drops the draws of earlier rounds, so that the single draw expected below is this
        // record's.
        gfx->ClearDraws();
        ASSERT_TRUE(device->BeginScene(0.0f));
        record->Draw(*device, true, true, false);
        device->EndScene();
        ASSERT_EQ(gfx->Draws().size(), 1u);
        // The whole mesh is one range and goes out in one call, so the count must come through to
        // the device uncut.
        EXPECT_EQ(gfx->Draws()[0].call.primitiveCount, triangles);
    }
}

// A damaged block stops the file there: the meshes of the blocks before it stay registered, whatever the
// version, and the reader's text of the damage is the manager's.
TEST_F(QodManager, ADamagedBlockKeepsTheMeshesReadBeforeIt) {
    namespace e = mesh::qoderror;
    struct Case {
        uint32_t version;
        const char* tag; // replaced in its second occurrence: the second block's
        const char* expected;
    };
    const Case cases[] = {
        {0x300, "MTRL", e::kMaterialBlock}, {0x301, "VERT", e::kVertexBlock}, {0x302, "ATTR", e::kAttributeBlock},
        {0x303, "MESH", e::kMeshBlockV302}, {0x303, "BNDV", e::kBoundBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.version));
        // The case's index is part of the name because 0x303 comes twice: its cases become
        // "v771_3" and "v771_4". With one name for both, the second would look up the first one's
        // record.
        const std::string base = "v" + std::to_string(c.version) + "_" + std::to_string(&c - cases);
        std::vector<uint8_t> bytes =
            WriteQod(c.version, base, {MakeQuadMesh("a"), MakeQuadMesh("b"), MakeQuadMesh("c")});
        // Occurrences count from 0, so 1 spoils the block of mesh "b" and leaves that of "a"
        // whole.
        SpoilTag(bytes, c.tag, 1);
        const size_t before = manager->GetMeshCount();
        EXPECT_FALSE(Load(bytes));
        EXPECT_EQ(manager->GetErrorText(), c.expected);
        // Exactly one more: "a" was read before the fault, and "c" is not reached although its own
        // block is intact.
        EXPECT_EQ(manager->GetMeshCount(), before + 1);
        mesh::CQOD* a = manager->GetMesh(base + "_a");
        ASSERT_NE(a, nullptr);
        // The kept record is complete with its buffers, even though Load reported failure.
        EXPECT_TRUE(a->indexBuffer);
        EXPECT_EQ(manager->GetMesh(base + "_b"), nullptr);
        EXPECT_EQ(manager->GetMesh(base + "_c"), nullptr);
    }

    std::vector<uint8_t> bytes = WriteQod(0x303, "ship", {MakeQuadMesh("a")});
    // Damage in the header comes before any mesh block, so here nothing at all is registered.
    bytes[0] = 'X';
    const size_t before = manager->GetMeshCount();
    EXPECT_FALSE(Load(bytes));
    EXPECT_EQ(manager->GetErrorText(), mesh::qoderror::kHeaderId);
    EXPECT_EQ(manager->GetMeshCount(), before);
}

TEST_F(QodManager, MoreMaterialsThanRangesDrawOnlyTheRanges) {
    QodWriterMesh quad = MakeQuadMesh("quad");
    // The fields are render mode, preset, scroll period, u shift, v shift and texture names. The
    // quad has a single range, so the second and third materials have nothing to draw.
    quad.materials = {QodWriterMaterial{}, QodWriterMaterial{}, QodWriterMaterial{0x5, 0, 0, 0, 0, {}}};
    ASSERT_TRUE(Load(WriteQod(0x303, "m", {quad}))) << manager->GetErrorText();
    mesh::CQOD* record = manager->GetMesh("m_quad");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->materials.size(), 3u);
    ASSERT_TRUE(device->BeginScene(0));
    record->Draw(*device, true, true, false);
    device->EndScene();
    ASSERT_EQ(gfx->Draws().size(), 1u);
    // Both triangles of the quad lie in range 0 and are drawn once, with the first material.
    EXPECT_EQ(gfx->Draws()[0].call.primitiveCount, 2u);
}

TEST_F(QodManager, ScrollingMaterialsGetAnAnimationSlotFromTheDevice) {
    QodWriterMesh quad = MakeQuadMesh("quad");
    // The first material scrolls with a period of 4. The second has shifts of 1 but a period of 0,
    // which means no scrolling.
    quad.materials = {QodWriterMaterial{0, 2, 4.0f, 0.5f, -0.25f, {}}, QodWriterMaterial{0, 1, 0, 1, 1, {}}};
    // Repeats the only range so that each of the two materials has one.
    quad.ranges.push_back(quad.ranges[0]);
    ASSERT_TRUE(Load(WriteQod(0x302, "m", {quad}))) << manager->GetErrorText();
    mesh::CQOD* record = manager->GetMesh("m_quad");
    ASSERT_NE(record, nullptr);
    const mesh::MeshMaterial& scrolled = record->materials[0];
    // The slot number must be valid before it is used for the lookup; -1 marks a material without
    // one, as the second shows.
    ASSERT_GE(scrolled.animSlot, 0);
    const render::TextureAnimSlot* slot = device->Textures().GetTextureAnimSlot(scrolled.animSlot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->period, 4.0f);
    EXPECT_EQ(slot->uShift, 0.5f);
    EXPECT_EQ(slot->vShift, -0.25f);
    EXPECT_EQ(scrolled.preset, 2);
    EXPECT_EQ(record->materials[1].animSlot, -1);
    // 3.02 has no collision mesh: the tree is built from the render triangles, with its own copies.
    ASSERT_NE(record->collisionTree, nullptr);
    EXPECT_TRUE(record->collisionTree->OwnsCopies());
    EXPECT_TRUE(record->collisionVertices.empty());
}

TEST_F(QodManager, ALibraryMeshOfARepeatedNameKeepsItsRecordAndTakesTheLaterMaterials) {
    QodWriterMesh first = MakeQuadMesh("quad");
    first.materials = {QodWriterMaterial{0x0, 1, 0, 0, 0, {}}};
    QodWriterMesh second = MakeQuadMesh("quad");
    second.materials = {QodWriterMaterial{0x5, 3, 0, 0, 0, {}}};
    ASSERT_TRUE(Load(WriteQod(0x301, "lib", {first})));
    mesh::CQOD* record = manager->GetMesh("lib_quad");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->libraryMesh);
    ASSERT_TRUE(Load(WriteQod(0x301, "lib", {second})));
    EXPECT_EQ(manager->GetMeshCount(), 1u);
    // The same address, not just an equal name: pointers handed out before the second load still
    // lead to the mesh and see its new materials.
    EXPECT_EQ(manager->GetMesh("lib_quad"), record);
    EXPECT_EQ(record->materials[0].renderMode, 0x5u);
    EXPECT_EQ(record->materials[0].preset, 3);

    // From 3.02 on a repeated name makes a second record; lookups find the first.
    ASSERT_TRUE(Load(WriteQod(0x303, "s", {MakeQuadMesh("q")})));
    ASSERT_TRUE(Load(WriteQod(0x303, "s", {MakeQuadMesh("q", 4)})));
    EXPECT_EQ(manager->GetMeshCount(), 3u);
    // Records stand in the order they were registered: index 0 is "lib_quad", 1 and 2 are the two
    // named "s_q", and the lookup stops at the earlier.
    EXPECT_EQ(manager->GetMesh("s_q"), manager->Meshes()[1].get());
}

TEST_F(QodManager, TheShapesAreMadeOnceWithTheirBounds) {
    mesh::CQOD* sphere = manager->GetSphere();
    ASSERT_NE(sphere, nullptr);
    // The second call returns the record made by the first and does not build another.
    EXPECT_EQ(manager->GetSphere(), sphere);
    EXPECT_EQ(sphere->name, "q_sphere");
    EXPECT_TRUE(sphere->libraryMesh);
    EXPECT_EQ(sphere->boundingSphere.radius, 1.0f);
    EXPECT_EQ(sphere->collisionTree, nullptr);
    mesh::CQOD* cylinder = manager->GetCylinder();
    ASSERT_NE(cylinder, nullptr);
    EXPECT_EQ(manager->GetMesh("q_cylinder"), cylinder);
    // The sphere has to reach the cylinder's rims, so its radius is above 1: sqrt(1 + 0.25) is
    // about 1.118.
    EXPECT_NEAR(cylinder->boundingSphere.radius, std::sqrt(1.25f), 1e-5f);
}

TEST_F(QodManager, LoadsAFileOnceThroughTheFileManagerWithThePath) {
    testsupport::TempDir dir;
    // The file manager exists only once the script has created it, so this comes before the lookup
    // and the working directory.
    Ok("create cfilemgr sys/filemgr");
    files::CFileManager* files = files::GetFileManager();
    ASSERT_NE(files, nullptr);
    files->SetWorkingDirectory(dir.Path());
    dir.Write("meshes/rock.qod", WriteQod(0x303, "rock", {MakeQuadMesh("body")}));

    // No path is set yet, so the name is not looked for under meshes/.
    EXPECT_EQ(Ok("/sys/qodmgr.loadqod rock.qod"), "0");
    EXPECT_EQ(manager->GetErrorText(), "CQODManager: rock.qod loading failed !");
    Ok("/sys/qodmgr.setpath meshes/");
    // The same name now succeeds, so the failed attempt was not remembered as loaded.
    EXPECT_EQ(Ok("/sys/qodmgr.loadqod rock.qod"), "1");
    EXPECT_NE(manager->GetMesh("rock_body"), nullptr);
    // A file that is there but does not read as a mesh file names the file, not the reader's fault.
    dir.Write("meshes/bad.qod", std::string("QOD broken"));
    EXPECT_EQ(Ok("/sys/qodmgr.loadqod bad.qod"), "0");
    EXPECT_EQ(manager->GetErrorText(), "CQODManager: bad.qod loading failed !");
    // A file whose second block is damaged: the first block's mesh is there, the command fails, the block's own
    // text is in the log, and the file is not taken as loaded.
    std::vector<uint8_t> spoilt = WriteQod(0x303, "half", {MakeQuadMesh("first"), MakeQuadMesh("second")});
    SpoilTag(spoilt, "BNDV", 1);
    dir.Write("meshes/half.qod", spoilt);
    std::vector<std::string> errors;
    // The sink writes into the local vector by reference, so it has to be removed before that
    // vector goes out of scope. Other log levels are left out to make the count of lines
    // meaningful.
    const int sink = core::AddLogSink([&](core::LogLevel level, std::string_view line) {
        if (level == core::LogLevel::Error)
            errors.emplace_back(line);
    });
    EXPECT_EQ(Ok("/sys/qodmgr.loadqod half.qod"), "0");
    core::RemoveLogSink(sink);
    EXPECT_EQ(manager->GetErrorText(), "CQODManager: half.qod loading failed !");
    EXPECT_NE(manager->GetMesh("half_first"), nullptr);
    EXPECT_EQ(manager->GetMesh("half_second"), nullptr);
    // The block's own text comes first in the log, while GetErrorText gives only the general
    // message naming the file.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find(mesh::qoderror::kBoundBlock), std::string::npos) << errors[0];
    // Puts an intact file in place under the same name; it can load only if the failed one was not
    // marked as done.
    dir.Write("meshes/half.qod", WriteQod(0x303, "half", {MakeQuadMesh("first"), MakeQuadMesh("second")}));
    EXPECT_EQ(Ok("/sys/qodmgr.loadqod half.qod"), "1");
    EXPECT_NE(manager->GetMesh("half_second"), nullptr);
    // Loaded once a run: the file is not read again, even when it has gone.
    const size_t count = manager->GetMeshCount();
    // Content that could not be read as a mesh file: the success that follows proves the file was
    // not opened for reading again.
    dir.Write("meshes/rock.qod", std::string("broken"));
    EXPECT_EQ(Ok("/sys/qodmgr.loadqod rock.qod"), "1");
    EXPECT_EQ(manager->GetMeshCount(), count);
    // Names from outside stay inside the game's folders.
    EXPECT_EQ(Ok("/sys/qodmgr.loadqod ../../etc/passwd"), "0");
}

TEST_F(QodManager, MaterialTexturesLoadThroughTheDevicesTexturePathInsideTheGamesFolders) {
    testsupport::TempDir dir;
    Ok("create cfilemgr sys/filemgr");
    files::GetFileManager()->SetWorkingDirectory(dir.Path());
    dir.Write("tex/rock.tga", testsupport::WriteImage("tga", 2, 2, 0xFF808080u));
    dir.Write("tex/moss.tga", testsupport::WriteImage("tga", 2, 2, 0xFF00FF00u));
    device->Textures().SetTexturePath("tex/");
    QodWriterMesh quad = MakeQuadMesh("quad");
    // Three materials for three outcomes: both names load, only the second does, and neither does
    // because both point outside the game's folders. The names carry no extension, yet "rock"
    // finds tex/rock.tga.
    quad.materials = {QodWriterMaterial{0, 0, 0, 0, 0, {"rock", "moss"}},
                      QodWriterMaterial{0, 0, 0, 0, 0, {"missing", "moss"}},
                      QodWriterMaterial{0, 0, 0, 0, 0, {"../../outside", "/etc/hosts"}}};
    ASSERT_TRUE(Load(WriteQod(0x303, "m", {quad}))) << manager->GetErrorText();
    const mesh::CQOD* record = manager->GetMesh("m_quad");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->materials[0].texture0, device->Textures().GetTextureIndex("rock"));
    // Index 0 means no texture, so without this check the comparison above would also pass if both
    // sides had failed to load.
    EXPECT_GT(record->materials[0].texture0, 0);
    EXPECT_EQ(record->materials[0].texture1, device->Textures().GetTextureIndex("moss"));
    // A name that does not load leaves its stage empty and keeps the other.
    EXPECT_EQ(record->materials[1].texture0, 0);
    // One name gives one index, shared by the materials that use it.
    EXPECT_EQ(record->materials[1].texture1, record->materials[0].texture1);
    EXPECT_EQ(record->materials[2].texture0, 0);
    EXPECT_EQ(record->materials[2].texture1, 0);
}

TEST_F(QodManager, InitRefusesADeviceThatIsNotReady) {
    // The fixture's own manager was set up while the device was ready, so a second one is needed
    // to try Init on a device that has been shut down.
    device->Exit();
    mesh::CQODManager second;
    EXPECT_FALSE(second.Init(device));
    EXPECT_EQ(second.GetErrorText(), "CQODManager::Init() failed (renderdevice not initialized)!");
}

} // namespace
