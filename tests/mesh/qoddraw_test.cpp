// Drawing one mesh record on the null device: the two paths, the sweeps, the preset remapping, silhouettes,
// collision meshes and the reflection clip.
#include <gtest/gtest.h>

#include "meshfixture.h"
#include "render/shaderconstants.h"
#include "support/qodwriter.h"

namespace {

using namespace platform::gfx;
using testsupport::MakeQuadMesh;
using testsupport::QodWriterMaterial;
using testsupport::QodWriterMesh;
using testsupport::QodWriterRange;
using testsupport::WriteQod;

// The render mode decides how a range is drawn. In these tests 0x0 is opaque, 0x5 is translucent,
// 0x1 is additive, and the bit 0x10000000 turns on the alpha test. A material with only that bit
// still belongs to the opaque sweep.
QodWriterMaterial Mat(uint32_t renderMode, uint32_t preset = 0) {
    QodWriterMaterial m;
    m.renderMode = renderMode;
    m.preset = preset;
    return m;
}

// Each test makes records with ThreeRanges, draws them, and reads back what the null device
// recorded. Draws add up until ClearDraws, and render states keep the value of the last draw, so a
// test that counts draws clears them before the next case.
class QodDraw : public meshtest::MeshSceneTest {
protected:
    // Three ranges of two triangles each over 12 vertices, with the materials given.
    mesh::CQOD* ThreeRanges(const std::vector<QodWriterMaterial>& materials, uint32_t version = 0x303) {
        // Range r owns vertices 4r to 4r+3 and indices 6r to 6r+5, so a draw's start index tells
        // which range it came from: 0, 6 or 12. Ranges whose material id is past the end of the
        // given list are not drawn, which is how a single material gives a single draw.
        QodWriterMesh m;
        m.name = "m";
        std::vector<math::Vec3> positions;
        // The vertices lie on a line and the triangles have no area. That is enough here, as the
        // tests look at recorded calls and states, not at pixels.
        for (int i = 0; i < 12; ++i)
            positions.push_back({static_cast<float>(i), 0, 0});
        m.SetPositions(positions, 0x112);
        for (uint16_t r = 0; r < 3; ++r) {
            const uint16_t b = static_cast<uint16_t>(4 * r);
            m.indices.insert(m.indices.end(),
                             {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)});
            m.materialIds.insert(m.materialIds.end(), {r, r});
            m.ranges.push_back(QodWriterRange{r, 2u * r, 2, 4u * r, 4});
        }
        m.bounds = {5, 0, 0, 6, 0, 0, 0, 11, 0, 0};
        // The sizes differ from the full mesh on purpose of telling them apart: 10 vertices and 24
        // / 3 = 8 triangles, against 4 and 2 for a range. The modulo keeps every index below 10.
        m.collisionVertices = std::vector<math::Vec3>(10);
        m.collisionIndices = std::vector<uint16_t>(24, 0);
        for (int i = 0; i < 24; ++i)
            m.collisionIndices[i] = static_cast<uint16_t>(i % 10);
        m.materialFlag = materials.empty() ? 0 : 1;
        m.materials = materials;
        // The counter gives each load its own file name, so a test can load several records
        // without a name clash. The new record is then taken from the end of the manager's list.
        EXPECT_TRUE(Load(WriteQod(version, "d" + std::to_string(counter++), {m}))) << manager->GetErrorText();
        return manager->Meshes().back().get();
    }

    std::vector<uint32_t> DrawnStarts() const {
        std::vector<uint32_t> starts;
        for (const DrawRecord& d : gfx->Draws())
            starts.push_back(d.call.startIndex);
        return starts;
    }

    int counter = 0;
};

TEST_F(QodDraw, TheFixedPathDrawsOpaqueAndTranslucentMaterialsInTheirOwnSweeps) {
    mesh::CQOD* record = ThreeRanges({Mat(0x0), Mat(0x5), Mat(0x10000000)});
    // The flags are, in order, the opaque sweep, the translucent sweep and the shader path. Range
    // 1 with mode 0x5 is left out here and is the only one drawn by the second call.
    record->Draw(*device, true, false, false);
    EXPECT_EQ(DrawnStarts(), (std::vector<uint32_t>{0, 12}));
    for (const DrawRecord& d : gfx->Draws()) {
        EXPECT_EQ(d.vertexShader, record->fixedShader);
        EXPECT_EQ(d.call.minIndex % 4, 0u);
        EXPECT_EQ(d.call.numVertices, 4u);
        EXPECT_EQ(d.call.primitiveCount, 2u);
    }
    gfx->ClearDraws();
    record->Draw(*device, false, true, false);
    EXPECT_EQ(DrawnStarts(), (std::vector<uint32_t>{6}));
    EXPECT_EQ(gfx->GetRenderState(RenderState::SrcBlend), static_cast<uint32_t>(Blend::SrcAlpha));
}

TEST_F(QodDraw, TheShaderPathBlendsOpaqueMaterialsForTheFadeAndRemapsTheirPresets) {
    // The environment-mapped preset becomes its shader variant: stage 1 reads the program's second coordinates.
    mesh::CQOD* record = ThreeRanges({Mat(0x0, 4)});
    // Mode 0x0 is opaque, so it is drawn in the first sweep, yet on this path it must leave alpha
    // blending on.
    record->Draw(*device, true, false, true);
    ASSERT_EQ(gfx->Draws().size(), 1u);
    EXPECT_EQ(gfx->Draws()[0].vertexShader, record->vertexShader);
    EXPECT_EQ(gfx->GetRenderState(RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::SrcBlend), static_cast<uint32_t>(Blend::SrcAlpha));
    EXPECT_EQ(gfx->GetStageState(1, StageState::ColorOp), static_cast<uint32_t>(TextureOp::ModulateInvAlphaAddColor));
    EXPECT_EQ(gfx->GetStageState(1, StageState::TexCoordIndex), 1u);

    // An alpha-tested material takes the plain preset (texture alpha times vertex alpha)...
    mesh::CQOD* cutout = ThreeRanges({Mat(0x10000000, 7)});
    cutout->Draw(*device, true, false, true);
    EXPECT_EQ(gfx->GetStageState(0, StageState::AlphaOp), static_cast<uint32_t>(TextureOp::Modulate));
    EXPECT_EQ(gfx->GetRenderState(RenderState::AlphaTestEnable), 1u);

    // ...the others preset 12 (the vertex alpha alone), and the material's scroll offset goes to c16.
    mesh::CQOD* scrolled = ThreeRanges({Mat(0x0, 9)});
    // The slot is attached after loading, since the written material carries no animation. The
    // draw looks it up through the material's animSlot.
    scrolled->materials[0].animSlot = device->Textures().AddTextureAnimSlot();
    render::TextureAnimSlot* slot = device->Textures().GetTextureAnimSlot(scrolled->materials[0].animSlot);
    ASSERT_NE(slot, nullptr);
    slot->period = 2.0f;
    slot->uShift = 0.5f;
    slot->vShift = 0.25f;
    // Half of the period has passed, 1 / 2 = 0.5, so the offsets are 0.5 * 0.5 = 0.25 and 0.25 *
    // 0.5 = 0.125.
    slot->time = 1.0f;
    scrolled->Draw(*device, true, false, true);
    EXPECT_EQ(gfx->GetStageState(0, StageState::AlphaOp), static_cast<uint32_t>(TextureOp::SelectArg2));
    float c16[4];
    gfx->GetVertexShaderConstant(render::vsconst::TextureScroll, c16, 1);
    EXPECT_FLOAT_EQ(c16[0], 0.25f);
    EXPECT_FLOAT_EQ(c16[1], 0.125f);
}

TEST_F(QodDraw, ALibraryMeshFadesAtTheFarPlaneOnTheShaderPathAsTheOthersDo) {
    for (const uint32_t version : {0x300u, 0x301u}) {
        SCOPED_TRACE(version);
        mesh::CQOD* record = ThreeRanges({Mat(0x0)}, version);
        ASSERT_TRUE(record->libraryMesh);
        gfx->ClearDraws();
        record->Draw(*device, true, true, true);
        ASSERT_EQ(gfx->Draws().size(), 1u);
        EXPECT_EQ(gfx->Draws()[0].vertexShader, record->vertexShader);
        EXPECT_NE(record->vertexShader, 0u);
        EXPECT_EQ(gfx->GetRenderState(RenderState::AlphaBlendEnable), 1u) << "the fade shows through the alpha";
        // Its own format on the fixed path.
        gfx->ClearDraws();
        // On the fixed path the vertex format code itself is set as the vertex shader, hence 0x112
        // below.
        record->Draw(*device, true, true, false);
        ASSERT_EQ(gfx->Draws().size(), 1u);
        EXPECT_EQ(gfx->Draws()[0].vertexShader, 0x112u);
    }
    // A format without a program is still drawn there, on the fixed path, instead of vanishing.
    QodWriterMesh plain = MakeQuadMesh("plain");
    plain.fvf = 0x102; // position and one set of coordinates, no normal
    // Three floats of position and two of coordinates: 12 + 8 = 20 bytes for each of the four
    // vertices.
    plain.stride = 20;
    plain.vertices.assign(4 * 20, 0);
    plain.materialFlag = 0;
    ASSERT_TRUE(Load(WriteQod(0x301, "odd", {plain}))) << manager->GetErrorText();
    mesh::CQOD* odd = manager->GetMesh("odd_plain");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->vertexShader, 0u);
    gfx->ClearDraws();
    odd->Draw(*device, true, true, true);
    ASSERT_EQ(gfx->Draws().size(), 1u);
    EXPECT_EQ(gfx->Draws()[0].vertexShader, 0x102u);
}

TEST_F(QodDraw, ARecordWithoutMaterialsDrawsRangeZeroInEveryCall) {
    mesh::CQOD* record = ThreeRanges({});
    // The draws are not cleared between the calls, so the three starts add up. The last call asks
    // for neither sweep and still draws range 0.
    record->Draw(*device, true, false, false);
    record->Draw(*device, false, true, false);
    record->Draw(*device, false, false, true);
    EXPECT_EQ(DrawnStarts(), (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(QodDraw, SilhouettesUseTheCollisionMeshAtLowQualityAndSkipAdditiveMaterials) {
    mesh::CQOD* record = ThreeRanges({Mat(0x0), Mat(0x1), Mat(0x10000005)});
    record->DrawShadow(*device, 0xFF404040u, false);
    ASSERT_EQ(gfx->Draws().size(), 1u);
    const DrawCall& collision = gfx->Draws()[0].call;
    EXPECT_TRUE(collision.fromMemory);
    EXPECT_EQ(collision.numVertices, 10u);
    EXPECT_EQ(collision.primitiveCount, 8u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::TextureFactor), 0xFF404040u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::CullMode), static_cast<uint32_t>(CullMode::CounterClockwise));

    gfx->ClearDraws();
    // With the quality flag set, the silhouette comes from the full mesh, range by range. Range 1
    // is additive and is skipped, which leaves starts 0 and 12.
    record->DrawShadow(*device, 0xFF404040u, true);
    EXPECT_EQ(DrawnStarts(), (std::vector<uint32_t>{0, 12}));
    EXPECT_EQ(gfx->GetRenderState(RenderState::AlphaTestEnable), 1u); // the cut-out material came last

    // Version 3.02 has no collision mesh: the full mesh stands in.
    mesh::CQOD* old = ThreeRanges({Mat(0x0)}, 0x302);
    gfx->ClearDraws();
    old->DrawShadow(*device, 0xFF404040u, false);
    ASSERT_EQ(gfx->Draws().size(), 1u);
    EXPECT_FALSE(gfx->Draws()[0].call.fromMemory);
}

TEST_F(QodDraw, TheReflectionClipEnablesThePlaneOfThePath) {
    mesh::CQOD* record = ThreeRanges({Mat(0x0)});
    // ClipPlaneEnable is a bit mask with bit n for plane n: the shader path uses plane 1 (value
    // 2), the fixed path plane 0 (value 1). BindBuffers sets it, so no draw is needed.
    device->States().SetReflectionClip(true);
    record->BindBuffers(*device, true);
    EXPECT_EQ(gfx->GetRenderState(RenderState::ClipPlaneEnable), 2u);
    record->BindBuffers(*device, false);
    EXPECT_EQ(gfx->GetRenderState(RenderState::ClipPlaneEnable), 1u);
    device->States().SetReflectionClip(false);
}

} // namespace
