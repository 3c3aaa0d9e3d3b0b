// The level's renderer and the loading displays on the null graphics device: the loading picture with its fade,
// the black frame, the file manager's loading animation, and the frame's fog and depth ranges.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files/filemgr.h"
#include "render/framevisitcontext.h"
#include "render/levelrenderer.h"
#include "render/loadingview.h"
#include "render/renderfixture.h"
#include "render/scenelight.h"
#include "support/imagewriter.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"

namespace {

// A clock that moves on by a fixed step at every reading, so a loop that waits for time ends by itself.
class SteppingClock final : public platform::Clock {
public:
    // It goes on from well past the real clock, so a timer started on the real one before it came sees time pass
    // however long the fixture took to get here.
    explicit SteppingClock(uint64_t step) : now_(platform::NowMs() + 10000), step_(step) { platform::SetClock(this); }
    ~SteppingClock() override { platform::SetClock(nullptr); }
    uint64_t NowMs() override { return now_ += step_; }
    void SleepMs(uint32_t ms) override { now_ += ms; }

private:
    uint64_t now_;
    uint64_t step_;
};

class FixedLight final : public render::ISceneLight {
public:
    render::LightType GetLightType() const override { return render::LightType::Point; }
    const math::Vec3& GetLightPosition() const override { return position; }
    const math::Vec3& GetLightDirection() const override { return direction; }
    math::Vec3 GetLightColour() const override { return {0.5f, 0.25f, 1.0f}; }
    float GetLightRange() const override { return 40.0f; }
    math::Vec3 GetLightAttenuation() const override { return {1.0f, 0.1f, 0.01f}; }
    bool DrawIcon(const math::Mat4&) override { return true; }
    math::Vec3 position{1, 2, 3};
    math::Vec3 direction{0, -1, 0};
};

class LevelRendering : public testsupport::RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        files = std::make_unique<files::CFileManager>();
        files->SetWorkingDirectory(dir.Path());
        Create();
        files->SetLoadingAnimation(&device->LoadingView());
    }
    void TearDown() override {
        files.reset();
        RenderDeviceTest::TearDown();
    }
    testsupport::TempDir dir;
    std::unique_ptr<files::CFileManager> files;
    render::CLevelRenderer renderer;
};

TEST_F(LevelRendering, TheLoadingPictureFadesInOverOneSecondOfFrames) {
    dir.Write("loadscreens/mission1.png", testsupport::WriteImage("png", 64, 32, 0xFF808080u));
    config->SetInt(app::CFG_GFX_TEXSHRINK, 1);
    SteppingClock clock(100);
    const uint32_t before = gfx->PresentCount();
    renderer.ShowLoadingScreen("mission1");
    const int index = device->Textures().GetTextureIndex("mission1");
    ASSERT_GT(index, 0) << device->GetErrorText();
    EXPECT_EQ(files->loadingScreenTexture, index);
    EXPECT_TRUE(files->showProgress) << "switched on again after the picture's own reads";
    uint32_t w, h;
    ASSERT_TRUE(device->Textures().GetTextureSize(index, w, h));
    EXPECT_EQ(w, 64u) << "the loading picture is never shrunk";
    // Readings every 100 ms: frames at 100 .. 900 ms, one reading per frame plus the start.
    EXPECT_EQ(gfx->PresentCount() - before, 9u);
    EXPECT_EQ(device->Textures().GetCurrentTexturePath(), 0) << "the search path in force before is current again";
    EXPECT_EQ(device->Textures().GetTextureSearchPath(index), 1);
}

// The loading picture comes only from the player's own files: the player's menu pack, or a loose picture. A pack a host
// sent under the menu's name is never read for it, nor is a download that is open as the loading screen comes.
TEST_F(LevelRendering, TheLoadingPictureComesOnlyFromThePlayersOwnFiles) {
    const std::vector<uint8_t> png = testsupport::WriteImage("png", 64, 32, 0xFF808080u);
    const testsupport::PackFiles pictures = {{"loadscreens/sent.png", std::string(png.begin(), png.end())},
                                             {"loadscreens/own.png", std::string(png.begin(), png.end())}};
    dir.Write("downloads/menu.qrf", testsupport::MakePack(pictures));
    dir.Write("downloads/mp_canyon.qrf", testsupport::MakePack(pictures));
    SteppingClock clock(100);
    ASSERT_TRUE(files->OpenDownloadedPack("mp_canyon.qrf"));
    uint32_t before = gfx->PresentCount();
    renderer.ShowLoadingScreen("sent");
    EXPECT_LE(device->Textures().GetTextureIndex("sent"), 0);
    EXPECT_EQ(files->loadingScreenTexture, 0);
    EXPECT_EQ(gfx->PresentCount() - before, 1u) << "one black frame";
    EXPECT_EQ(files->GetResourceFileName(), nullptr);

    dir.Write("data/menu.qrf", testsupport::MakePack(pictures));
    renderer.ShowLoadingScreen("own");
    EXPECT_GT(device->Textures().GetTextureIndex("own"), 0);
    EXPECT_EQ(files->loadingScreenTexture, device->Textures().GetTextureIndex("own"));
}

TEST_F(LevelRendering, NoPictureOrAMissingOneGivesOneBlackFrame) {
    SteppingClock clock(100);
    for (const char* picture : {"", "nothing"}) {
        const uint32_t before = gfx->PresentCount();
        renderer.ShowLoadingScreen(picture);
        EXPECT_EQ(gfx->PresentCount() - before, 1u) << picture;
        EXPECT_EQ(files->loadingScreenTexture, 0);
    }
}

TEST_F(LevelRendering, TheBlackFrameEndsEveryFade) {
    device->Overlays().FadeTo(1000, 0xFFFFFFFFu, 0);
    const uint32_t before = gfx->PresentCount();
    renderer.BlackFrame();
    EXPECT_FALSE(device->Overlays().FadingTo());
    EXPECT_EQ(gfx->PresentCount() - before, 1u);
}

TEST_F(LevelRendering, TheLoadingAnimationDrawsAFrameAndReopensTheCallersScene) {
    files->loadingCaption = "Operation Dawn";
    files->loadingText = "Reach the relay station.";
    ASSERT_TRUE(device->BeginScene(0));
    const uint32_t before = gfx->PresentCount();
    device->LoadingView().DrawFrame(files::LoadingScreenState{files->loadingText, files->loadingCaption, 0, 5});
    EXPECT_EQ(gfx->PresentCount() - before, 1u);
    EXPECT_TRUE(device->InScene());
    device->EndScene();

    // Reads draw it through the file manager once the interval has passed.
    dir.Write("big.bin", std::string(100, 'x'));
    SteppingClock clock(100);
    std::string content;
    const uint32_t beforeRead = gfx->PresentCount();
    ASSERT_TRUE(files->ReadWholeFile("big.bin", content));
    EXPECT_GE(gfx->PresentCount() - beforeRead, 1u);
}

TEST_F(LevelRendering, TheFrameSetsFogTheMainViewAndTheNearRange) {
    ASSERT_TRUE(renderer.BeginScene(0.02f));
    renderer.SetFrameFog(100.0f, 3000.0f, 0xFF405060u);
    EXPECT_FLOAT_EQ(device->States().GetFogStart(), 100.0f);
    EXPECT_FLOAT_EQ(device->States().GetFogEnd(), 3000.0f);
    EXPECT_EQ(device->States().GetFogColor(), 0xFF405060u);
    game::FrameView view;
    renderer.BeginMainView(view);
    platform::gfx::Viewport viewport;
    device->Transforms().GetViewport(viewport);
    EXPECT_FLOAT_EQ(viewport.minZ, 0.05f);
    EXPECT_FLOAT_EQ(viewport.maxZ, 1.0f);
    render::FrameVisitContext context;
    FixedLight light;
    context.lights.push_back(&light);
    renderer.SetLights(context);
    ASSERT_EQ(device->Lights().GetLightRecords().size(), 1u) << "the context's lights become the frame's light records";
    const platform::gfx::Light& record = device->Lights().GetLightRecords()[0];
    EXPECT_FLOAT_EQ(record.range, 40.0f);
    EXPECT_FLOAT_EQ(record.attenuation1, 0.1f);
    EXPECT_FLOAT_EQ(record.diffuse.g, 0.25f);
    renderer.DrawPasses(context, game::PassSwitches{});
    renderer.DrawCockpit(context, 0.02f);
    device->Transforms().GetViewport(viewport);
    EXPECT_FLOAT_EQ(viewport.maxZ, 0.05f);
    renderer.DrawFade();
    renderer.EndScene();
    EXPECT_TRUE(renderer.Present());
    EXPECT_FALSE(renderer.StatisticsShown());
    device->SetStatisticsDisplay(true);
    EXPECT_TRUE(renderer.StatisticsShown());
    renderer.AddStatisticsText("time:");
    EXPECT_EQ(device->Overlays().GetStatsText(), "time:");
}

} // namespace
