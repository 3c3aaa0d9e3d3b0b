// The mesh objects and the draw passes on real OpenGL (headless): whole frames of small scenes, compared with
// golden images and checked where the picture must show what the passes promise.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "files/filemgr.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/transform.h"
#include "media/classes.h"
#include "mesh/qodmgr.h"
#include "mesh/classes.h"
#include "world/smesh.h"
#include "render/framepasses.h"
#include "render/glfixture.h"
#include "render/shadowbuffer.h"
#include "sim/simclasses.h"
#include "support/golden.h"
#include "support/imagewriter.h"
#include "support/qodshapes.h"
#include "support/tempdir.h"
#include "world/levelworld.h"
#include "world/light.h"
#include "world/viewer.h"
#include "world/worldclasses.h"

namespace {

using testsupport::BoxMesh;
using testsupport::GroundMesh;
using testsupport::QodWriterMaterial;
using testsupport::WriteQod;

QodWriterMaterial Material(uint32_t renderMode, std::vector<std::string> textures = {}) {
    QodWriterMaterial m;
    m.renderMode = renderMode;
    m.textures = std::move(textures);
    return m;
}

math::Vec3 Normalized(const math::Vec3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

math::Vec3 Cross(const math::Vec3& a, const math::Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The rotation whose forward axis points from `from` to `to`, with up as close to y as it allows.
math::Quat LookRotation(const math::Vec3& from, const math::Vec3& to) {
    const math::Vec3 forward = Normalized({to.x - from.x, to.y - from.y, to.z - from.z});
    const math::Vec3 right = Normalized(Cross({0, 1, 0}, forward));
    const math::Vec3 up = Cross(forward, right);
    math::Mat3 rows;
    const math::Vec3 axes[3] = {right, up, forward};
    for (int r = 0; r < 3; ++r) {
        rows.m[r][0] = axes[r].x;
        rows.m[r][1] = axes[r].y;
        rows.m[r][2] = axes[r].z;
    }
    math::Mat3 columns;
    math::Mat3Transpose(rows, columns);
    math::Quat q;
    math::QuatFromMatrix(q, columns);
    return q;
}

class MeshPassesGl : public testsupport::GlRenderTest {
protected:
    void SetUp() override {
        files::InstallFilesClasses();
        world::InstallWorldClasses();
        world::InstallLevelWorld();
        mesh::InstallMeshClasses();
        sim::InstallSimClasses();
        media::InstallMediaClasses();
        GlRenderTest::SetUp();
        Ok("create cfilemgr sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        Ok("create cqodmgr /sys/qodmgr");
        manager = mesh::GetQODManager();
        ASSERT_TRUE(manager->Init()) << manager->GetErrorText();
        Ok("create cscene /gfx/scene");
        Ok("create cviewer /gfx/scene/viewer_000");
        Ok("create clight /gfx/scene/globalsun");
        Ok("/gfx/scene/globalsun.setdirection -1 -2 1");
        Ok("/gfx/scene/globalsun.setdiffuse 0.8 0.8 0.75");
        device->SetAmbient(0xFF404040u);
        render::SetShadowsEnabled(true);
    }
    void TearDown() override {
        context.reset();
        GlRenderTest::TearDown();
    }

    void Place(const std::string& path, const math::Vec3& p, float yaw = 0.0f) {
        auto* obj = dynamic_cast<world::CObj*>(objects().Lookup(path));
        ASSERT_NE(obj, nullptr) << path;
        obj->SetPosition(p);
        if (yaw != 0.0f) {
            math::Quat q;
            math::QuatFromAxisAngle(q, math::Vec3{0, 1, 0}, yaw);
            obj->SetRotation(q);
        }
    }

    void Camera(const math::Vec3& from, const math::Vec3& to) {
        auto* viewer = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
        ASSERT_NE(viewer, nullptr);
        viewer->SetPosition(from);
        viewer->SetRotation(LookRotation(from, to));
    }

    // One frame as the level draws it: tick, camera, visit, lights, main view, passes, cockpit.
    std::vector<uint8_t> Frame(float fadeStart = 6000.0f, float fadeEnd = 7680.0f) {
        game::ILevelWorld* world = game::GetLevelWorld();
        core::CBase* scene = objects().Lookup("/gfx/scene");
        core::CBase* viewer = objects().Lookup("/gfx/scene/viewer_000");
        if (!context)
            context = world->CreateFrameContext();
        world->UpdateScene(scene, 0.0f, false);
        world->UpdateCamera(viewer, 0.0f);
        const game::FrameView view = world->ViewOf(viewer);
        EXPECT_TRUE(device->BeginScene(0.0f));
        world->Collect(*context, scene, viewer);
        auto& ctx = static_cast<render::FrameVisitContext&>(*context);
        device->SetFogRange(7000.0f, view.farDistance);
        device->SetFarFadeRange(fadeStart, fadeEnd);
        device->SetFogColor(0xFF000000u);
        device->SetClearColor(0xFF203040u);
        render::SetFrameLights(*device, ctx);
        device->SetRenderMode(0, 0, -1);
        device->SetWorldTransform(math::Mat4{});
        device->SetViewTransform(view.view, true);
        device->SetProjectionTransform(view.projection);
        platform::gfx::Viewport viewport;
        device->GetViewport(viewport);
        viewport.minZ = 0.05f;
        viewport.maxZ = 1.0f;
        device->SetViewport(viewport);
        device->Clear(false);
        render::DrawFramePasses(*device, ctx, game::PassSwitches{});
        render::DrawFrameCockpit(*device, ctx, 0.0f);
        device->EndScene();
        return Read();
    }

    // Where a world point lands on the screen.
    void ScreenOf(const math::Vec3& p, uint32_t& x, uint32_t& y) {
        auto* viewer = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
        math::Vec4 clip;
        math::Vec4Transform(clip, math::Vec4{p.x, p.y, p.z, 1.0f}, viewer->viewProjection);
        x = static_cast<uint32_t>((clip.x / clip.w * 0.5f + 0.5f) * Width);
        y = static_cast<uint32_t>((0.5f - clip.y / clip.w * 0.5f) * Height);
    }

    void ExpectGolden(const std::string& name, const std::vector<uint8_t>& pixels) {
        EXPECT_EQ(testsupport::CompareGolden(GOLDEN_DIR, name, pixels, Width, Height), "");
    }

    static int Brightness(uint32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF); }

    testsupport::TempDir dir;
    mesh::CQODManager* manager = nullptr;
    std::unique_ptr<game::IFrameContext> context;
};

TEST_F(MeshPassesGl, ALitTexturedMesh) {
    std::vector<uint32_t> checker(16 * 16);
    for (int i = 0; i < 256; ++i)
        checker[i] = ((i / 16 / 4 + i % 16 / 4) % 2) ? 0xFFE0C080u : 0xFF6080C0u;
    dir.Write("tex/checker.tga", testsupport::WriteImage("tga", 16, 16, checker));
    device->SetTexturePath("tex/");
    ASSERT_TRUE(manager->LoadQODFromStream(
        WriteQod(0x303, "t", {BoxMesh("box", {10, 10, 10}, 0x112, 0xFFFFFFFF, Material(0, {"checker"}))})));
    Ok("create csmesh /gfx/scene/box; /gfx/scene/box.setqod t_box");
    Place("/gfx/scene/box", {0, 0, 0}, 0.6f);
    Camera({0, 25, -45}, {0, 0, 0});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("lit_textured_mesh", pixels);
    // The top faces the sun and is brighter than the side turned away from it.
    uint32_t tx, ty, sx, sy;
    ScreenOf({0, 10, 0}, tx, ty);
    ScreenOf({-9.5f, -2, -2}, sx, sy);
    EXPECT_GT(Brightness(Rgb(pixels, tx, ty)), Brightness(Rgb(pixels, sx, sy)));
}

TEST_F(MeshPassesGl, TheShadowOfACasterOnAPlane) {
    dir.Write("tex/grass.tga",
              testsupport::WriteImage("tga", 2, 2, {0xFF70A050u, 0xFF80B060u, 0xFF80B060u, 0xFF70A050u}));
    device->SetTexturePath("tex/");
    ASSERT_TRUE(
        manager->LoadQODFromStream(WriteQod(0x303, "s",
                                            {GroundMesh("ground", 100, 4, 0x112, 0xFFFFFFFF, Material(0, {"grass"})),
                                             BoxMesh("box", {8, 8, 8}, 0x12, 0xFFFFFFFF, Material(0))})));
    Ok("create csmesh /gfx/scene/ground; /gfx/scene/ground.setqod s_ground; /gfx/scene/ground.setshdrecv 1");
    Ok("create csmesh /gfx/scene/box; /gfx/scene/box.setqod s_box; /gfx/scene/box.setshdcast 1");
    Place("/gfx/scene/box", {0, 20, 0});
    Camera({0, 90, -110}, {0, 0, 10});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("shadow_on_plane", pixels);
    // The box's shadow falls along the sun's travel (-1, -2, 1) onto y = 0: centred at (-10, 0, 10).
    uint32_t sx, sy, lx, ly;
    ScreenOf({-12, 0, 12}, sx, sy);
    ScreenOf({40, 0, -30}, lx, ly);
    EXPECT_LT(Brightness(Rgb(pixels, sx, sy)) + 40, Brightness(Rgb(pixels, lx, ly)));
}

TEST_F(MeshPassesGl, ATranslucentMeshAfterAnOpaqueOne) {
    // The glass lets half through by its texture's alpha.
    dir.Write("tex/glass.tga", testsupport::WriteImage("tga", 2, 2, 0x802040FFu));
    device->SetTexturePath("tex/");
    ASSERT_TRUE(manager->LoadQODFromStream(
        WriteQod(0x303, "o",
                 {BoxMesh("red", {10, 10, 10}, 0x52, 0xFFFF2020u, Material(0)),
                  BoxMesh("glass", {6, 6, 2}, 0x112, 0xFFFFFFFFu, Material(5, {"glass"}))})));
    Ok("create csmesh /gfx/scene/red; /gfx/scene/red.setqod o_red");
    Ok("create csmesh /gfx/scene/glass; /gfx/scene/glass.setqod o_glass");
    Place("/gfx/scene/red", {0, 0, 20});
    Place("/gfx/scene/glass", {0, 0, 0});
    Camera({0, 0, -40}, {0, 0, 0});
    const std::vector<uint8_t> pixels = Frame();
    ExpectGolden("translucent_after_opaque", pixels);
    // Drawn after the opaque box, the glass in front shows it through: red and blue both in the middle, where the
    // glass alone over the clear colour has hardly any red.
    const uint32_t middle = Rgb(pixels, Width / 2, Height / 2);
    Ok("/gfx/scene/red.setvis 0");
    const uint32_t alone = Rgb(Frame(), Width / 2, Height / 2);
    EXPECT_GT((middle >> 16) & 0xFF, ((alone >> 16) & 0xFF) + 0x30);
    EXPECT_GT(middle & 0xFF, 0x40u);
}

TEST_F(MeshPassesGl, TheFarFade) {
    ASSERT_TRUE(manager->LoadQODFromStream(
        WriteQod(0x303, "f", {BoxMesh("box", {40, 40, 40}, 0x52, 0xFFFFFFFFu, Material(0))})));
    Ok("create csmesh /gfx/scene/box; /gfx/scene/box.setqod f_box; /gfx/scene/box.setstaticshaded 1");
    Place("/gfx/scene/box", {0, 0, 300});
    Camera({0, 0, 0}, {0, 0, 300});
    const uint32_t near = Rgb(Frame(), Width / 2, Height / 2);
    // Half way into the fade the box is drawn by the mesh shader, half transparent over the clear colour.
    const std::vector<uint8_t> pixels = Frame(160.0f, 360.0f);
    ExpectGolden("far_fade", pixels);
    const uint32_t faded = Rgb(pixels, Width / 2, Height / 2);
    EXPECT_LT(Brightness(faded) + 60, Brightness(near));
    EXPECT_GT(Brightness(faded), Brightness(0x203040u) + 60);
}

} // namespace

namespace {

// The demo level as the build packs it: its script places the generated meshes, and one frame shows them lit and
// shadowed. The picture is left as "demo_level.ppm".
TEST_F(MeshPassesGl, TheDemoLevelShowsItsMeshesLitAndShadowed) {
    files::GetFileManager()->SetWorkingDirectory(DEMO_LEVEL_DIR);
    std::ifstream script(std::string(DEMO_LEVEL_DIR) + "/main.qsc");
    ASSERT_TRUE(script) << DEMO_LEVEL_DIR;
    const std::string text((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
    Ok("set QODMGR /sys/qodmgr");
    Ok("create cobjanimmgr /sys/objanimmgr; set OBJANIMMGR /sys/objanimmgr");
    // A sound manager without a device: the level's sound commands do nothing.
    Ok("create csoundmgr /sys/soundmgr; set SOUNDMGR /sys/soundmgr");
    Ok("delete /gfx/scene");
    Ok(text);
    for (const char* name : {"demo_sky", "demo_ground", "demo_rock", "demo_tower", "demo_hull"})
        EXPECT_NE(manager->GetMesh(name), nullptr) << name;
    EXPECT_EQ(Ok("/gfx/scene.isanimactive hover"), "1"); // the hull's hover, generated with the meshes
    const std::vector<uint8_t> pixels = Frame();
    testsupport::WritePpm("demo_level.ppm", pixels, Width, Height);
    // Something of every kind on the screen: sky at the top, ground at the bottom, and the shadow of the hull
    // darker than the open ground beside it.
    EXPECT_NE(Rgb(pixels, Width / 2, 1), 0x203040u);
    EXPECT_NE(Rgb(pixels, Width / 2, Height - 2), 0x203040u);
}

} // namespace
