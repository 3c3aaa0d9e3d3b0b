// The cutscene on OpenGL (llvmpipe, headless): the decoded frames reach the screen, stretched over the whole
// back buffer, with the subtitle on top.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <functional>
#include <vector>

#include "app/configinfo.h"
#include "files/filemgr.h"
#include "media/classes.h"
#include "media/videoplayer.h"
#include "render/glfixture.h"
#include "support/clipfixture.h"
#include "support/fakeclock.h"
#include "support/golden.h"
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
    {
        core::ServiceAttachment<app::IInputManager> attached(app::inputManagerSlot, &probe);
        Ok("/sys/vp.playcutscene colors");
    }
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

// The demo's intro as the build makes it, with its subtitle script, on a screen of 640 x 480 with the subtitles on
// (as the demo's menu leaves them): each line shows over the picture's bottom from its start for its length, and
// not before. The subtitle's light grey letters are counted in the band it is drawn in.
class DemoIntroGl : public testsupport::GlRenderTest {
protected:
    static constexpr uint32_t W = 640;
    static constexpr uint32_t H = 480;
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
        ASSERT_TRUE(media::GetVideoPlayer()->Init());
        namespace fs = std::filesystem;
        const fs::path demo = VARNO_DEMO_DIR;
        fs::create_directories(fs::path(dir.Path()) / "movies");
        fs::create_directories(fs::path(dir.Path()) / "data/seq_subtitles_scripts");
        fs::copy_file(demo / "movies/intro.bik", fs::path(dir.Path()) / "movies/intro.bik");
        fs::copy_file(demo / "data/seq_subtitles_scripts/intro.qsc",
                      fs::path(dir.Path()) / "data/seq_subtitles_scripts/intro.qsc");
    }
    testsupport::TempDir dir;
};

TEST_F(DemoIntroGl, ItsSubtitlesShowAtTheirTimes) {
    device->EnableSubtitles(true);
    testsupport::FakeClock clock;
    struct Look {
        uint64_t ms;
        bool subtitle;
    };
    // The script's lines: from 0.9 s for 2.2 s, and from 3.3 s for 2 s.
    const Look looks[] = {{500, false}, {1500, true}, {2900, true}, {3200, false}, {4000, true}, {5100, true},
                          {5600, false}};
    std::vector<int> letters(std::size(looks), -1);
    uint64_t now = 0;
    ScreenProbe probe([&] {
        clock.Advance(50);
        now += 50;
        for (size_t i = 0; i < std::size(looks); ++i) {
            if (letters[i] >= 0 || now < looks[i].ms)
                continue;
            const std::vector<uint8_t> p = Read();
            int n = 0;
            // The band from y = 385 (of 480), the text from x = 48.
            for (uint32_t y = 386; y < 410; ++y)
                for (uint32_t x = 48; x < 600; ++x) {
                    const uint8_t* q = &p[(y * W + x) * 4];
                    n += q[0] > 170 && q[1] > 170 && q[2] > 170 && std::abs(q[0] - q[2]) < 16;
                }
            letters[i] = n;
            if (std::getenv("VARNO_KEEP_PICTURES") != nullptr)
                testsupport::WritePng("intro_" + std::to_string(looks[i].ms) + ".png",
                                      testsupport::Crop(p, W, 0, 0, W, H), W, H);
        }
    });
    {
        core::ServiceAttachment<app::IInputManager> attached(app::inputManagerSlot, &probe);
        Ok("/sys/vp.playcutscene intro");
    }
    for (size_t i = 0; i < std::size(looks); ++i) {
        ASSERT_GE(letters[i], 0) << "the intro ended before " << looks[i].ms << " ms";
        if (looks[i].subtitle)
            EXPECT_GT(letters[i], 150) << looks[i].ms << " ms";
        else
            EXPECT_LT(letters[i], 20) << looks[i].ms << " ms";
    }
}

} // namespace
