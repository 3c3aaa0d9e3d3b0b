// The water map "cwatermap" on the null graphics device: the QWM reader (which either takes a whole file or
// changes nothing), the patch grid and its height queries, the wave field, the fades and animations that the tick
// runs, the reflection mask, and the commands.
#include "water/watermap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/configinfo.h"
#include "core/random.h"
#include "effects/classes.h"
#include "files/filemgr.h"
#include "files/services.h"
#include "render/framevisitcontext.h"
#include "render/renderfixture.h"
#include "render/services.h"
#include "support/fakeclock.h"
#include "support/qwmwriter.h"
#include "support/tempdir.h"
#include "terrain/classes.h"
#include "water/classes.h"
#include "water/qwmfile.h"
#include "world/services.h"
#include "world/viewer.h"
#include "world/worldclasses.h"

namespace {

using testsupport::QwmPlainPatch;
using testsupport::QwmWriterMap;
using testsupport::QwmWriterPatch;

std::span<const uint8_t> Bytes(const std::vector<uint8_t>& v) {
    return {v.data(), v.size()};
}

TEST(QwmReader, ReadsEveryRecord) {
    QwmWriterMap m;
    m.patches = {QwmPlainPatch(1, 2, 40.0f, 0x80112233u), QwmPlainPatch(7, 0, -5.5f, 0)};
    m.patches[0].colours[288] = 0xDEADBEEFu;
    world::QwmFile file;
    std::string error;
    ASSERT_TRUE(world::ParseQwm(Bytes(testsupport::WriteQwm(m)), file, error)) << error;
    ASSERT_EQ(file.patches.size(), 2u);
    EXPECT_EQ(file.patches[0].x, 1u);
    EXPECT_EQ(file.patches[0].z, 2u);
    EXPECT_EQ(file.patches[0].height, 40.0f);
    EXPECT_EQ(file.patches[0].colours[0], 0x80112233u);
    EXPECT_EQ(file.patches[0].colours[288], 0xDEADBEEFu);
    EXPECT_EQ(file.patches[1].height, -5.5f);
}

TEST(QwmReader, RefusesBadFilesAndChangesNothing) {
    struct Case {
        const char* what;
        QwmWriterMap map;
        size_t cut; // bytes taken off the end
    };
    const auto with = [](auto change) {
        QwmWriterMap m;
        m.patches = {QwmPlainPatch(0, 0, 10.0f, 0xFF000000u), QwmPlainPatch(1, 0, 10.0f, 0xFF000000u)};
        change(m);
        return m;
    };
    const Case cases[] = {
        {"magic", with([](QwmWriterMap& m) { m.magic = "QLM "; }), 0},
        {"version 255", with([](QwmWriterMap& m) { m.version = 255; }), 0},
        {"version 257", with([](QwmWriterMap& m) { m.version = 257; }), 0},
        {"count beyond the records", with([](QwmWriterMap& m) { m.count = 3; }), 0},
        {"huge count", with([](QwmWriterMap& m) { m.count = 0xFFFFFFFFu - 1; }), 0},
        {"last record cut short", with([](QwmWriterMap&) {}), 1},
        {"header cut short", with([](QwmWriterMap& m) { m.patches.clear(); }), 2},
        {"height no number", with([](QwmWriterMap& m) { m.patches[1].height = NAN; }), 0},
        {"infinite height", with([](QwmWriterMap& m) { m.patches[0].height = INFINITY; }), 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = testsupport::WriteQwm(c.map);
        bytes.resize(bytes.size() - c.cut);
        world::QwmFile file;
        file.patches.resize(1);
        std::string error;
        EXPECT_FALSE(world::ParseQwm(Bytes(bytes), file, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(file.patches.size(), 1u) << c.what;
    }
    // A count of 0 is a good file with nothing in it.
    QwmWriterMap empty;
    world::QwmFile file;
    std::string error;
    EXPECT_TRUE(world::ParseQwm(Bytes(testsupport::WriteQwm(empty)), file, error));
    EXPECT_TRUE(file.patches.empty());
}

class WaterMapTest : public testsupport::RenderDeviceTest {
protected:
    void SetUp() override {
        files::InstallFilesClasses();
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        RenderDeviceTest::SetUp();
        Create();
        Ok("create cfilemgr sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        Ok("create cscene /gfx/scene");
    }

    world::CWaterMap* MakeWater(const std::string& path = "/gfx/scene/water") {
        Ok("create cwatermap " + path);
        return dynamic_cast<world::CWaterMap*>(objects().Lookup(path));
    }

    testsupport::TempDir dir;
};

// Patch (0, 0) at 50 all water; (1, 0) at 30 with water only at the vertex of row 2, column 3 (so the four cells
// around it); (2, 0) at -1 all water; (0, 1) at 20 set without colours; (1, 1) at 70 with colours all dry.
world::CWaterMap* Lake(world::CWaterMap* w) {
    std::array<uint32_t, 289> full, one, dry;
    full.fill(0xFF204060u);
    dry.fill(0x00204060u);
    one = dry;
    one[2 * 17 + 3] = 0x01204060u;
    w->SetPatch(0, 0, 50.0f, full.data());
    w->SetPatch(1, 0, 30.0f, one.data());
    w->SetPatch(2, 0, -1.0f, full.data());
    w->SetPatch(0, 1, 20.0f, nullptr);
    w->SetPatch(1, 1, 70.0f, dry.data());
    return w;
}

TEST_F(WaterMapTest, HeightsUnderPoints) {
    world::CWaterMap* w = Lake(MakeWater());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Grid().Width(), 64u); // no level map
    EXPECT_EQ(w->Grid().Depth(), 64u);
    struct Case {
        float x, z, height, surface;
    };
    // Columns truncate towards zero: -1 finds column 0 for the patch height, but the cell query has no cell west or
    // north of the origin.
    const Case cases[] = {
        {10, 10, 50, 50},
        {1023.9f, 1023.9f, 50, 50},
        {0, 0, 50, 50},
        {-1, 10, 50, 0},
        {10, -1, 50, 0},
        {-1023.9f, -5, 50, 0},
        {-1500, 10, 0, 0},
        {10, -1500, 0, 0},
        {1024, 0, 30, 0},
        {1024 + 150, 100, 30, 30}, // cell (row 1, column 2): corner (2, 3) is wet
        {1024 + 250, 170, 30, 30}, // cell (2, 3): corner (2, 3) itself
        {1024 + 260, 100, 30, 0},  // cell (1, 4): corners (1..2, 4..5) are dry
        {1024 + 100, 300, 30, 0},  // cell (4, 1)
        {2048 + 500, 500, -1, -1},
        {500, 1024 + 10, 20, -1},
        {1024 + 512, 1024 + 512, 70, 0},
        {3072 + 5, 5, 0, -1}, // (3, 0) was never set: height 0, no colours
        {64 * 1024 + 5, 5, 0, 0},
        {5, 64 * 1024 + 5, 0, 0},
        {NAN, 5, 0, 0},
        {5, INFINITY, 0, 0},
        {-INFINITY, 5, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w->GetHeightAt(c.x, c.z), c.height) << c.x << " " << c.z;
        EXPECT_EQ(w->GetSurfaceHeightAt(c.x, c.z), c.surface) << c.x << " " << c.z;
    }
    // The whole surface interface, through the slot the other parts read.
    ASSERT_EQ(world::GetWaterSurface(), w);
    EXPECT_EQ(world::GetWaterSurface()->GetHeightAt(10, 10), 50.0f);
}

TEST_F(WaterMapTest, WaterMadeBeforeTheTerrainHasItsMapKeepsItsPatches) {
    // The terrain object exists, its map is not loaded yet: its 0 x 0 tiles do not size the water.
    Ok("create clevelmap /gfx/scene/map");
    world::CWaterMap* w = MakeWater();
    QwmWriterMap m;
    m.patches = {QwmPlainPatch(3, 4, 120.0f, 0xFF000000u), QwmPlainPatch(100, 2, 80.0f, 0xFF000000u)};
    dir.Write("lake.qwm", testsupport::WriteQwm(m));
    Ok("/gfx/scene/water.loadmap lake.qwm");
    EXPECT_EQ(w->Grid().Width(), 101u); // as far as the file reaches, at least the default
    EXPECT_EQ(w->Grid().Depth(), 64u);
    EXPECT_EQ(w->GetHeightAt(3 * 1024 + 5, 4 * 1024 + 5), 120.0f);
    EXPECT_EQ(w->GetHeightAt(100 * 1024 + 5, 2 * 1024 + 5), 80.0f);
    EXPECT_EQ(w->RefHeight().current, 80.0f);

    // A patch set by script before the terrain's map: the default grid.
    Ok("delete /gfx/scene/water");
    w = MakeWater();
    std::array<uint32_t, 289> full;
    full.fill(0xFF000000u);
    EXPECT_TRUE(w->SetPatch(0, 0, 5.0f, full.data()));
    EXPECT_EQ(w->Grid().CellCount(), 64u * 64u);
    EXPECT_EQ(w->GetHeightAt(5, 5), 5.0f);
}

TEST_F(WaterMapTest, LoadsAFileAndRefusesABadOneWhole) {
    world::CWaterMap* w = MakeWater();
    QwmWriterMap m;
    m.patches = {QwmPlainPatch(3, 4, 120.0f, 0xFF000000u), QwmPlainPatch(2, 4, 150.0f, 0xFF000000u),
                 QwmPlainPatch(1000, 4, 10.0f, 0xFF000000u), QwmPlainPatch(4, 0xFFFFFFFFu, 10.0f, 0xFF000000u)};
    dir.Write("lake.qwm", testsupport::WriteQwm(m));
    Ok("/gfx/scene/water.loadmap lake.qwm");
    EXPECT_EQ(w->GetHeightAt(3 * 1024 + 5, 4 * 1024 + 5), 120.0f);
    EXPECT_EQ(w->GetHeightAt(2 * 1024 + 5, 4 * 1024 + 5), 150.0f);
    // The first patch with colours brings the mirror down from 10000; a higher one leaves it.
    EXPECT_EQ(w->RefHeight().current, 120.0f);
    EXPECT_EQ(w->Grid().DirtyBounds(), (std::array<int32_t, 4>{2, 4, 3, 4}));

    m.patches = {QwmPlainPatch(0, 0, 1.0f, 0xFF000000u)};
    std::vector<uint8_t> cut = testsupport::WriteQwm(m);
    cut.pop_back();
    dir.Write("cut.qwm", cut);
    Err("/gfx/scene/water.loadmap cut.qwm");
    Err("/gfx/scene/water.loadmap missing.qwm");
    Err("/gfx/scene/water.loadmap ../outside.qwm");
    EXPECT_EQ(w->GetHeightAt(5, 5), 0.0f);
    // A later, lower patch lowers it.
    w->SetPatch(0, 0, 60.0f, m.patches[0].colours.data());
    EXPECT_EQ(w->RefHeight().current, 60.0f);
}

// Wave values of the water at a few points, after `frames` ticks of the fake clock's 16 ms.
std::vector<float> Waves(world::CWaterMap& w, testsupport::FakeClock& clock, int frames) {
    uint64_t last = clock.NowMs();
    for (int i = 0; i < frames; ++i) {
        clock.Advance(16);
        const uint64_t now = clock.NowMs();
        w.Update(static_cast<float>(now - last) * 0.001f);
        last = now;
    }
    std::vector<float> v;
    for (float x = 0; x < 1024; x += 64)
        for (float z = 0; z < 1024; z += 192)
            v.push_back(w.WaveHeight({x, 0, z}));
    return v;
}

TEST_F(WaterMapTest, TheSameSeedGivesTheSameSea) {
    testsupport::FakeClock clock;
    core::SeedRand(1234);
    world::CWaterMap* a = MakeWater("/gfx/scene/a");
    const std::vector<float> first = Waves(*a, clock, 30);
    Ok("delete /gfx/scene/a");
    EXPECT_EQ(world::GetWaterSurface(), nullptr);
    EXPECT_EQ(render::GetWaterReflection(), nullptr);

    core::SeedRand(1234);
    world::CWaterMap* b = MakeWater("/gfx/scene/b");
    EXPECT_EQ(Waves(*b, clock, 30), first);
    float largest = 0;
    for (float v : first)
        largest = std::max(largest, std::abs(v));
    EXPECT_GT(largest, 0.01f); // the sea moves

    core::SeedRand(99);
    Ok("delete /gfx/scene/b");
    world::CWaterMap* c = MakeWater("/gfx/scene/c");
    EXPECT_NE(Waves(*c, clock, 30), first);
}

// A wind of any finite strength draws a sea of numbers: the spectrum takes the wind's direction, whose square would
// leave the float range from some 1e19 on, and a light wind's spectrum, which grows past the float range below some
// 0.2, is held at the largest float.
TEST_F(WaterMapTest, AWindOfAnyStrengthDrawsASeaOfNumbers) {
    testsupport::FakeClock clock;
    world::CWaterMap* water = MakeWater("/gfx/scene/a");
    for (const char* wind : {"1 0", "0.1 0", "0.01 0", "1e-20 1e-20", "1e19 0", "1e30 1", "-3e38 3e38"}) {
        SCOPED_TRACE(wind);
        Ok(std::string("/gfx/scene/a.setwaveparam ") + wind + " 1 1 1");
        float largest = 0;
        for (float v : Waves(*water, clock, 5)) {
            ASSERT_TRUE(std::isfinite(v));
            largest = std::max(largest, std::abs(v));
        }
        EXPECT_GT(largest, 0.0f) << "the sea moves";
    }
}

TEST_F(WaterMapTest, WaveHeightReadsTheTableWrappedEvery1024Units) {
    testsupport::FakeClock clock;
    world::CWaterMap* w = MakeWater();
    Waves(*w, clock, 5);
    const world::WaveSpectrum& s = w->Spectrum();
    const float scale = w->HeightScale().current;
    // x / 64 rounds to the nearest entry with ties to even: 32 is entry 0, 96 entry 2; z picks the row.
    EXPECT_EQ(w->WaveHeight({32, 0, 0}), scale * s.Value(0, 0));
    EXPECT_EQ(w->WaveHeight({96, 0, 0}), scale * s.Value(0, 2));
    EXPECT_EQ(w->WaveHeight({0, 0, 160}), scale * s.Value(2, 0));
    EXPECT_EQ(w->WaveHeight({1024, 0, 0}), w->WaveHeight({0, 0, 0}));
    EXPECT_EQ(w->WaveHeight({-64, 0, 0}), scale * s.Value(0, 15));
    EXPECT_EQ(w->WaveHeight({NAN, 0, 0}), scale * s.Value(0, 0));
    math::Vec3 p{96, 7, 0};
    w->AddWaveHeight(p);
    EXPECT_FLOAT_EQ(p.y, 7 + 0.4f * scale * s.Value(0, 2));

    // With the height scale at 0 the sea stands still and answers 0.
    Ok("/gfx/scene/water.setwaveparam 0 0 1 0 3");
    const std::vector<float> before = Waves(*w, clock, 0);
    for (float v : before)
        EXPECT_EQ(v, 0.0f);
    const float raw = s.Value(3, 3);
    Waves(*w, clock, 5);
    EXPECT_EQ(s.Value(3, 3), raw);
    EXPECT_EQ(s.speed, 1.0f);
    EXPECT_EQ(w->ColourFactor().current, 3.0f);
}

TEST_F(WaterMapTest, FadesReachTheirTargetAfterSevenTenths) {
    world::CWaterMap* w = MakeWater();
    Ok("/gfx/scene/water.setwavehscale 1.0");
    for (int i = 0; i < 5; ++i)
        w->Update(0.125f);
    EXPECT_GT(w->HeightScale().remaining, 0.0f);
    EXPECT_LT(w->HeightScale().current, 1.0f);
    EXPECT_GT(w->HeightScale().current, 0.9f);
    w->Update(0.125f); // the remaining time drops below 0 on this frame
    EXPECT_EQ(w->HeightScale().current, 1.0f);
    // A frame of time 0 moves nothing.
    Ok("/gfx/scene/water.setrefh 200");
    w->Update(0.0f);
    EXPECT_EQ(w->RefHeight().current, 10000.0f);
    w->Update(0.7f);
    EXPECT_EQ(w->RefHeight().current, 200.0f);
}

TEST_F(WaterMapTest, PatchAnimationsMoveTheHeightAndKeepOneRecordPerCell) {
    world::CWaterMap* w = Lake(MakeWater());
    Err("/gfx/scene/water.setpatchanim 64 0 10 1000"); // outside the grid
    Ok("/gfx/scene/water.setpatchanim 0 0 150 1000");
    w->Update(0.5f);
    EXPECT_FLOAT_EQ(w->GetHeightAt(5, 5), 100.0f);
    // The second call starts from the height reached so far.
    Ok("/gfx/scene/water.setpatchanim 0 0 0 2000");
    EXPECT_EQ(w->PatchAnims().size(), 1u);
    w->Update(1.0f);
    EXPECT_FLOAT_EQ(w->GetHeightAt(5, 5), 50.0f);
    w->Update(1.5f);
    EXPECT_EQ(w->GetHeightAt(5, 5), 0.0f);
    EXPECT_TRUE(w->PatchAnims().empty());
    EXPECT_EQ(w->GetSurfaceHeightAt(5, 5), 0.0f); // the colours stay
}

TEST_F(WaterMapTest, TheMirrorFollowsThePatchUnderTheCamera) {
    world::CWaterMap* w = MakeWater();
    std::array<uint32_t, 289> full;
    full.fill(0xFF000000u);
    w->SetPatch(0, 0, 150.0f, full.data());
    w->SetPatch(1, 0, 200.0f, full.data());
    w->SetPatch(2, 0, 100.0f, nullptr);
    ASSERT_EQ(w->RefHeight().current, 150.0f);
    Ok("create cviewer /gfx/scene/viewer_000");
    auto* camera = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
    render::FrameVisitContext context;
    context.viewer = camera;
    const auto reflect = [&](float x) {
        camera->SetPosition({x, 400, 500});
        camera->UpdateCamera(0);
        w->Update(0); // a new frame: the visible list is built again
        w->RenderReflection(context);
    };
    // Over a patch without colours nothing changes.
    reflect(2048 + 100);
    EXPECT_FALSE(w->VisiblePatches().empty());
    EXPECT_EQ(w->RefHeight().target, 150.0f);
    EXPECT_EQ(context.waterHeight, 150.0f);
    // Over the patch at 200 the mirror fades there in 0.7 s, and a running fade is not started again.
    reflect(1024 + 500);
    EXPECT_EQ(w->RefHeight().target, 200.0f);
    w->Update(0.5f);
    reflect(500);
    EXPECT_EQ(w->RefHeight().target, 200.0f);
    w->Update(0.25f);
    EXPECT_EQ(w->RefHeight().current, 200.0f);
    // With the adaptation off it stays.
    Ok("/gfx/scene/water.setrefadapt 0");
    reflect(500);
    EXPECT_EQ(w->RefHeight().target, 200.0f);
}

// However far the view reaches (at 3e6 and beyond the projection's f / (f - n) is 1), the patches in view are
// drawn; the far plane, 64 view distances out along the view, still culls a patch beyond it.
TEST_F(WaterMapTest, ThePatchesInViewAreDrawnAtAnyViewDistance) {
    world::CWaterMap* w = Lake(MakeWater());
    Ok("create cviewer /gfx/scene/viewer_000");
    auto* camera = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
    const auto visible = [&](const std::string& distance) {
        Ok("/gfx/scene/viewer_000.setviewdist " + distance);
        camera->SetPosition({1536, 400, -300});
        camera->LookAt({1536, 0, 1024});
        camera->FrameEnd();
        w->Update(0); // a new frame: the visible list is built again
        w->BuildVisiblePatchList(*camera);
        return w->VisiblePatches();
    };
    // Every patch with colours lies in view: the three of the first row and the dry one behind them.
    const std::vector<uint32_t> all = visible("120");
    EXPECT_EQ(all.size(), 4u);
    for (const char* distance : {"3e6", "1e7", "1e16", "1e30", "5.3e36"})
        EXPECT_EQ(visible(distance), all) << distance;
    // Seen from 400 up and 300 back, looking down, the first row's near edge lies some 390 to 400 along the view:
    // the far plane at 448 (7 x 64) reaches it, at 384 (6 x 64) no patch lies short of it.
    EXPECT_FALSE(visible("7").empty());
    EXPECT_TRUE(visible("6").empty());
}

TEST_F(WaterMapTest, TheReflectionPassDrawsOnlyWhileAWetCellIsInView) {
    world::CWaterMap* w = MakeWater();
    std::array<uint32_t, 289> corner{};
    corner[0] = 0xFF204060u; // only the patch's first cell holds water
    w->SetPatch(0, 0, 100.0f, corner.data());
    Ok("create cviewer /gfx/scene/viewer_000");
    auto* camera = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
    render::FrameVisitContext context;
    context.viewer = camera;
    const auto reflect = [&](const math::Vec3& from, const math::Vec3& to) {
        camera->SetPosition(from);
        camera->LookAt(to);
        camera->FrameEnd();
        w->Update(0);
        gfx->ClearCalls();
        ASSERT_TRUE(device->BeginScene(0.0f));
        w->RenderReflection(context);
        device->EndScene();
    };
    // Looking over the middle of the patch along +z: the patch is in view, its one wet cell (x and z below 64)
    // is not.
    reflect({512, 400, -300}, {512, 400, 1000});
    EXPECT_FALSE(w->VisiblePatches().empty());
    EXPECT_EQ(gfx->CountCalls("SetRenderTarget"), 0u);
    EXPECT_EQ(gfx->CountCalls("Clear"), 0u);
    // Turned towards the wet cell, the pass draws into the reflection target.
    reflect({512, 400, -300}, {32, 100, 32});
    EXPECT_GT(gfx->CountCalls("SetRenderTarget"), 0u);
    EXPECT_EQ(gfx->CountCalls("Clear"), 1u);
}

// The wave normals of a frame are made from the heights drawn the frame before, so that a software rasteriser
// need not finish the heights before it samples them; a frame with no heights of its own yet (the first, or the
// first after a reset made the targets again, empty) draws its heights first.
TEST_F(WaterMapTest, TheWaveNormalsComeFromTheLastFramesHeightsOnceThereAreAny) {
    world::CWaterMap* w = MakeWater();
    const world::CWaterRenderer& renderer = w->Renderer();
    const uint32_t heights = renderer.ProgramHandle(world::CWaterRenderer::WaveHeightPixel);
    const uint32_t normals = renderer.ProgramHandle(world::CWaterRenderer::WaveNormalPixel);
    ASSERT_NE(heights, 0u);
    ASSERT_NE(normals, 0u);
    // The passes of one frame in order: 'h' for the heights, 'n' for the normals, with the draws each made.
    const auto passes = [&] {
        gfx->ClearCalls();
        w->Update(0.05f);
        std::string order;
        uint32_t draws = 0;
        for (const platform::gfx::CallRecord& call : gfx->Calls()) {
            if (call.name == "SetPixelShader" && call.args == std::to_string(heights))
                order += 'h';
            else if (call.name == "SetPixelShader" && call.args == std::to_string(normals))
                order += 'n';
            else if (call.name == "DrawPrimitiveUP")
                ++draws;
        }
        return order + " " + std::to_string(draws);
    };
    EXPECT_EQ(passes(), "hn 10");
    EXPECT_EQ(passes(), "nh 10");
    EXPECT_EQ(passes(), "nh 10");

    gfx->SetLost(true);
    EXPECT_TRUE(device->Present());
    gfx->SetLost(false);
    EXPECT_FALSE(device->Present()); // resets the device: the targets are made again
    ASSERT_EQ(gfx->CountCalls("ResetDevice"), 1u);
    EXPECT_EQ(passes(), "hn 10");
    EXPECT_EQ(passes(), "nh 10");
}

TEST_F(WaterMapTest, TheLayersScrollAndWrap) {
    world::WaterPatchAnim a;
    float clock = 0;
    a.baseSpeed = 0.5f;
    a.Update(clock, 2.0f); // u reaches 1.0 exactly
    EXPECT_EQ(a.u, 1.0f);
    EXPECT_EQ(clock, 2.0f);
    a.directionPhase = 3.14159265f;
    a.u = 0.0f;
    a.Update(clock, 0.5f); // u = -0.25
    EXPECT_NEAR(a.u, 0.75f, 1e-6);
    EXPECT_EQ(a.weight, 1.0f);
}

TEST_F(WaterMapTest, TheReflectionMaskComesFromTheSettingAndTheCommand) {
    config->SetInt(app::CFG_GFX_WATERREFLECTIONS, 0x1C5); // only the low six bits count
    world::CWaterMap* w = MakeWater();
    EXPECT_EQ(w->ReflectionMask(), 0x05);
    Ok("/gfx/scene/water.setrefmask 0 1 0 0 1 1");
    EXPECT_EQ(w->ReflectionMask(), world::reflect::Glows | world::reflect::Sky | world::reflect::Map);
}

TEST_F(WaterMapTest, CommandsCheckTheirWords) {
    world::CWaterMap* w = MakeWater();
    Err("/gfx/scene/water.useps some");
    Ok("/gfx/scene/water.useps none; /gfx/scene/water.useps add");
    Err("/gfx/scene/water.setanimparam 4 0 0 0 0 0 0 0 0");
    Err("/gfx/scene/water.setanimparam -1 0 0 0 0 0 0 0 0");
    Ok("/gfx/scene/water.setanimparam 3 1 2 3 4 5 6 7 8");
    EXPECT_EQ(w->Layers()[3].weightFrequency, 8.0f);
    Ok("/gfx/scene/water.setbumpscale 0.25");
    EXPECT_EQ(Ok("/gfx/scene/water.getbumpscale"), "0.25");
    Ok("/gfx/scene/water.setenvmap x; /gfx/scene/water.addpatch 1 2 3.0 4 x; /gfx/scene/water.ap 1 2 3.0 4 x");
    // A texture that cannot be loaded keeps none.
    Ok("/gfx/scene/water.settex nothing_here");
}

} // namespace
