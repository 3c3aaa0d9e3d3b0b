#pragma once
// Whole frames of small scenes on real OpenGL (headless): the file manager in a temporary folder, the mesh
// manager, a scene with a camera and a sun, and one frame drawn as the level draws it (tick, camera, visit,
// lights, main view, passes, cockpit). Shared by the tests of the draw passes and of the meshes; GOLDEN_DIR names
// the test's golden folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "effects/classes.h"
#include "files/filemgr.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/transform.h"
#include "mesh/classes.h"
#include "mesh/qodmgr.h"
#include "render/framepasses.h"
#include "render/glfixture.h"
#include "support/golden.h"
#include "support/qodshapes.h"
#include "support/tempdir.h"
#include "terrain/classes.h"
#include "water/classes.h"
#include "world/levelworld.h"
#include "world/light.h"
#include "world/smesh.h"
#include "world/viewer.h"
#include "world/worldclasses.h"

namespace testsupport {

// A QOD material of that render mode and textures.
inline QodWriterMaterial QodMaterial(uint32_t renderMode, std::vector<std::string> textures = {}) {
    QodWriterMaterial m;
    m.renderMode = renderMode;
    m.textures = std::move(textures);
    return m;
}

class GlSceneTest : public testsupport::GlRenderTest {
protected:
    void SetUp() override {
        files::InstallFilesClasses();
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        world::InstallLevelWorld();
        mesh::InstallMeshClasses();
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
        device->States().SetAmbient(0xFF404040u);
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
        return FrameWith(fadeStart, fadeEnd, [](render::CRenderDevice& d, render::FrameVisitContext& c) {
            render::DrawFramePasses(d, c, game::PassSwitches{});
            render::DrawFrameCockpit(d, c, 0.0f);
        });
    }

    // The same frame with the given passes in place of the level's.
    template <class Passes> std::vector<uint8_t> FrameWith(float fadeStart, float fadeEnd, Passes passes) {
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
        device->States().SetFogRange(7000.0f, view.farDistance);
        device->States().SetFarFadeRange(fadeStart, fadeEnd);
        device->States().SetFogColor(0xFF000000u);
        device->States().SetClearColor(0xFF203040u);
        render::SetFrameLights(*device, ctx);
        device->States().SetRenderMode(0, 0, -1);
        device->Transforms().SetWorldTransform(math::Mat4{});
        device->Transforms().SetViewTransform(view.view, true);
        device->Transforms().SetProjectionTransform(view.projection);
        platform::gfx::Viewport viewport;
        device->Transforms().GetViewport(viewport);
        viewport.minZ = 0.05f;
        viewport.maxZ = 1.0f;
        device->Transforms().SetViewport(viewport);
        device->Clear(false);
        passes(*device, ctx);
        device->EndScene();
        return Read();
    }

    // The demo level as the build packs it in `folder`, with the managers its script expects (a sound manager
    // without a device: its sound commands do nothing). False when the script cannot be read or fails.
    bool LoadDemoLevel(const std::string& folder) {
        files::GetFileManager()->SetWorkingDirectory(folder);
        std::ifstream script(folder + "/main.qsc");
        if (!script)
            return false;
        const std::string text((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
        // The level's other scripts, which it runs by name ("script player").
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".qsc")
                continue;
            std::ifstream in(entry.path());
            scripts.files[entry.path().filename().string()] =
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        Ok("set QODMGR /sys/qodmgr");
        Ok("create cobjanimmgr /sys/objanimmgr; set OBJANIMMGR /sys/objanimmgr");
        Ok("create csoundmgr /sys/soundmgr; set SOUNDMGR /sys/soundmgr");
        objects().DeleteObject("/gfx/scene"); // the level script makes its own
        std::string result;
        const bool ok = kernel->Eval(text, &result);
        EXPECT_TRUE(ok) << result;
        return ok;
    }

    // Where a world point lands on the screen.
    void ScreenOf(const math::Vec3& p, uint32_t& x, uint32_t& y) {
        auto* viewer = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
        math::Vec4 clip;
        math::Vec4Transform(clip, math::Vec4{p.x, p.y, p.z, 1.0f}, viewer->viewProjection);
        x = static_cast<uint32_t>((clip.x / clip.w * 0.5f + 0.5f) * Width);
        y = static_cast<uint32_t>((0.5f - clip.y / clip.w * 0.5f) * Height);
    }

    // Whole scenes allow a little rounding of another build of the rasteriser: 3 steps, 4 pixels.
    void ExpectGolden(const std::string& name, const std::vector<uint8_t>& pixels) {
        EXPECT_EQ(testsupport::CompareGolden(GOLDEN_DIR, name, testsupport::Crop(pixels, Width, 0, 0, Width, Height),
                                             Width, Height, 3, 4),
                  "");
    }

    static int Brightness(uint32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF); }

    testsupport::TempDir dir;
    mesh::CQODManager* manager = nullptr;
    std::unique_ptr<game::IFrameContext> context;

private:
    static math::Vec3 Normalized(const math::Vec3& v) {
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return {v.x / l, v.y / l, v.z / l};
    }

    static math::Vec3 Cross(const math::Vec3& a, const math::Vec3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }

    // The rotation whose forward axis points from `from` to `to`, with up as close to y as it allows.
    static math::Quat LookRotation(const math::Vec3& from, const math::Vec3& to) {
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
};

} // namespace testsupport
