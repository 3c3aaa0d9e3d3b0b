// The effects as scene objects on the null graphics device: the trail's sampling, drift, fades, rail and ribbon
// against hand-computed vertices, the wave trail on a test water surface and its depth and stencil states, the bolt's
// subdivision, the corona's and glow's visibility and brightness, the glow cone's sprites and the object emitter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/classes.h"
#include "core/random.h"
#include "effects/bolt.h"
#include "effects/corona.h"
#include "effects/glow.h"
#include "effects/objemitter.h"
#include "effects/polystrip.h"
#include "effects/services.h"
#include "mesh/classes.h"
#include "render/classes.h"
#include "render/drawpasses.h"
#include "render/rendermode.h"
#include "support/scenefixture.h"
#include "world/interfaces.h"
#include "world/services.h"

namespace {

namespace gfx = platform::gfx;
using world::StripVertex;

struct Expected {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

std::vector<StripVertex> Vertices(const gfx::DrawRecord& draw) {
    std::vector<StripVertex> out(draw.vertexBytes.size() / sizeof(StripVertex));
    std::memcpy(out.data(), draw.vertexBytes.data(), out.size() * sizeof(StripVertex));
    return out;
}

void ExpectVertices(const std::vector<StripVertex>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4f);
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4f);
        EXPECT_NEAR(got[i].z, want[i].z, 1e-4f);
        EXPECT_EQ(got[i].colour, want[i].colour) << std::hex << got[i].colour;
        EXPECT_NEAR(got[i].u, want[i].u, 1e-6f);
        EXPECT_EQ(got[i].v, want[i].v);
    }
}

// A water whose waves rise by a tenth of x and a hundredth of z.
class TestWater : public world::IWaterSurface {
public:
    float GetHeightAt(float, float) const override { return 0; }
    float GetSurfaceHeightAt(float, float) const override { return 0; }
    float WaveHeight(const math::Vec3& p) const override { return p.x * 0.1f + p.z * 0.01f; }
    void AddWaveHeight(math::Vec3& p) const override { p.y += 0.4f * WaveHeight(p); }

private:
    core::ServiceAttachment<world::IWaterSurface> attached_{world::waterSurfaceSlot, this};
};

class Effects : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        app::InstallAppClasses();
        render::InstallRenderClasses();
        mesh::InstallMeshClasses();
    }
    void SetUp() override {
        SceneTest::SetUp();
        device = StartNullDevice();
        Ok("create cscene /gfx/scene");
    }

    // A five-sample trail at the origin, 25 units a sample, from 20 wide opaque white to nothing, that then moves
    // 60 units along z in one frame: samples at z 25, 50 and the head at 60, the two oldest still at 0.
    world::CPolyStrip* MovedTrail(const std::string& cls) {
        auto* t = Make<world::CPolyStrip>(cls, "/gfx/scene/trail");
        Ok("/gfx/scene/trail.setsamplenum 5; /gfx/scene/trail.setstatictexflag 1");
        Ok("/gfx/scene/trail.setstartcolor -1; /gfx/scene/trail.setendcolor 0");
        t->SetPosition({0, 0, 60});
        t->Update(0.02f);
        return t;
    }

    // The ribbon of that trail seen from (10, 0, 30).
    static std::vector<Expected> MovedTrailRibbon() {
        return {
            {0, -10, 60, 0xFEFEFEFEu, 0, 1},
            {0, 10, 60, 0xFEFEFEFEu, 0, 0},
            {0, -7.5f, 50, 0xBFBFBFBFu, 0.25f, 1},
            {0, 7.5f, 50, 0xBFBFBFBFu, 0.25f, 0},
            {0, -5, 25, 0x7F7F7F7Fu, 0.5f, 1},
            {0, 5, 25, 0x7F7F7F7Fu, 0.5f, 0},
            // The two oldest samples coincide: no direction, so the side falls back to x.
            {-2.5f, 0, 0, 0x3F3F3F3Fu, 0.75f, 1},
            {2.5f, 0, 0, 0x3F3F3F3Fu, 0.75f, 0},
            {0, 0, 0, 0, 1, 1},
            {0, 0, 0, 0, 1, 0},
        };
    }

    // What the passes set before the effects draw: strips of the strip vertex format.
    void StripState() {
        device->Shaders().SetVertexShader(world::StripFvf);
        device->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);
        gfx->ClearDraws();
    }

    render::CRenderDevice* device = nullptr;
};

TEST_F(Effects, ATrailLaysSamplesOneLengthApartAndDrawsItsRibbon) {
    world::CPolyStrip* t = MovedTrail("cpolystrip");
    EXPECT_EQ(t->head, 2);
    EXPECT_FLOAT_EQ(t->samples[0].z, 25);
    EXPECT_FLOAT_EQ(t->samples[1].z, 50);
    EXPECT_FLOAT_EQ(t->samples[2].z, 60);
    StripState();
    t->DrawStrip({10, 0, 30});
    ASSERT_EQ(gfx->Draws().size(), 1u);
    const gfx::DrawRecord& draw = gfx->Draws()[0];
    EXPECT_EQ(draw.call.type, gfx::PrimitiveType::TriangleStrip);
    EXPECT_EQ(draw.call.primitiveCount, 8u);
    ExpectVertices(Vertices(draw), MovedTrailRibbon());
    EXPECT_FLOAT_EQ(t->lastSide.y, 1.0f);
    // The depth bias is back at 0 afterwards.
    EXPECT_EQ(gfx->GetRenderState(gfx::RenderState::ZBias), 0u);
}

TEST_F(Effects, TheTrailPassListsAndDrawsActiveTrailsInRange) {
    MovedTrail("cpolystrip");
    Ok("create cviewer /gfx/scene/viewer_000");
    frame.Run(0);
    ASSERT_EQ(frame.context.polyStrips.size(), 1u);
    gfx->ClearDraws();
    render::DrawPolyStrips(*device, frame.context);
    EXPECT_EQ(gfx->Draws().size(), 1u);
    Ok("/gfx/scene/trail.activate 0");
    frame.Run(0);
    EXPECT_TRUE(frame.context.polyStrips.empty());
}

TEST_F(Effects, AWaveTrailRaisesItsVerticesOntoTheWaves) {
    TestWater water;
    world::CPolyStrip* t = MovedTrail("cwavepolystrip");
    StripState();
    t->DrawStrip({10, 0, 30});
    ASSERT_EQ(gfx->Draws().size(), 1u);
    std::vector<Expected> want = MovedTrailRibbon();
    for (Expected& e : want)
        e.y += 0.4f * (e.x * 0.1f + e.z * 0.01f);
    ExpectVertices(Vertices(gfx->Draws()[0]), want);
    // Without water it draws the ribbon flat.
    world::waterSurfaceSlot.Detach(&water);
    StripState();
    t->DrawStrip({10, 0, 30});
    ExpectVertices(Vertices(gfx->Draws()[0]), MovedTrailRibbon());
    world::waterSurfaceSlot.Attach(&water);
}

TEST_F(Effects, AfterAWaveTrailTheNextDrawsFindTheDepthStatesTheModeCacheBelieves) {
    ASSERT_TRUE(device->DepthHasStencil());
    TestWater water;
    world::CPolyStrip* t = MovedTrail("cwavepolystrip");
    t->DrawStrip({10, 0, 30});
    EXPECT_EQ(gfx->GetRenderState(gfx::RenderState::StencilEnable), 0u);
    EXPECT_EQ(gfx->GetRenderState(gfx::RenderState::ZFunc), static_cast<uint32_t>(gfx::Cmp::LessEqual));
    EXPECT_EQ(gfx->GetRenderState(gfx::RenderState::ZWriteEnable), 1u);
    // A second trail asks for the trail's mode again: its depth writes must go off.
    t->DrawStrip({10, 0, 30});
    device->States().SetRenderMode(0xC0000000u | render::BlendColorAddSmooth, 0, -1);
    EXPECT_EQ(gfx->GetRenderState(gfx::RenderState::ZWriteEnable), 0u);
    // A mesh after it draws with the ordinary depth test and writes.
    device->States().SetRenderMode(0, 0, -1);
    EXPECT_EQ(gfx->GetRenderState(gfx::RenderState::ZEnable), 1u);
    EXPECT_EQ(gfx->GetRenderState(gfx::RenderState::ZFunc), static_cast<uint32_t>(gfx::Cmp::LessEqual));
    EXPECT_EQ(gfx->GetRenderState(gfx::RenderState::ZWriteEnable), 1u);
    EXPECT_EQ(gfx->GetRenderState(gfx::RenderState::StencilEnable), 0u);
}

TEST_F(Effects, SampleCountsAreClampedAndAJumpLaysAStraightTail) {
    auto* t = Make<world::CPolyStrip>("cpolystrip", "/gfx/scene/trail");
    EXPECT_EQ(t->sampleCount, 0);
    t->Update(0.1f); // nothing to sample yet
    for (auto [asked, got] : {std::pair{3, 5}, {5000, 1024}, {-1, 1024}, {10, 10}}) {
        Ok("/gfx/scene/trail.setsamplenum " + std::to_string(asked));
        EXPECT_EQ(t->sampleCount, got) << asked;
        EXPECT_EQ(t->head, 0);
    }
    t->SetPosition({0, 0, 1000}); // further than 9 x 25
    t->Update(0.02f);
    for (uint32_t a = 1; a < 10; ++a)
        EXPECT_FLOAT_EQ(t->SampleBehind(a).z, 1000.0f - 25.0f * static_cast<float>(a)) << a;
    EXPECT_FLOAT_EQ(t->SampleBehind(0).z, 1000.0f);
    // A zero sample length neither hangs nor leaves the ring.
    Ok("/gfx/scene/trail.setsamplelength 0");
    t->SetPosition({0, 0, 1003});
    t->Update(0.02f);
    EXPECT_FLOAT_EQ(t->SampleBehind(0).z, 1003.0f);
}

TEST_F(Effects, OldSamplesDriftByTheirAge) {
    auto* t = Make<world::CPolyStrip>("cpolystrip", "/gfx/scene/trail");
    Ok("/gfx/scene/trail.setsamplenum 10; /gfx/scene/trail.setforce 0 -10 0");
    t->Update(0.1f);
    EXPECT_NEAR(t->SampleBehind(9).y, -9.0f, 1e-5f); // the oldest
    EXPECT_NEAR(t->SampleBehind(1).y, -1.0f, 1e-5f); // the newest stored
    EXPECT_FLOAT_EQ(t->SampleBehind(0).y, 0.0f);     // the head stays at the object
}

TEST_F(Effects, AFadeOutDarkensTheColoursThenDeactivatesTheTrail) {
    auto* t = Make<world::CPolyStrip>("cpolystrip", "/gfx/scene/trail");
    Ok("/gfx/scene/trail.setsamplenum 5");
    Ok("/gfx/scene/trail.setstartcolor -1; /gfx/scene/trail.setmiddlecolor -1; /gfx/scene/trail.setendcolor -1");
    Ok("/gfx/scene/trail.fadeout 2000");
    for (int i = 0; i < 10; ++i)
        t->Update(0.1f);
    for (uint32_t c : t->currentColors)
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(static_cast<int>((c >> shift) & 0xFF), 127, 2) << std::hex << c;
    for (int i = 0; i < 10; ++i)
        t->Update(0.1f);
    EXPECT_FALSE(t->IsActive());
    for (uint32_t c : t->currentColors)
        EXPECT_EQ(c, 0u);
    // A fade-in brings it back, from black toward the set colours.
    Ok("/gfx/scene/trail.fadein 1000");
    EXPECT_TRUE(t->IsActive());
    EXPECT_EQ(t->currentColors[0], 0u);
    for (int i = 0; i < 5; ++i)
        t->Update(0.1f);
    EXPECT_NEAR(static_cast<int>(t->currentColors[0] & 0xFF), 127, 2);
    for (int i = 0; i < 6; ++i)
        t->Update(0.1f);
    EXPECT_EQ(t->currentColors[0], 0xFFFFFFFFu);
}

TEST_F(Effects, ARailIsLaidFromTheEndPointAndWindsOutward) {
    auto* t = Make<world::CPolyStrip>("cpolystrip", "/gfx/scene/rail");
    // No ring yet: nothing is laid and nothing is read or written.
    t->LayRail({0, 0, -100});
    EXPECT_EQ(t->railSampleCount, 0);
    Ok("/gfx/scene/rail.setsamplenum 40; /gfx/scene/rail.setsamplelength 1; /gfx/scene/rail.setmode rail");
    t->LayRail({0, 0, -35});
    ASSERT_EQ(t->railSampleCount, 35);
    EXPECT_FLOAT_EQ(t->samples[0].z, -35);
    EXPECT_FLOAT_EQ(t->samples[34].z, 0);
    EXPECT_FLOAT_EQ(t->samples[33].z, -1);
    EXPECT_FLOAT_EQ(t->railAxis.z, 1);
    const math::Vec3 head = t->samples[34], quarter = t->samples[4], end = t->samples[0];
    t->UpdateRail(0.02f);
    // u = axis x up = (-1, 0, 0) at angle 0; w = axis x u = (0, -1, 0) at 90 degrees.
    EXPECT_NEAR(t->samples[34].x - head.x, -0.6f, 1e-5f);
    EXPECT_NEAR(t->samples[4].y - quarter.y, -0.6f, 1e-5f);
    EXPECT_NEAR(t->samples[4].x - quarter.x, 0.0f, 1e-5f);
    EXPECT_EQ(t->samples[0].z, end.z);
    EXPECT_EQ(t->samples[0].x, end.x);
    // A rail shorter than two samples is not drawn.
    t->LayRail({0, 0, -0.5f});
    EXPECT_EQ(t->railSampleCount, 0);
    gfx->ClearDraws();
    t->DrawStrip({10, 0, 0});
    EXPECT_TRUE(gfx->Draws().empty());
}

TEST_F(Effects, BlendAndModeWordsOutsideTheirListsFail) {
    auto* t = Make<world::CPolyStrip>("cpolystrip", "/gfx/scene/trail");
    Ok("/gfx/scene/trail.setblendtype alphablend");
    EXPECT_EQ(t->blendType, 5);
    EXPECT_EQ(Err("/gfx/scene/trail.setblendtype glow"), "TCLScript: trail.setblendtype - command execution error.");
    EXPECT_EQ(t->blendType, 5);
    EXPECT_EQ(Err("/gfx/scene/trail.setmode spiral"), "TCLScript: trail.setmode - command execution error.");
    Ok("/gfx/scene/trail.setmiddlesize -5");
    EXPECT_EQ(t->middleSize, 0.0f);
}

TEST_F(Effects, TrailsShareOneScratchBlockWhileAnyExists) {
    EXPECT_EQ(world::stripScratchSlot.Get(), nullptr);
    Make<world::CPolyStrip>("cpolystrip", "/gfx/scene/a");
    world::StripScratch* block = world::stripScratchSlot.Get();
    ASSERT_NE(block, nullptr);
    Make<world::CPolyStrip>("cwavepolystrip", "/gfx/scene/b");
    EXPECT_EQ(world::stripScratchSlot.Get(), block);
    Ok("delete /gfx/scene/a");
    EXPECT_EQ(world::stripScratchSlot.Get(), block);
    Ok("delete /gfx/scene/b");
    EXPECT_EQ(world::stripScratchSlot.Get(), nullptr);
}

// ---- bolts -------------------------------------------------------------------------------------------------------

class Bolts : public Effects {
protected:
    world::CBolt* Bolt(int splits, int strands) {
        auto* b = Make<world::CBolt>("cbolt", "/gfx/scene/bolt");
        Ok("/gfx/scene/bolt.setendpos 0 0 100; /gfx/scene/bolt.setsplits " + std::to_string(splits));
        for (int i = 0; i < strands; ++i)
            Ok("/gfx/scene/bolt.addcomp " + std::to_string(0xFF8080FF + i) + " 10 2");
        return b;
    }
    // The first frame only gathers time; the next one past 35 ms rebuilds.
    static void Rebuild(world::CBolt* b) {
        b->Update(0.04f);
        b->Update(0.02f);
    }
};

TEST_F(Bolts, ASeededBoltHasItsPointCountAndStaysWithinItsBounds) {
    world::CBolt* b = Bolt(4, 2);
    core::SeedRand(5);
    Rebuild(b);
    ASSERT_EQ(b->points.size(), 36u);
    // Five levels each move a point at most one variation step sideways; the arch adds up to 10 a level.
    for (const math::Vec3& p : b->points) {
        EXPECT_LE(std::fabs(p.x), 5.0f);
        EXPECT_GE(p.z, -5.0f);
        EXPECT_LE(p.z, 105.0f);
        EXPECT_GE(p.y, -5.0f);
        EXPECT_LE(p.y, 55.0f);
    }
    EXPECT_EQ(b->points[0].z, 0.0f);
    EXPECT_EQ(b->points[17].z, 100.0f);
    const std::vector<math::Vec3> first = b->points;
    core::SeedRand(5);
    Rebuild(b);
    ASSERT_EQ(b->points.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(b->points[i].y, first[i].y) << i;
    // Each strand is one strip: 2 x 18 - 2 triangles.
    gfx->ClearDraws();
    b->DrawWithView(math::Mat4{});
    ASSERT_EQ(gfx->Draws().size(), 2u);
    EXPECT_EQ(gfx->Draws()[0].call.primitiveCount, 34u);
}

TEST_F(Bolts, SplitsAreBoundedAndAStraightBoltArchesAtItsMiddle) {
    // A negative depth: each strand is its start and end, straight however the variation and the arch are set.
    world::CBolt* b = Bolt(-3, 1);
    Rebuild(b);
    ASSERT_EQ(b->points.size(), 2u);
    EXPECT_EQ(b->points[0].y, 0.0f);
    EXPECT_EQ(b->points[1].z, 100.0f);
    gfx->ClearDraws();
    b->DrawWithView(math::Mat4{});
    ASSERT_EQ(gfx->Draws().size(), 1u);
    EXPECT_EQ(gfx->Draws()[0].call.primitiveCount, 2u);
    Ok("/gfx/scene/bolt.setsplits 0; /gfx/scene/bolt.setvariation 0 0 0");
    Rebuild(b);
    ASSERT_EQ(b->points.size(), 3u);
    EXPECT_NEAR(b->points[1].y, 10.0f, 1e-4f); // the arch of 10 at half the length
    EXPECT_NEAR(b->points[1].z, 50.0f, 1e-4f);
    Ok("/gfx/scene/bolt.setsplits 20");
    EXPECT_EQ(b->splits, world::CBolt::MaxSplits);
    Rebuild(b);
    ASSERT_EQ(b->points.size(), 1026u);
    // Longer than the shared buffer: drawn in two pieces that share a pair, nothing beyond the buffer.
    gfx->ClearDraws();
    b->DrawWithView(math::Mat4{});
    ASSERT_EQ(gfx->Draws().size(), 2u);
    EXPECT_EQ(gfx->Draws()[0].call.primitiveCount, 2046u);
    EXPECT_EQ(gfx->Draws()[1].call.primitiveCount, 4u);
}

TEST_F(Bolts, ALinkedBoltForgetsADeletedLink) {
    world::CBolt* b = Bolt(0, 1);
    Ok("create cobj /gfx/scene/a; create cobj /gfx/scene/b; /gfx/scene/b.setpos 0 50 0");
    Ok("/gfx/scene/bolt.setobj /gfx/scene/a /gfx/scene/b");
    EXPECT_NE(b->linkEnd, 0u);
    Rebuild(b);
    EXPECT_EQ(b->points.back().y, 50.0f);
    Ok("delete /gfx/scene/b");
    Rebuild(b);
    EXPECT_EQ(b->linkStart, 0u);
    EXPECT_EQ(b->points.back().z, 100.0f);
    // A controller template is no scene object: both links clear.
    Ok("create cobj /gfx/scene/c; /gfx/scene/bolt.setobj /gfx/scene/a /sys");
    EXPECT_EQ(b->linkStart, 0u);
}

// ---- coronas, glows, glow cones ------------------------------------------------------------------------------------

TEST_F(Effects, ACoronaIsListedWhenActiveShownAndInView) {
    Ok("create cviewer /gfx/scene/viewer_000");
    auto* c = Make<world::CCorona>("ccorona", "/gfx/scene/corona");
    c->SetPosition({0, 0, 200}); // straight ahead of the camera
    frame.Run(0);
    EXPECT_EQ(frame.context.coronas.size(), 1u);
    c->SetPosition({0, 0, -200}); // behind it
    frame.Run(0);
    EXPECT_TRUE(frame.context.coronas.empty());
    Ok("/gfx/scene/corona.setculling 0");
    frame.Run(0);
    EXPECT_EQ(frame.context.coronas.size(), 1u);
    Ok("/gfx/scene/corona.setvis 0");
    frame.Run(0);
    EXPECT_TRUE(frame.context.coronas.empty());
}

TEST_F(Effects, ACoronaFadesWithTheAngleOfItsConeAndTheDistance) {
    auto* c = Make<world::CCorona>("ccorona", "/gfx/scene/corona");
    Ok("/gfx/scene/corona.sethotspot 90; /gfx/scene/corona.setfalloff 120; /gfx/scene/corona.setcolor -1");
    const float pi = 3.14159265f;
    const math::Vec3 lookUp{0, 1, 0};
    auto seenAt = [&](float degrees, uint32_t& argb) {
        const float a = degrees * pi / 180.0f;
        // Below the corona (it shines down), `degrees` off the axis, looking up at it.
        return c->ShownColour({100 * std::sin(a), -100 * std::cos(a), 0}, lookUp, argb);
    };
    uint32_t argb = 0;
    ASSERT_TRUE(seenAt(0, argb));
    EXPECT_EQ(argb, 0xFFFFFFFFu);
    ASSERT_TRUE(seenAt(50, argb));
    const float b = (std::cos(50 * pi / 180) - 0.5f) / (std::cos(pi / 4) - 0.5f);
    EXPECT_EQ(argb & 0xFF, world::ChannelByte(b));
    EXPECT_NEAR(static_cast<float>(argb & 0xFF), 0.69f * 255, 2);
    EXPECT_FALSE(seenAt(70, argb));
    // Behind the camera, or at its very position, nothing is drawn.
    EXPECT_FALSE(c->ShownColour({0, -100, 0}, math::Vec3{0, -1, 0}, argb));
    EXPECT_FALSE(c->ShownColour({0, 0, 0}, lookUp, argb));
    // 1 / d^2: a tenth of the way at distance 10 gives 0.01.
    Ok("/gfx/scene/corona.setattenuation 0 0 1");
    ASSERT_TRUE(c->ShownColour({0, -10, 0}, lookUp, argb));
    EXPECT_EQ(argb & 0xFF, world::ChannelByte(0.01f));
    ASSERT_TRUE(c->ShownColour({0, -0.5f, 0}, lookUp, argb));
    EXPECT_EQ(argb, 0xFFFFFFFFu);
}

TEST_F(Effects, TheCoronaPassResetsVisibilityAndDrawsAScreenQuad) {
    Ok("create cviewer /gfx/scene/viewer_000");
    auto* c = Make<world::CCorona>("ccorona", "/gfx/scene/corona");
    c->SetPosition({0, 0, 200});
    c->visibilityFactor = 0.25f;
    frame.Run(0);
    auto* camera = testsupport::WorldFrame::Camera();
    device->Transforms().SetViewTransform(camera->view, true);
    device->Transforms().SetProjectionTransform(camera->projection);
    gfx->ClearDraws();
    render::DrawCoronas(*device, frame.context);
    EXPECT_EQ(c->visibilityFactor, 1.0f);
    ASSERT_EQ(gfx->Draws().size(), 1u);
    const std::vector<StripVertex> quad = Vertices(gfx->Draws()[0]);
    ASSERT_EQ(quad.size(), 4u);
    // Straight ahead: centred on the screen, 15 hundredths of its half extents.
    EXPECT_NEAR(quad[0].x, -0.15f, 1e-4f);
    EXPECT_NEAR(quad[3].y, 0.15f, 1e-4f);
    EXPECT_EQ(quad[0].colour, 0xFFFFFFFFu);
}

TEST_F(Effects, AGlowSpinsItsSquareAndKeepsItsBlendTypeOnABadWord) {
    auto* g = Make<world::CGlow>("cglow", "/gfx/scene/glow");
    Ok("/gfx/scene/glow.setsize 30 10; /gfx/scene/glow.setspin 90");
    g->SetPosition({0, 0, 100});
    StripState();
    g->DrawGlow({0, 0, 0}, math::Mat4{});
    ASSERT_EQ(gfx->Draws().size(), 1u);
    const std::vector<StripVertex> quad = Vertices(gfx->Draws()[0]);
    // (-30, -10) turned by 90 degrees is (10, -30): the square stands 10 wide and 30 high.
    EXPECT_NEAR(quad[0].x, 10.0f, 1e-4f);
    EXPECT_NEAR(quad[0].y, -30.0f, 1e-4f);
    EXPECT_NEAR(quad[0].z, 100.0f, 1e-4f);
    Ok("/gfx/scene/glow.setblendtype alphablend");
    EXPECT_NE(Err("/gfx/scene/glow.setblendtype shiny"), "");
    EXPECT_EQ(g->blendType, 5);
    // A cone of 60 degrees in one of 90: full from straight below, nothing from the side.
    Ok("/gfx/scene/glow.sethotspot 60; /gfx/scene/glow.setfalloff 90");
    uint32_t argb = 0;
    EXPECT_TRUE(g->ShownColour({0, -50, 100}, argb));
    EXPECT_EQ(argb, 0xFFFFFFFFu);
    EXPECT_FALSE(g->ShownColour({50, 0, 100}, argb));
    Make<world::CGlow>("caglow", "/gfx/scene/aligned");
    Ok("/gfx/scene/aligned.setalignaxis 1 0 0");
}

TEST_F(Effects, AGlowConeSpacesAndShadesItsSprites) {
    auto* cone = Make<world::CGlowCone>("cglowcone", "/gfx/scene/cone");
    Ok("/gfx/scene/cone.setglowcount 250");
    EXPECT_EQ(cone->spriteCount, 100u);
    EXPECT_NE(Err("/gfx/scene/cone.setdistexp 0"), "");
    EXPECT_NE(Err("/gfx/scene/cone.setdistexp -1"), "");
    Ok("/gfx/scene/cone.setglowcount 4; /gfx/scene/cone.setstartcolor 0xFF000000; /gfx/scene/cone.setendcolor -1");
    Ok("/gfx/scene/cone.setstartsize 5; /gfx/scene/cone.setendsize 25");
    // Seen from behind its base with an identity view: the default cone shines everywhere, every sprite is drawn.
    cone->SetPosition({0, 0, 300});
    StripState();
    cone->DrawGlow({0, 0, 0}, math::Mat4{});
    ASSERT_EQ(gfx->Draws().size(), 4u);
    // Weights 0, 63, 127, 191 toward white; the last sprite at the full length with the end size.
    const uint32_t expectedRed[4] = {0, 63 * 255 >> 8, 127 * 255 >> 8, 191 * 255 >> 8};
    for (size_t i = 0; i < 4; ++i) {
        const std::vector<StripVertex> quad = Vertices(gfx->Draws()[i]);
        EXPECT_EQ((quad[0].colour >> 16) & 0xFF, (expectedRed[i] * 255) >> 8) << i;
    }
    const std::vector<StripVertex> last = Vertices(gfx->Draws()[3]);
    EXPECT_NEAR(last[0].z, 400.0f, 1e-3f);
    EXPECT_NEAR(last[3].x - last[0].x, 50.0f, 1e-3f);
    Ok("/gfx/scene/cone.setglowcount 0");
    StripState();
    cone->DrawGlow({0, 0, 0}, math::Mat4{});
    EXPECT_TRUE(gfx->Draws().empty());
}

// ---- the object emitter --------------------------------------------------------------------------------------------

class Emitter : public Effects {
protected:
    world::CObjEmitter* Make4(const std::string& params) {
        auto* e = Make<world::CObjEmitter>("cobjemitter", "/gfx/scene/emitter");
        for (int i = 0; i < 4; ++i) {
            Ok("create cobj /gfx/scene/emitter/o" + std::to_string(i));
            Ok("/gfx/scene/emitter.setobjoffset 0 0 0 0 0 0");
        }
        Ok("/gfx/scene/emitter.addstate 0 0; /gfx/scene/emitter.addstate 1 1");
        Ok("/gfx/scene/emitter.setparams " + params);
        Ok("/gfx/scene/emitter.init");
        return e;
    }
    int Launched(world::CObjEmitter* e) {
        int n = 0;
        for (const world::EmittedObject& o : e->objects)
            n += o.life >= 0 ? 1 : 0;
        return n;
    }
};

TEST_F(Emitter, TheBudgetReleasesObjectsAtTheRate) {
    core::SeedRand(3);
    world::CObjEmitter* e = Make4("1 10 10 5 60 0 0 0");
    e->Update(0.02f);
    EXPECT_EQ(Launched(e), 1);
    EXPECT_NEAR(e->budget, -0.9f, 1e-5f);
    // The budget grows by 0.1 a frame: the next launch comes about ten frames later.
    for (int i = 0; i < 5; ++i)
        e->Update(0.02f);
    EXPECT_EQ(Launched(e), 1);
    for (int i = 0; i < 9; ++i)
        e->Update(0.02f);
    EXPECT_EQ(Launched(e), 2);
}

TEST_F(Emitter, ALongFrameAddsNoMoreThanAShortOneToTheBudget) {
    world::CObjEmitter* e = Make4("1 10 10 5 60 0 0 0");
    e->Update(0.5f);
    EXPECT_EQ(Launched(e), 1);
    EXPECT_NEAR(e->budget, 5 * 0.0666f - 1, 1e-5f);
}

// An infinite rate launches every waiting object at once, also after a frame that took no time; an infinite
// emission time never runs out and an infinite delay never ends; the budget stays a number throughout.
TEST_F(Emitter, InfiniteRatesAndTimesMeanWhatTheySay) {
    world::CObjEmitter* e = Make4("0 inf 10 inf 60 0 0 0");
    e->Update(0.0f);
    EXPECT_EQ(Launched(e), 0) << "no time, no launch";
    e->Update(0.02f);
    EXPECT_EQ(Launched(e), 4);
    EXPECT_TRUE(std::isfinite(e->budget));
    Ok("/gfx/scene/emitter.setparams 0 inf 10 -inf 60 0 0 0");
    e->Update(0.02f);
    EXPECT_TRUE(std::isfinite(e->budget)) << "an infinite rate of each sign in turn";
    for (int i = 0; i < 100; ++i)
        e->Update(1e30f);
    EXPECT_TRUE(e->IsActive()) << "its emission time never runs out";
    Ok("/gfx/scene/emitter.setdelay inf; /gfx/scene/emitter.init");
    e->Update(1e30f);
    EXPECT_EQ(Launched(e), 0) << "still waiting for its delay";
}

TEST_F(Emitter, WithTheCountFlagEachObjectLaunchesOncePerReset) {
    core::SeedRand(3);
    world::CObjEmitter* e = Make4("1 10 0.1 100 60 0 10 0");
    Ok("/gfx/scene/emitter.setcountflag 1; /gfx/scene/emitter.setalternateflag 1");
    Ok("/gfx/scene/emitter.init");
    e->Update(0.0666f);
    EXPECT_EQ(e->launchCounter, 4);
    EXPECT_GT(e->objects[0].angle, 0.0f);
    EXPECT_LT(e->objects[1].angle, 0.0f);
    auto* child = Find("/gfx/scene/emitter/o0");
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->IsVisible());
    for (int i = 0; i < 10; ++i)
        e->Update(0.0666f);
    EXPECT_EQ(e->launchCounter, 4);
    EXPECT_FALSE(child->IsVisible()); // its life ran out: waiting, hidden
}

TEST_F(Emitter, AnEmitterWithoutEmissionTimeSwitchesItselfOff) {
    world::CObjEmitter* e = Make4("0 0 10 5 60 0 0 0");
    e->Update(0.02f);
    EXPECT_FALSE(e->IsActive());
    EXPECT_FALSE(Find("/gfx/scene/emitter/o0")->IsActive());
    // An incomplete configuration stops it as well.
    auto* lone = Make<world::CObjEmitter>("cobjemitter", "/gfx/scene/lone");
    Ok("create cobj /gfx/scene/lone/x; /gfx/scene/lone.init; /gfx/scene/lone.activate 1");
    lone->Update(0.02f);
    EXPECT_FALSE(lone->IsActive());
    // "setinitdir": tiny means up, short keeps the direction, long is normalised; "setparams" keeps life >= 0.01.
    Ok("/gfx/scene/lone.setinitdir 0 0 0.0005 90");
    EXPECT_FLOAT_EQ(lone->initialDirection.y, 1.0f);
    Ok("/gfx/scene/lone.setinitdir 0 0 2 90");
    EXPECT_FLOAT_EQ(lone->initialDirection.z, 1.0f);
    Ok("/gfx/scene/lone.setinitdir 0 0.01 0 90");
    EXPECT_FLOAT_EQ(lone->initialDirection.z, 1.0f);
    Ok("/gfx/scene/lone.setparams 0 0 0 1 1 0 0 0");
    EXPECT_FLOAT_EQ(lone->lifetime, 0.01f);
}

} // namespace
