#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commandline.h"
#include "app/services.h"
#include "core/log.h"
#include "core/tclmanager.h"
#include "game/gamemanager.h"
#include "game/interfaces.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "media/inputcodes.h"
#include "media/inputmgr.h"
#include "media/videoplayer.h"
#include "mesh/classes.h"
#include "platform/gfx/nulldevice.h"
#include "platform/os/windowsystem.h"
#include "render/classes.h"
#include "render/renderdevice.h"
#include "soundfixture.h"
#include "support/clipfixture.h"
#include "support/fakeclock.h"
#include "support/fakenetwork.h"
#include "support/tclclock.h"

namespace {

using media::CVideoPlayer;

// An input manager for the cutscene loop: at each input step it notes the time and the subtitle on screen, and it
// reports the action mask that the test's function gives for the time since the first step.
class ProbeInput final : public app::IInputManager {
public:
    std::function<uint32_t(uint64_t ms)> mask = [](uint64_t) { return 0u; };
    std::vector<std::pair<uint64_t, std::string>> seen;
    uint64_t startMs = 0;
    uint32_t held = 0;

    bool InitInput(platform::WindowSystem*) override { return true; }
    int Update(float) override {
        const uint64_t now = platform::NowMs();
        if (seen.empty())
            startMs = now;
        render::CRenderDevice* device = render::GetRenderDevice();
        seen.emplace_back(now - startMs,
                          device && device->Overlays().SubtitleShown() ? device->Overlays().SubtitleText() : "");
        previous_ = current_;
        current_ = seen.size() == 1 ? held : mask(now - startMs);
        return 0;
    }
    void SetInactive(bool) override {}
    void Acquire() override {}
    void Unacquire() override {}
    bool ChangeDevice(const std::string&) override { return true; }
    uint32_t CurrentActions() const override { return current_; }
    uint32_t PreviousActions() const override { return previous_; }
    void PushKeyEvent(const app::KeyEvent&) override {}
    bool PopKeyEvent(app::KeyEvent&) override { return false; }
    char32_t ScanCodeToAscii(int) const override { return 0; }
    float GetStickAxis(int) const override { return 0; }
    int GetDeviceAxis(int) const override { return 0; }
    bool AnalogButtonPressed(int) const override { return false; }
    bool DeviceButtonWentDown(int) const override { return false; }

    // The subtitle shown at the first step at or after the time.
    std::string SubtitleAt(uint64_t ms) const {
        for (const auto& [t, text] : seen)
            if (t >= ms)
                return text;
        return "(not reached)";
    }

private:
    uint32_t current_ = 0;
    uint32_t previous_ = 0;
};

class VideoTest : public soundtest::SoundTest {
protected:
    void InstallClasses() override {
        SoundTest::InstallClasses();
        render::InstallRenderClasses();
        mesh::InstallMeshClasses();
    }
    void SetUp() override {
        SoundTest::SetUp();
        screen = StartNullDevice();
        screen->EnableSubtitles(true);
        Ok("create cvideoplayer /sys/vp");
        player = media::GetVideoPlayer();
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(player->Init()) << player->LastError();
        ASSERT_GT(player->VideoTexture(), 0);
    }
    void TearDown() override {
        inputAttached.reset();
        SoundTest::TearDown();
    }

    // The frame (from 1) whose colour the video texture's top-left corner shows.
    uint32_t TextureFrame(uint32_t frames) {
        platform::gfx::Texture* texture = screen->Textures().GetTextureObject(player->VideoTexture());
        platform::gfx::LockedRect locked;
        EXPECT_TRUE(texture->LockRect(0, locked));
        const auto* bits = static_cast<const uint8_t*>(locked.bits);
        const uint32_t shown = testsupport::NearestFrame(bits + size_t(8) * locked.pitch + 16 * 4, frames) + 1;
        texture->UnlockRect(0);
        return shown;
    }

    // Runs the level's video step with the frame time, the clock moving by the same time.
    void Step(uint32_t ms) {
        clock.Advance(ms);
        player->StepAndDecode(float(ms) * 0.001f);
    }

    void UseProbeInput() { inputAttached.emplace(app::inputManagerSlot, &input); }

    testsupport::FakeClock clock;
    render::CRenderDevice* screen = nullptr;
    CVideoPlayer* player = nullptr;
    ProbeInput input;
    std::optional<core::ServiceAttachment<app::IInputManager>> inputAttached;
};

TEST_F(VideoTest, ACommunicationClipDecodesItsFramesIntoTheVideoTextureInOrder) {
    dir.Write("comms/level1.bik", testsupport::ColorClip(45, 10));
    Ok("/sys/vp.setpath comms/; /sys/vp.setcomseq Level1");
    ASSERT_TRUE(player->IsOpen()) << player->LastError();
    EXPECT_EQ(player->EndFrame(), 45u);
    // Clips start on frames 1 + 15k: 1500 ms at 10 frames per second is frame 16, 1000 ms (frame 11) is refused.
    Ok("/sys/vp.addentry 7 1500 1200 2 0 0 {}");
    EXPECT_EQ(Err("/sys/vp.addentry 8 1000 500 2 0 0 {}"), "TCLScript: vp.addentry - Illegal Entry.");
    EXPECT_EQ(Err("/sys/vp.addentry 8 3000 2000 2 0 0 {}"), "TCLScript: vp.addentry - Illegal Entry.");
    EXPECT_EQ(player->Entries().at(7).startFrame, 16u);
    EXPECT_EQ(player->Entries().at(7).endFrame, 28u);
    Ok("/sys/vp.playcomseq 7");
    Step(100); // taken from the queue
    EXPECT_TRUE(player->EntryPending());
    Step(100); // started: the seek lands on frame 16, which is due at once
    ASSERT_TRUE(player->Playing());
    ASSERT_TRUE(player->FrameReady());
    std::vector<uint32_t> shown{TextureFrame(45)};
    while (player->Playing() && shown.size() < 20) {
        Step(100);
        shown.push_back(TextureFrame(45));
    }
    std::vector<uint32_t> expected;
    for (uint32_t f = 16; f < 28; ++f)
        expected.push_back(f);
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(player->FrameReady());
    EXPECT_EQ(Ok("/sys/vp.isplaying"), "0");

    // Back to an earlier clip: the seek never shows a frame of the wrong place.
    Ok("/sys/vp.addentry 1 0 500 1 0 0 {}; /sys/vp.playcomseq 1");
    Step(100);
    Step(100);
    ASSERT_TRUE(player->FrameReady());
    EXPECT_EQ(TextureFrame(45), 1u);
}

// A clip that starts far into its file: the frames before it are decoded over more than one frame of the game, a
// bounded share in each, the earlier picture staying meanwhile; then the clip plays on in order.
TEST_F(VideoTest, AClipStartingFarIntoItsFileIsReachedOverTwoStepsAndThenPlaysInOrder) {
    dir.Write("level1.bik", testsupport::ColorClip(60, 10));
    Ok("/sys/vp.setcomseq level1; /sys/vp.addentry 5 3000 1000 2 0 0 {}; /sys/vp.playcomseq 5");
    EXPECT_EQ(player->Entries().at(5).startFrame, 31u);
    Step(100); // taken from the queue
    Step(100); // started: frame 31 lies further than one step decodes
    EXPECT_TRUE(player->Playing());
    EXPECT_FALSE(player->FrameReady());
    std::vector<uint32_t> shown;
    while (player->Playing() && shown.size() < 20) {
        Step(100);
        EXPECT_TRUE(player->FrameReady() || !player->Playing());
        if (player->FrameReady())
            shown.push_back(TextureFrame(60));
    }
    // The entry's second ends it on time, as ever: the step that waited for frame 31 was its first.
    std::vector<uint32_t> expected;
    for (uint32_t f = 32; f < 40; ++f)
        expected.push_back(f);
    EXPECT_EQ(shown, expected);
}

TEST_F(VideoTest, AHiddenClipRunsWithoutEverMarkingAFrameReady) {
    dir.Write("level1.bik", testsupport::ColorClip(30, 10));
    Ok("/sys/vp.setcomseq level1; /sys/vp.addentry 3 0 1000 11 0 0 {}; /sys/vp.playcomseq 3");
    EXPECT_TRUE(player->Entries().at(3).hidden);
    bool everReady = false;
    for (int i = 0; i < 20; ++i) {
        Step(100);
        everReady = everReady || player->FrameReady();
    }
    EXPECT_FALSE(everReady);
    EXPECT_FALSE(player->Playing());
}

class VideoLoopback : public VideoTest {
protected:
    std::unique_ptr<platform::audio::AudioDevice> MakeDevice() override {
        std::string error;
        auto made = platform::audio::CreateLoopbackAudioDevice(22050, error);
        EXPECT_NE(made, nullptr) << error;
        return made;
    }
};

TEST_F(VideoLoopback, AClipsSoundReachesTheSoundDevice) {
    dir.Write("level1.bik", testsupport::ColorClip(30, 10, true));
    Ok("/sys/vp.setcomseq level1; /sys/vp.addentry 1 0 2900 1 0 0 {}; /sys/vp.playcomseq 1");
    ASSERT_NE(player->SoundOutput(), nullptr);
    std::vector<float> mix(2205 * 2);
    double energy = 0;
    for (int i = 0; i < 40; ++i) {
        Step(100);
        ASSERT_TRUE(device->Render(mix.data(), 2205));
        for (float v : mix)
            energy += double(v) * v;
    }
    // The 440 Hz tone at about a third of full scale, for most of three seconds.
    EXPECT_GT(energy, 0.05 * 2 * 22050);

    // At volume 0 nothing is heard.
    Ok("/sys/vp.setvolcomseq 0; /sys/vp.playcomseq 1");
    energy = 0;
    for (int i = 0; i < 20; ++i) {
        Step(100);
        ASSERT_TRUE(device->Render(mix.data(), 2205));
        for (float v : mix)
            energy += double(v) * v;
    }
    EXPECT_LT(energy, 1e-6);
}

// Frame capture records the communication sequence from its start, without its sound.
TEST_F(VideoLoopback, RestartingTheSequenceOpensItAgainFromItsStartWithoutSound) {
    dir.Write("level1.bik", testsupport::ColorClip(30, 10, true));
    Ok("/sys/vp.setcomseq level1; /sys/vp.addentry 1 0 2900 1 0 0 {}; /sys/vp.playcomseq 1");
    for (int i = 0; i < 10; ++i)
        Step(100);
    ASSERT_GT(player->CurrentFrame(), 1u);
    ASSERT_NE(player->SoundOutput(), nullptr);
    player->RestartComSeq();
    EXPECT_TRUE(player->IsOpen());
    EXPECT_EQ(player->CurrentName(), "level1");
    EXPECT_EQ(player->CurrentFrame(), 1u) << "frames count from 1";
    EXPECT_EQ(player->SoundOutput(), nullptr);
    EXPECT_FALSE(player->Playing());
    // A closed sequence stays closed: its name may be an earlier level's.
    player->Close();
    player->RestartComSeq();
    EXPECT_FALSE(player->IsOpen());
}

TEST_F(VideoTest, TheQueueKeepsTypeOrderAndFirstComeFirstWithinAType) {
    for (int id : {1, 2, 3, 4, 5})
        Ok("/sys/vp.addentry " + std::to_string(id) + " 0 1000 " + std::to_string(id == 5 ? 1 : (id % 2) + 2) +
           " 0 500 {}");
    // Types: 1 -> 3, 2 -> 2, 3 -> 3, 4 -> 2, 5 -> 1.
    Ok("/sys/vp.playcomseq 1; /sys/vp.playcomseq 2; /sys/vp.playcomseq 3; /sys/vp.playcomseq 4;"
       "/sys/vp.playcomseq 5; /sys/vp.playcomseq 99");
    std::vector<int32_t> order;
    for (const auto& item : player->Queue())
        order.push_back(item.id);
    EXPECT_EQ(order, (std::vector<int32_t>{5, 2, 4, 1, 3}));
    // The first item queued into an empty, idle queue waits no delay; the others their entry's.
    EXPECT_EQ(player->Queue().back().delay, 0.5f);
    Ok("/sys/vp.clearqueue; /sys/vp.playcomseq 1");
    EXPECT_EQ(player->Queue().front().delay, 0.0f);
}

TEST_F(VideoTest, QueuedClipsPlayOneAfterTheOtherAndTimedOutOnesGo) {
    // Without a video file the clips still run at 30 frames per second, with their subtitles.
    Ok("/sys/vp.addentry 1 0 1000 2 0 0 one; /sys/vp.addentry 2 0 1000 2 0 0 two;"
       "/sys/vp.addentry 3 0 1000 3 500 0 late");
    Ok("/sys/vp.playcomseq 1; /sys/vp.playcomseq 2; /sys/vp.playcomseq 3");
    std::vector<std::string> subtitles;
    for (int i = 0; i < 40; ++i) {
        Step(100);
        const std::string text = screen->Overlays().SubtitleShown() ? screen->Overlays().SubtitleText() : "";
        if (!text.empty() && (subtitles.empty() || subtitles.back() != text))
            subtitles.push_back(text);
    }
    // Item 3 waited past its half second behind the others and was dropped unplayed.
    EXPECT_EQ(subtitles, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(player->Queue().empty());
}

TEST_F(VideoTest, AType1ItemPastItsTimeoutInterruptsTheRunningClip) {
    Ok("/sys/vp.addentry 1 0 5000 2 0 0 long; /sys/vp.addentry 2 0 1000 1 300 0 urgent");
    Ok("/sys/vp.playcomseq 1");
    Step(100);
    Step(100);
    EXPECT_EQ(screen->Overlays().SubtitleText(), "long");
    Ok("/sys/vp.playcomseq 2");
    for (int i = 0; i < 5; ++i)
        Step(100);
    EXPECT_EQ(player->CurrentEntryId(), 2);
    EXPECT_EQ(screen->Overlays().SubtitleText(), "urgent");
}

TEST_F(VideoTest, GroupsPickNextPrevAndOnce) {
    struct Case {
        const char* mode;
        bool once;
        std::vector<int32_t> picks;
    };
    const Case cases[] = {
        {"next", false, {5, 6, 7, 5, 6}},
        {"prev", false, {5, 7, 6, 5, 7}},
        {"next", true, {5, 6, 7}},
        {"bogus", false, {}},
    };
    for (const Case& c : cases) {
        Ok("/sys/vp.clearentry; /sys/vp.clearqueue");
        for (int id : {5, 6, 7})
            Ok("/sys/vp.addentry " + std::to_string(id) + " 0 1000 3 0 0 {}");
        const std::string name = std::string("g") + c.mode + (c.once ? "1" : "0");
        Ok("/sys/vp.addgroup2 " + name + " k 5 7 " + (c.once ? "1" : "0"));
        // A new group starts at a random member; these cases start from the first.
        const_cast<media::ComSeqGroup&>(player->Groups().back()).offset = 0;
        for (int i = 0; i < 5; ++i)
            Ok("/sys/vp.playgroup " + name + " k " + c.mode);
        Ok("/sys/vp.playgroup " + name + " otherkey " + c.mode);
        std::vector<int32_t> picks;
        for (const auto& item : player->Queue())
            picks.push_back(item.id);
        EXPECT_EQ(picks, c.picks) << c.mode << c.once;
    }
}

TEST_F(VideoTest, SubtitleChunksFollowTheirMarksAndTheLastNeverWraps) {
    // 30 frames per second without a file: 2 s = 60 frames.
    Ok("/sys/vp.addentry 1 0 2000 1 0 0 \"first\\n500second\"");
    Ok("/sys/vp.playcomseq 1");
    Step(50);
    Step(50); // the clip starts with its first chunk
    EXPECT_EQ(screen->Overlays().SubtitleText(), "first");
    for (int i = 0; i < 6; ++i)
        Step(100);
    EXPECT_EQ(screen->Overlays().SubtitleText(), "second");

    // Marks that add up to more than the clip: the last chunk gets no time, not four billion milliseconds.
    Ok("/sys/vp.addentry 2 0 1000 1 0 0 \"a\\n3000b\"");
    player->Close();
    Ok("/sys/vp.playcomseq 2");
    Step(50);
    Step(50);
    EXPECT_EQ(player->NextSubtitleChunk(2), 0u);
}

TEST_F(VideoTest, VolumeIsKeptWithinZeroAndOne) {
    for (auto [in, out] : {std::pair{"1.5", "1.0"}, {"-0.5", "0.0"}, {"0.25", "0.25"}}) {
        Ok(std::string("/sys/vp.setvolcomseq ") + in);
        EXPECT_EQ(std::stof(Ok("/sys/vp.getvolcomseq")), std::stof(out));
    }
}

TEST_F(VideoTest, DamagedClipsEndCleanly) {
    std::vector<uint8_t> whole = testsupport::ColorClip(45, 10, true);
    dir.Write("garbage.bik", std::vector<uint8_t>(4000, 0x3C));
    dir.Write("truncated.bik", std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(whole.size() / 3)));
    // "setcomseq" succeeds as a command; the player keeps the reason.
    Ok("/sys/vp.setcomseq garbage");
    EXPECT_FALSE(player->IsOpen());
    EXPECT_EQ(player->LastError(), "ERROR: CVideoPlayer::SetComSeq(): Bink Handle invalid!");
    Ok("/sys/vp.setcomseq missing");
    EXPECT_EQ(player->LastError(), "ERROR: CVideoPlayer::SetComSeq(): Open File missing.bik failed!");
    Ok("/sys/vp.setcomseq truncated");
    ASSERT_TRUE(player->IsOpen()) << player->LastError();
    {
        Ok("/sys/vp.addentry 1 0 4400 1 0 0 {}; /sys/vp.playcomseq 1");
        Step(100);
        Step(100);
        ASSERT_TRUE(player->Playing());
        int steps = 0;
        while (player->Playing() && ++steps < 100)
            Step(100);
        // The clip ends where its data ends, well before its 44 frames.
        EXPECT_FALSE(player->Playing());
        EXPECT_LT(steps, 30);
    }
}

TEST_F(VideoTest, NamesThatLeaveTheGameFoldersAreRefused) {
    dir.Write("inside.bik", testsupport::ColorClip(15, 10));
    for (const char* name : {"../inside", "/etc/passwd", "a/../../inside", "x:inside"}) {
        Ok(std::string("/sys/vp.setcomseq {") + name + "}");
        EXPECT_FALSE(player->IsOpen()) << name;
    }
    // A drive prefix is dropped, so the name is searched below the game's folders.
    Ok("/sys/vp.setcomseq {C:\\inside}");
    EXPECT_TRUE(player->IsOpen());
    EXPECT_EQ(player->CurrentName(), "C:\\inside");
}

class Cutscene : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        app::GetConfigInfo()->SetString(app::CFG_GAM_PATHFMV, "movies/", false);
        dir.Write("movies/intro.bik", testsupport::ColorClip(20, 10, true));
        dir.Write("data/seq_subtitles_scripts/intro.qsc",
                  "addsubtitle 300 400 {Hello there}\naddsubtitle 1200 300 Later\n");
        UseProbeInput();
    }
};

TEST_F(Cutscene, PlaysToItsEndWithItsSubtitlesAtTheirTimes) {
    const uint64_t start = platform::NowMs();
    Ok("/sys/vp.playcutscene Intro");
    // 20 frames at 10 per second; the loop ends as the last frame falls due.
    EXPECT_GE(platform::NowMs() - start, 1800u);
    EXPECT_LE(platform::NowMs() - start, 2100u);
    EXPECT_EQ(input.SubtitleAt(200), "");
    EXPECT_EQ(input.SubtitleAt(260), "Hello there");
    EXPECT_EQ(input.SubtitleAt(700), "Hello there");
    EXPECT_EQ(input.SubtitleAt(1000), "");
    EXPECT_EQ(input.SubtitleAt(1160), "Later");
    // Afterwards the lists are empty, nothing plays and the subtitle is gone.
    EXPECT_TRUE(player->Subtitles().empty());
    EXPECT_FALSE(player->Playing());
    EXPECT_FALSE(screen->Overlays().SubtitleShown());
    EXPECT_FALSE(player->IsOpen());
}

TEST_F(Cutscene, AKeyPressSkipsItButAKeyHeldFromBeforeDoesNot) {
    input.mask = [](uint64_t ms) { return ms >= 500 ? uint32_t{media::IPT_PAUSE} : 0u; };
    uint64_t start = platform::NowMs();
    Ok("/sys/vp.playcutscene intro");
    EXPECT_GE(platform::NowMs() - start, 500u);
    EXPECT_LT(platform::NowMs() - start, 600u);

    input.seen.clear();
    input.held = media::IPT_PAUSE;
    input.mask = [](uint64_t) { return uint32_t{media::IPT_PAUSE}; };
    start = platform::NowMs();
    Ok("/sys/vp.playcutscene intro");
    EXPECT_GE(platform::NowMs() - start, 1800u);
}

TEST_F(Cutscene, TheGamesQuitRequestEndsItWithinAPassAndStartsNoOther) {
    input.mask = [this](uint64_t ms) {
        if (ms >= 500)
            player->RequestSkip();
        return 0u;
    };
    uint64_t start = platform::NowMs();
    Ok("/sys/vp.playcutscene intro");
    EXPECT_GE(platform::NowMs() - start, 500u);
    EXPECT_LT(platform::NowMs() - start, 600u);
    EXPECT_FALSE(player->Playing());
    // A quit that came before the next cutscene started: it is not played at all.
    input.seen.clear();
    start = platform::NowMs();
    Ok("/sys/vp.playcutscene intro");
    EXPECT_LT(platform::NowMs() - start, 100u);
    EXPECT_TRUE(input.seen.empty());
}

TEST_F(Cutscene, SlowPassesStillShowASubtitleWhoseStartTheyStepOver) {
    // Each input step takes 150 ms: no pass lands within 50 ms of 1.2 s.
    input.mask = [this](uint64_t) {
        clock.Advance(150);
        return 0u;
    };
    Ok("/sys/vp.playcutscene intro");
    bool later = false;
    for (const auto& [t, text] : input.seen)
        later = later || text == "Later";
    EXPECT_TRUE(later);
}

// Neither a missing video nor a missing or failing subtitle script stops the game: the command succeeds, and the
// script's error is not its result.
TEST_F(Cutscene, AMissingCutsceneSucceedsWithNoResult) {
    EXPECT_EQ(Ok("/sys/vp.playcutscene nothing"), "");
    EXPECT_EQ(player->LastError(), "CVideoPlayer::SetComSeq(): Open File movies/nothing.bik failed!");
    dir.Write("data/seq_subtitles_scripts/broken.qsc", "error {no such subtitles}\n");
    EXPECT_EQ(Ok("/sys/vp.playcutscene broken"), "");
}

TEST_F(Cutscene, UnderNobinkOrWithAnUnsafeNameNothingIsOpened) {
    app::CommandLineSwitches switches;
    switches.noVideo = true;
    auto nobink = std::make_unique<core::ServiceAttachment<const app::CommandLineSwitches>>(
        app::commandLineSwitchesSlot, &switches);
    uint64_t start = platform::NowMs();
    Ok("/sys/vp.playcutscene intro");
    EXPECT_LT(platform::NowMs() - start, 100u);
    EXPECT_EQ(player->LastError(), "CVideoPlayer::SetComSeq(): Open File movies/intro.bik failed!");
    nobink.reset();
    for (const char* name : {"../movies/intro", "/abs", "c:\\intro"}) {
        start = platform::NowMs();
        Ok(std::string("/sys/vp.playcutscene {") + name + "}");
        EXPECT_LT(platform::NowMs() - start, 100u) << name;
        EXPECT_TRUE(input.seen.empty());
    }
}

// The level's screen messages as drawn: what the frame hands to the renderer.
class MessageRecorder final : public game::ILevelRenderer {
public:
    std::vector<std::string> drawn;  // since the last look
    std::function<void()> onPresent; // what happens while the frame is being shown
    bool BeginScene(float) override { return true; }
    void EndScene() override {}
    bool Present() override {
        if (onPresent)
            onPresent();
        return true;
    }
    void SetFrameFog(float, float, uint32_t) override {}
    void SetLights(game::IFrameContext&) override {}
    void BeginMainView(const game::FrameView&) override {}
    void DrawPasses(game::IFrameContext&, const game::PassSwitches&) override {}
    void DrawCockpit(game::IFrameContext&, float) override {}
    void DrawFade() override {}
    void BlackFrame() override {}
    void ShowLoadingScreen(const std::string&) override {}
    void DrawWindows(core::CBase*, float) override {}
    bool SaveScreenshot(const std::string&) override { return true; }
    bool StatisticsShown() const override { return false; }
    void AddStatisticsText(std::string_view) override {}
    void DrawScreenText(const game::ScreenText& text) override {
        drawn.push_back(std::string(text.text.substr(0, text.characterLimit)) + " @" + std::to_string(int(text.x)) +
                        "," + std::to_string(int(text.y)));
    }
    void DrawMessageBox(app::CMessageBox&) override {}
    void DrawPauseMenu(const game::PauseMenuView&) override {}
    void DrawContinueOverlay(float) override {}
    void ClearSubtitle() override {}
    void SetShadows(bool) override {}
};

class CutsceneInALevel : public Cutscene {
protected:
    void InstallClasses() override {
        Cutscene::InstallClasses();
        game::InstallGameClasses();
    }
    void SetUp() override {
        Cutscene::SetUp();
        game::levelRendererSlot.Attach(&renderer);
        Ok("create clevelmgr /sys/levelmgr");
        level = game::GetLevelManager();
        ASSERT_NE(level, nullptr);
        // "Über" in the script's UTF-8 is drawn in Windows-1252.
        dir.Write("data/seq_subtitles_scripts/intro.qsc",
                  "addmsg 300 2000 40 60 \"\u00dcber den Bergen\"\naddmsg 1500 200 80 90 {Second}\n");
    }
    void TearDown() override {
        game::levelRendererSlot.Detach(&renderer);
        Cutscene::TearDown();
    }
    MessageRecorder renderer;
    game::CLevelMgr* level = nullptr;
};

// The press that skips the intro is handed to the level as spent, so that its pause menu waits for the next one; an
// intro played to its end hands nothing over.
TEST_F(CutsceneInALevel, ThePressThatSkipsItIsSpentForTheLevel) {
    Ok("/sys/vp.playcutscene intro");
    EXPECT_FALSE(level->skipPressHeld);
    input.mask = [](uint64_t ms) { return ms >= 500 ? uint32_t{media::IPT_PAUSE} : 0u; };
    Ok("/sys/vp.playcutscene intro");
    EXPECT_TRUE(level->skipPressHeld);
}

// The cutscene over a level with the keyboard of SDL's window (offscreen driver): Escape pressed and released as
// SDL reports it, read by the real input manager.
class CutsceneInALevelWithKeys : public CutsceneInALevel {
protected:
    static void SetUpTestSuite() { ::setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    void SetUp() override {
        CutsceneInALevel::SetUp();
        system = platform::CreateWindowSystem(false);
        platform::MainWindowDesc desc;
        desc.openGL = false;
        ASSERT_TRUE(system->CreateMainWindow(desc)) << system->LastError();
        inputAttached.reset();
        Ok("create cinputmgr /sys/inputmgr");
        keys = media::GetInputMgr();
        ASSERT_NE(keys, nullptr);
        ASSERT_TRUE(keys->InitInput(system.get()));
        keys->Update(0); // the keyboard is taken up: from now on its presses count
    }
    void TearDown() override {
        CutsceneInALevel::TearDown(); // the input manager goes with the kernel, before the window system
        system.reset();
    }
    void Tap(SDL_Scancode scancode, SDL_Keycode sym) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(system->NativeWindowHandle()));
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = scancode;
            e.key.keysym.sym = sym;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
    }
    void Escape() { Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }
    // One frame of the level: its input, then its picture.
    void Frame() {
        level->HandleInput(0.05f);
        level->UpdateFrame(0.05f);
    }

    std::unique_ptr<platform::WindowSystem> system;
    media::CInputMgr* keys = nullptr;
};

// The intro's last picture stays on the screen until the level has drawn and shown its first frame, which can take
// a second after loading: an Escape pressed meanwhile was meant for the intro, whether it played out or an earlier
// Escape skipped it, and does not open the pause menu. Once the level's own picture is shown, Escape pauses.
TEST_F(CutsceneInALevelWithKeys, AnEscapeWhileItsLastPictureIsStillShownDoesNotOpenThePauseMenu) {
    enum When { BeforeTheLevelsFirstFrame, WhileTheFirstFrameIsShown, AfterTheFirstFrame };
    struct Case {
        const char* name;
        bool skipped; // an Escape ended the intro at its start
        When when;
        bool pauses;
    };
    const Case cases[] = {
        {"played out, Escape before the level's first frame", false, BeforeTheLevelsFirstFrame, false},
        {"played out, Escape while the first frame is drawn", false, WhileTheFirstFrameIsShown, false},
        {"skipped, Escape again while the first frame is drawn", true, WhileTheFirstFrameIsShown, false},
        {"played out, Escape on the level's picture", false, AfterTheFirstFrame, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.skipped)
            Escape();
        const uint64_t start = platform::NowMs();
        Ok("/sys/vp.playcutscene intro");
        EXPECT_EQ(platform::NowMs() - start < 1000, c.skipped);
        if (c.when == BeforeTheLevelsFirstFrame)
            Escape();
        if (c.when == WhileTheFirstFrameIsShown)
            renderer.onPresent = [this] { Escape(); };
        Frame();
        renderer.onPresent = nullptr;
        if (c.when == AfterTheFirstFrame)
            Escape();
        Frame();
        Frame();
        EXPECT_EQ(level->pauseMenuOpen, c.pauses);
        if (!c.pauses) {
            Escape();
            Frame();
            EXPECT_TRUE(level->pauseMenuOpen) << "the next Escape";
        }
        Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); // continue
        Frame();
        Frame();
        ASSERT_FALSE(level->pauseMenuOpen);
    }
}

TEST_F(CutsceneInALevel, ItsScreenMessagesAreDrawnByTheLevelAtTheirTimesAndGoAtItsEnd) {
    // At each pass: the messages the level drew since the one before.
    std::vector<std::pair<uint64_t, std::vector<std::string>>> passes;
    input.mask = [&](uint64_t ms) {
        passes.emplace_back(ms, renderer.drawn);
        renderer.drawn.clear();
        EXPECT_TRUE(level->paused) << "the level stands still under the cutscene";
        return 0u;
    };
    Ok("/sys/vp.playcutscene intro");
    auto drawnAt = [&](uint64_t ms) -> std::string {
        for (const auto& [t, texts] : passes)
            if (t >= ms)
                return texts.empty() ? "" : texts.front();
        return "(not reached)";
    };
    EXPECT_EQ(drawnAt(200), "");
    EXPECT_EQ(drawnAt(330), "\xDC @40,60"); // typed out: one character at once
    EXPECT_EQ(drawnAt(1200), std::string("\xDC") + "ber den Bergen @40,60");
    EXPECT_EQ(drawnAt(1560), "S @80,90") << "the next message takes the same slot";
    // Afterwards the slot is empty, nothing more is drawn, and the level runs again.
    EXPECT_EQ(level->messages[0].text, "");
    EXPECT_LE(level->messages[0].timeLeft, 0.0f);
    EXPECT_FALSE(level->paused);
    renderer.drawn.clear();
    level->DrawMessages(0.02f);
    EXPECT_TRUE(renderer.drawn.empty());
}

// A level from another machine's pack that the player plays alone shows its cutscene as the player's own level does:
// the intro its level manager's event starts plays to its end while the player watches, which costs the level's
// scripts no time (each pass of the loop here costs the game thread 5 ms, 10 s in all, far past a call's limit and
// the share), and the watchdog does not end the game meanwhile. Before, the cutscene was refused ("not waited for")
// and the intro never showed.
TEST_F(CutsceneInALevel, ALevelFromAnotherMachinePlayedAloneShowsItsCutsceneAsThePlayersOwnLevelDoes) {
    std::vector<std::string> log;
    const int sink = core::AddLogSink([&](core::LogLevel, std::string_view text) { log.emplace_back(text); });
    std::atomic<bool> fired = false;
    core::CTclManager* interp = core::GetTclManager();
    interp->SetWatchdogAction([&](const std::string&) { fired = true; });
    interp->SetTimeLimits({.localMs = 60000, .networkCallMs = 50});
    testsupport::TestTclClock cpu;
    std::vector<std::pair<uint64_t, std::vector<std::string>>> passes;
    input.mask = [&](uint64_t ms) {
        cpu.Advance(5);
        passes.emplace_back(ms, renderer.drawn);
        renderer.drawn.clear();
        return 0u;
    };
    interp->SetLevelOrigin(core::Origin::OtherMachine);
    Ok("/sys/levelmgr.onevent intro {/sys/vp.playcutscene intro; set ::shown 1}");
    const uint64_t start = platform::NowMs();
    EXPECT_TRUE(level->FireEvent("intro")) << interp->GetResultText();
    EXPECT_GE(platform::NowMs() - start, 1800u) << "played to its end";
    EXPECT_EQ(Ok("set ::shown"), "1");
    bool message = false;
    for (const auto& [t, texts] : passes)
        message = message || (t >= 1200 && t < 1500 && !texts.empty() &&
                              texts.front() == std::string("\xDC") + "ber den Bergen @40,60");
    EXPECT_TRUE(message) << "its screen message was shown";
    for (const std::string& line : log)
        EXPECT_EQ(line.find("not waited for"), std::string::npos) << line;
    for (const std::string& line : log)
        EXPECT_EQ(line.find("stopped"), std::string::npos) << line;
    EXPECT_FALSE(interp->OtherMachineExhausted());
    EXPECT_FALSE(fired);
    core::RemoveLogSink(sink);
}

// A cutscene in a network game: the match goes on for the other players, so it plays over the level's frames.
class CutsceneInAMatch : public CutsceneInALevel {
protected:
    void SetUp() override {
        CutsceneInALevel::SetUp();
        Ok("/sys/levelmgr.onevent skipcutscene {incr ::skipped}; set ::skipped 0");
    }
    // Level frames of 50 ms, input first, for as long as the time says or the cutscene plays; at each the screen
    // messages the level drew (from its start, engine clock) and how often the cutscene's picture was drawn.
    struct Frame {
        uint64_t ms;
        std::vector<std::string> drawn;
        int pictures;
    };
    std::vector<Frame> Frames(uint64_t ms, uint64_t start) {
        std::vector<Frame> frames;
        const platform::gfx::Texture* picture = screen->Textures().GetTextureObject(player->VideoTexture());
        while (platform::NowMs() - start < ms) {
            gfx->ClearDraws();
            renderer.drawn.clear();
            clock.Advance(50);
            level->HandleInput(0.05f);
            level->UpdateFrame(0.05f);
            int pictures = 0;
            for (const platform::gfx::DrawRecord& draw : gfx->Draws())
                pictures += draw.textures[0] == picture;
            frames.push_back({platform::NowMs() - start, renderer.drawn, pictures});
        }
        return frames;
    }
    testsupport::FakeNetworkSink network;
    core::ServiceAttachment<core::INetworkSink> attached{core::networkSinkSlot, &network};
};

// Started by the level's own scripts or by a level from another machine, the cutscene returns at once, whoever asked:
// the level's frames go on, each with the cutscene's picture over its own and the screen messages over that, until
// its last frame; then the level's picture comes back, the messages go, and nothing was refused.
TEST_F(CutsceneInAMatch, ItPlaysOverTheLevelsFramesWhichGoOn) {
    for (const bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "a level from another machine" : "the level's own");
        if (foreign)
            core::GetTclManager()->SetLevelOrigin(core::Origin::OtherMachine);
        const uint64_t start = platform::NowMs();
        EXPECT_EQ(Ok("/sys/vp.playcutscene intro; set ::after 1"), "1");
        EXPECT_LT(platform::NowMs() - start, 50u);
        EXPECT_TRUE(player->CutscenePlaysOverLevel());
        const std::vector<Frame> frames = Frames(2500, start);
        EXPECT_FALSE(level->paused) << "the level runs on beneath it";
        bool typed = false;
        size_t first = 0;
        while (first < frames.size() && frames[first].pictures == 0)
            ++first;
        size_t last = first;
        while (last < frames.size() && frames[last].pictures == 1)
            ++last;
        for (const Frame& shown : frames)
            typed = typed || (shown.ms >= 300 && shown.ms < 800 && !shown.drawn.empty() &&
                              shown.drawn.front().starts_with("\xDC") && shown.drawn.front().ends_with(" @40,60"));
        EXPECT_TRUE(typed) << "its screen message";
        ASSERT_LT(last, frames.size());
        EXPECT_LE(frames[first].ms, 100u) << "the picture from its first decoded frame";
        EXPECT_GE(frames[last].ms, 1800u) << "to its last";
        EXPECT_LE(frames[last].ms, 2150u);
        for (size_t i = last; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].pictures, 0) << frames[i].ms;
        EXPECT_FALSE(player->CutscenePlaysOverLevel());
        EXPECT_FALSE(player->Playing());
        EXPECT_EQ(level->messages[0].text, "");
        EXPECT_EQ(Ok("set ::skipped"), "0");
    }
}

// Start (Escape) skips it as it skips one that holds the frames: the level hears "skipcutscene", the press opens no
// pause menu, and the next press does. So does the game's quit request, at the next frame.
TEST_F(CutsceneInAMatch, StartSkipsItAndOpensThePauseMenuOnlyAtTheNextPress) {
    input.mask = [](uint64_t ms) { return (ms >= 500 && ms < 700) || ms >= 900 ? uint32_t{media::IPT_PAUSE} : 0u; };
    uint64_t start = platform::NowMs();
    Ok("/sys/vp.playcutscene intro");
    std::vector<Frame> frames = Frames(800, start);
    EXPECT_FALSE(player->CutscenePlaysOverLevel());
    EXPECT_EQ(frames.back().pictures, 0);
    EXPECT_EQ(Ok("set ::skipped"), "1");
    EXPECT_FALSE(level->pauseMenuOpen);
    Frames(1000, start);
    EXPECT_TRUE(level->pauseMenuOpen);

    level->pauseMenuOpen = false;
    level->SetPause(false);
    input.mask = [](uint64_t) { return 0u; };
    start = platform::NowMs();
    Ok("/sys/vp.playcutscene intro");
    Frames(300, start);
    ASSERT_TRUE(player->CutscenePlaysOverLevel());
    player->RequestSkip();
    frames = Frames(400, start);
    EXPECT_FALSE(player->CutscenePlaysOverLevel());
    EXPECT_EQ(frames.back().pictures, 0);
}

} // namespace
