// The cutscene on OpenGL (llvmpipe, headless): the decoded frames reach the screen, stretched over the whole
// back buffer, with the subtitle on top.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "app/configinfo.h"
#include "files/filemgr.h"
#include "media/classes.h"
#include "media/videoplayer.h"
#include "render/glfixture.h"
#include "support/clipfixture.h"
#include "support/fakeclock.h"
#include "support/tempdir.h"

namespace {

class GlCutscene : public testsupport::GlRenderTest {
protected:
    static constexpr uint32_t W = 160;
    static constexpr uint32_t H = 120;

    void SetUp() override {
        files::InstallFilesClasses();
        media::InstallMediaClasses();
        GlRenderTest::SetUp();
        ASSERT_TRUE(device->Init(testsupport::HeadlessGlWindow::system, W, H, 0)) << device->GetErrorText();
        width = W;
        Ok("create cfilemgr sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        config->SetString(app::CFG_GAM_PATHFMV, "movies/", false);
        Ok("create cvideoplayer /sys/vp");
        player = media::GetVideoPlayer();
        ASSERT_TRUE(player->Init()) << player->LastError();
    }

    testsupport::TempDir dir;
    media::CVideoPlayer* player = nullptr;
};

// Reads the screen at every input step of the loop.
class ScreenProbe final : public app::IInputManager {
public:
    explicit ScreenProbe(std::function<void()> look) : look_(std::move(look)) {}
    int Update(float) override {
        look_();
        return 0;
    }
    bool InitInput(platform::WindowSystem*) override { return true; }
    void SetInactive(bool) override {}
    void Acquire() override {}
    void Unacquire() override {}
    bool ChangeDevice(const std::string&) override { return true; }
    uint32_t CurrentActions() const override { return 0; }
    uint32_t PreviousActions() const override { return 0; }
    void PushKeyEvent(const app::KeyEvent&) override {}
    bool PopKeyEvent(app::KeyEvent&) override { return false; }
    char32_t ScanCodeToAscii(int) const override { return 0; }
    float GetStickAxis(int) const override { return 0; }
    int GetDeviceAxis(int) const override { return 0; }
    bool AnalogButtonPressed(int) const override { return false; }
    bool DeviceButtonWentDown(int) const override { return false; }

private:
    std::function<void()> look_;
};

TEST_F(GlCutscene, TheFramesFillTheScreenInOrder) {
    dir.Write("movies/colors.bik", testsupport::ColorClip(10, 10));
    std::vector<uint32_t> frames;
    std::vector<int> distances;
    // Each pass takes 50 ms of the test's clock, however slow the rasteriser is.
    testsupport::FakeClock clock;
    ScreenProbe probe([&] {
        clock.Advance(50);
        const std::vector<uint8_t> p = Read();
        // Read gives B, G, R, A.
        for (auto [x, y] : {std::pair{5u, 5u}, std::pair{W - 5, H - 5}}) {
            const uint8_t* q = &p[(y * W + x) * 4];
            const uint32_t f = testsupport::NearestFrame(q, 10);
            const testsupport::Rgb c = testsupport::FrameColor(f);
            frames.push_back(f);
            distances.push_back(std::abs(c.b - q[0]) + std::abs(c.g - q[1]) + std::abs(c.r - q[2]));
        }
    });
    app::inputManagerSlot.Attach(&probe);
    Ok("/sys/vp.playcutscene colors");
    app::inputManagerSlot.Detach(&probe);
    ASSERT_GT(frames.size(), 10u);
    // Both corners show the same frame, and the frames never go back.
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        EXPECT_EQ(frames[i], frames[i + 1]);
        EXPECT_LT(distances[i], 24);
        if (i >= 2) {
            EXPECT_GE(frames[i], frames[i - 2]);
        }
    }
    EXPECT_GE(frames.back(), 7u);
}

} // namespace
