#include "game/levelmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/classes.h"
#include "app/console.h"
#include "app/interfaces.h"
#include "app/services.h"
#include "core/log.h"
#include "core/services.h"
#include "files/filemgr.h"
#include "files/optionsblock.h"
#include "game/gamemanager.h"
#include "support/fakeclock.h"
#include "support/fakeinputmanager.h"
#include "support/fakenetwork.h"
#include "support/kernelfixture.h"
#include "support/qrffixture.h"
#include "support/tclclock.h"
#include "support/tempdir.h"
#include "world/levelworld.h"
#include "world/worldclasses.h"

#include "levelfixture.h"

using leveltest::Level;
using leveltest::LevelScript;
using leveltest::steps;

namespace {

// The texts of the message boxes the game shows while one lives: each is logged as "message box: TEXT".
class ShownBoxes {
public:
    ShownBoxes()
        : sink_(core::AddLogSink([this](core::LogLevel, std::string_view text) {
              if (text.starts_with("message box: "))
                  texts.emplace_back(text.substr(13));
          })) {}
    ~ShownBoxes() { core::RemoveLogSink(sink_); }
    ShownBoxes(const ShownBoxes&) = delete;
    ShownBoxes& operator=(const ShownBoxes&) = delete;

    std::vector<std::string> texts;

private:
    int sink_;
};

TEST_F(Level, LoadsFromItsPackRunsFramesUntilQuitAndLeavesCleanly) {
    Pack("mission01.qrf", {{"main.qsc", LevelScript(100)}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("mission01.qrf"));
    EXPECT_EQ(Ok("set LEVELMGR"), "/sys/levelmgr");
    EXPECT_EQ(Ok("set POS_OFF"), "-10000 -10000 -10000");
    EXPECT_EQ(level->Viewer(), objects().Lookup("/gfx/scene/viewer_000"));
    EXPECT_STREQ(files::GetFileManager()->GetResourceFileName(), "mission01.qrf");

    uint64_t start = clock.NowMs();
    level->Run();
    // Frames of 5 ms (the floor) until the timed script quits after 100 ms: game time keeps to real time.
    EXPECT_EQ(renderer.presented, 20);
    // The loop's first sleep is the first frame's 5 ms; every later frame sleeps its own 5 ms.
    EXPECT_EQ(clock.NowMs() - start, 100u);
    EXPECT_FALSE(level->finished);
    EXPECT_TRUE(level->Exit());
    EXPECT_EQ(Ok("set ::events"), "intro outro2 exit");
    EXPECT_EQ(objects().Lookup("/gfx"), nullptr);
    EXPECT_EQ(objects().Lookup("/ctrl"), nullptr);
    EXPECT_EQ(files::GetFileManager()->GetResourceFileName(), nullptr);
    EXPECT_EQ(renderer.black, 1);
}

TEST_F(Level, WithoutAMainScriptTheFirstPackEntryEndingWithTheLevelsNameRuns) {
    // The first in name order whose name ends with "mission03.qsc", as level packs made for the game expect.
    Pack("mission03.qrf", {{"amission03.qsc", LevelScript()}, {"mission03.qsc", "error wrong"}});
    EXPECT_TRUE(NewLevel()->LoadLevel("mission03.qrf"));
    objects().ReleaseObject(objects().Lookup("/sys/levelmgr"));
    // The scene root is the engine's to take away, not a script's.
    objects().DeleteObject("/gfx");
    objects().DeleteObject("/ctrl");
    Pack("mission04.qrf", {{"level_mission04.qsc", LevelScript()}, {"mission04.qsc.bak", "error wrong"}});
    EXPECT_TRUE(NewLevel()->LoadLevel("mission04.qrf"));
}

TEST_F(Level, AFailingScriptOrAMissingCameraRefusesTheLevel) {
    Pack("broken.qrf", {{"main.qsc", "create cscene /gfx/scene\nerror {script broke}"}});
    EXPECT_FALSE(NewLevel()->LoadLevel("broken.qrf"));
    objects().ReleaseObject(objects().Lookup("/sys/levelmgr"));
    objects().DeleteObject("/gfx");
    Pack("blind.qrf", {{"main.qsc", "create cscene /gfx/scene"}});
    EXPECT_FALSE(NewLevel()->LoadLevel("blind.qrf"));
}

// A level pack that is there but cannot be read: the box names the pack and what is wrong with it, not the
// script that could then not be found.
TEST_F(Level, ABrokenLevelPackIsNamedWithItsFaultInTheErrorBox) {
    ShownBoxes shown;
    struct Case {
        std::vector<uint8_t> bytes;
        const char* box;
    } cases[] = {
        {testsupport::RawPack().SetDirectoryOffset(4000).bytes, "cut.qrf: the pack's directory lies outside the file"},
        {std::vector<uint8_t>{'Q', 'R', 'S', 'F'}, "cut.qrf: the file is too short to be a pack"},
    };
    for (const Case& c : cases) {
        shown.texts.clear();
        root.Write("data/cut.qrf", c.bytes);
        EXPECT_FALSE(NewLevel()->LoadLevel("cut.qrf"));
        objects().ReleaseObject(objects().Lookup("/sys/levelmgr"));
        EXPECT_EQ(shown.texts, std::vector<std::string>{c.box});
    }
}

TEST_F(Level, AScriptTracesOnTheProgramsStandardOutput) {
    Pack("traced.qrf",
         {{"main.qsc", "tcl_puts \"level script ran\"\ntcl_puts stdout \"to stdout\"\n" + LevelScript()}});
    ::testing::internal::CaptureStdout();
    const bool loaded = NewLevel()->LoadLevel("traced.qrf");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(printed, "level script ran\nto stdout\n");
}

TEST_F(Level, TimeScaleFadesOnRealTime) {
    Pack("fade.qrf", {{"main.qsc", LevelScript(250)}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("fade.qrf"));
    level->FadeTimeScale(1000, 0.5f);
    level->Run(); // the timed exit runs on scaled time: a little more than 250 ms of real time
    EXPECT_NEAR(level->timeScale, 0.875f, 0.02f);
}

TEST_F(Level, PausedTimeDoesNotCountAndFramesKeepRendering) {
    Pack("pause.qrf", {{"main.qsc", LevelScript(50)}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("pause.qrf"));
    level->levelTimer.Init();
    level->SetPause(true);
    clock.Advance(10000);
    level->SetPause(false);
    EXPECT_LT(level->LevelTimeMs(), 100u);
}

TEST_F(Level, APausedLevelDrawsAtMostSixtyFramesASecond) {
    Pack("still.qrf", {{"main.qsc", LevelScript()}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("still.qrf"));
    level->SetPause(true);
    const uint64_t start = clock.NowMs();
    renderer.onPresent = [&] {
        clock.Advance(2); // a light frame
        if (clock.NowMs() - start >= 1000)
            level->RequestQuit();
    };
    level->Run();
    EXPECT_GE(renderer.presented, 58);
    EXPECT_LE(renderer.presented, 62);
}

TEST_F(Level, AFailedBeginSkipsTheWholeFrame) {
    Pack("lost.qrf", {{"main.qsc", LevelScript()}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("lost.qrf"));
    renderer.beginResult = false;
    level->UpdateFrame(0.1f);
    EXPECT_EQ(renderer.presented, 0);
    EXPECT_TRUE(renderer.fogColors.empty());
}

// The network's step, recorded among the frame's steps.
class RecordingNetworkStep : public game::INetworkStep {
public:
    void UpdateLevelFrame(float dt) override {
        steps.push_back("network");
        frameTimes.push_back(dt);
    }
    void UpdateIdle() override { ++idle; }
    std::vector<float> frameTimes;
    int idle = 0;
};

TEST_F(Level, EveryFrameStepsTheNetworkBeforeItsLogic) {
    RecordingNetworkStep network;
    core::ServiceAttachment attached(game::networkStepSlot, static_cast<game::INetworkStep*>(&network));
    Pack("net.qrf", {{"main.qsc", LevelScript(20)}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("net.qrf"));
    steps.clear();
    level->Run();
    ASSERT_EQ(network.frameTimes.size(), static_cast<size_t>(renderer.presented));
    EXPECT_FLOAT_EQ(network.frameTimes[0], 0.005f);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0], "network");
    EXPECT_EQ(steps[1], "begin");
    EXPECT_EQ(network.idle, 0);
}

// A frame of a slow machine advances the level by its own time: the level's timers keep real time down to two frames
// a second, and below that the level runs at half a second a frame. A timer of 1.5 s fires within a frame of 1.5 s of
// real time at 10, 5 and 2.5 frames a second, and at one frame a second after 3 s.
TEST_F(Level, ASlowMachinesFramesKeepTheLevelOnRealTimeDownToTwoFramesASecond) {
    for (const uint64_t frameMs : {100u, 200u, 400u, 1000u}) {
        SCOPED_TRACE(frameMs);
        RecordingNetworkStep network;
        core::ServiceAttachment attached(game::networkStepSlot, static_cast<game::INetworkStep*>(&network));
        Pack("slow.qrf", {{"main.qsc", LevelScript(1500)}});
        game::CLevelMgr* level = NewLevel();
        ASSERT_TRUE(level->LoadLevel("slow.qrf"));
        renderer.onPresent = [&] { clock.Advance(frameMs); };
        const uint64_t start = clock.NowMs();
        level->Run();
        const float advanced = static_cast<float>(std::min<uint64_t>(frameMs, 500)) * 0.001f;
        ASSERT_GT(network.frameTimes.size(), 2u);
        for (size_t i = 1; i < network.frameTimes.size(); ++i)
            EXPECT_FLOAT_EQ(network.frameTimes[i], advanced) << "frame " << i;
        const uint64_t fired = clock.NowMs() - start - frameMs; // the frame that fired it was presented too
        const uint64_t due = 1500 * frameMs / std::min<uint64_t>(frameMs, 500);
        EXPECT_GE(fired, due);
        EXPECT_LE(fired, due + frameMs + 5);
        renderer.onPresent = nullptr;
        EXPECT_TRUE(level->Exit());
        objects().ReleaseObject(objects().Lookup("/sys/levelmgr"));
    }
}

// A step that stalls the machine for a minute in one frame, as a driver can; it notes the time scale each frame
// runs at.
class StallingNetworkStep : public RecordingNetworkStep {
public:
    explicit StallingNetworkStep(testsupport::FakeClock& clock) : clock_(clock) {}
    void UpdateLevelFrame(float dt) override {
        RecordingNetworkStep::UpdateLevelFrame(dt);
        scales.push_back(game::GetLevelManager()->FrameTimeScale());
        if (frameTimes.size() == 3)
            clock_.Advance(60000);
    }
    std::vector<float> scales;

private:
    testsupport::FakeClock& clock_;
};

// A frame that stalls must not throw the game forward, and no time scale makes a frame advance the level by more than
// half a second: the stalled minute and a scale of 1000 (a host's, which made every body step its physics a thousand
// times a frame) each advance a frame by half a second, and what runs on real time (the screen messages, the cockpit,
// the music) still sees the frame's real time. Slow motion and fast-forward within the bound run as asked.
TEST_F(Level, AStalledFrameSlowsTheGameInsteadOfThrowingItForward) {
    const struct Row {
        float scale;
        int endAfterMs; // of level time
        float stalled;  // the level time of the stalled frame
        float after;    // and of the next
    } rows[] = {
        {1, 800, 0.5f, 0.005f},
        {0.25f, 800, 0.5f, 0.00125f},
        {4, 800, 0.5f, 0.02f},
        {1000, 5000, 0.5f, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scale);
        StallingNetworkStep network(clock);
        core::ServiceAttachment attached(game::networkStepSlot, static_cast<game::INetworkStep*>(&network));
        renderer.realTimes.clear();
        Pack("stall.qrf", {{"main.qsc", LevelScript(row.endAfterMs)}});
        game::CLevelMgr* level = NewLevel();
        ASSERT_TRUE(level->LoadLevel("stall.qrf"));
        level->SetTimeScale(row.scale);
        level->Run();
        ASSERT_GT(network.frameTimes.size(), 4u);
        EXPECT_FLOAT_EQ(network.frameTimes[3], row.stalled);
        EXPECT_FLOAT_EQ(*std::max_element(network.frameTimes.begin(), network.frameTimes.end()), row.stalled);
        // The frames after it are short again.
        EXPECT_FLOAT_EQ(network.frameTimes[4], row.after);
        EXPECT_FLOAT_EQ(renderer.realTimes.at(3), 60.0f);
        ASSERT_EQ(renderer.realTimes.size(), network.frameTimes.size());
        for (size_t i = 0; i < network.frameTimes.size(); ++i)
            EXPECT_NEAR(network.frameTimes[i] / network.scales[i], renderer.realTimes[i], 1e-4f * renderer.realTimes[i])
                << "frame " << i;
        EXPECT_TRUE(level->Exit());
        objects().ReleaseObject(objects().Lookup("/sys/levelmgr"));
    }
}

// A captured frame advances the level by its capture's step, also below two frames a second, so that the recording
// plays at the speed the level ran; a time scale beyond 1 is held to that step, or to half a second for a short one.
TEST_F(Level, ACapturedFrameAdvancesTheLevelByItsOwnStep) {
    const struct Row {
        float framesPerSecond;
        float scale;
        float advanced; // the level time of a captured frame
    } rows[] = {
        {1, 1, 1.0f}, {0.5f, 1, 2.0f}, {0.5f, 0.25f, 0.5f}, {1, 4, 1.0f}, {30, 1000, 0.5f}, {30, 2, 0.0666667f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.framesPerSecond << " " << row.scale);
        RecordingNetworkStep network;
        core::ServiceAttachment attached(game::networkStepSlot, static_cast<game::INetworkStep*>(&network));
        renderer.realTimes.clear();
        Pack("capture.qrf", {{"main.qsc", LevelScript(1000000)}});
        game::CLevelMgr* level = NewLevel();
        ASSERT_TRUE(level->LoadLevel("capture.qrf"));
        level->SetTimeScale(row.scale);
        level->CaptureFrames(row.framesPerSecond, 4 / row.framesPerSecond);
        level->Run();
        EXPECT_TRUE(level->finished);
        // The first two frames of a capture started before the level's first frame are 1 ms and the rest of a step.
        ASSERT_EQ(network.frameTimes.size(), 5u);
        for (size_t i = 2; i < network.frameTimes.size(); ++i) {
            EXPECT_NEAR(network.frameTimes[i], row.advanced, 1e-6f) << "frame " << i;
            EXPECT_NEAR(renderer.realTimes[i], 1 / row.framesPerSecond, 1e-6f) << "frame " << i;
        }
        EXPECT_TRUE(level->Exit());
        objects().ReleaseObject(objects().Lookup("/sys/levelmgr"));
    }
}

TEST_F(Level, FogColourBlendsTowardTheSunAndAverages) {
    Pack("fog.qrf", {{"main.qsc", LevelScript()}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("fog.qrf"));
    level->fogColor0 = {1, 0, 0, 1};
    level->fogColor1 = {0, 0, 1, 1};
    // The sun shines along the camera's view: the fog takes the colour towards the sun.
    level->UpdateFrame(0.0f);
    ASSERT_FALSE(renderer.fogColors.empty());
    EXPECT_EQ(renderer.fogColors.back(), 0xFFFF0000u);
    Ok("delete /gfx/scene/globalsun");
    level->UpdateFrame(0.0f);
    EXPECT_EQ(renderer.fogColors.back(), 0xFF800080u); // no light: half way
    level->averageFog = true;
    level->UpdateFrame(0.0f);
    EXPECT_EQ(renderer.fogColors.back(), 0xFF800080u);
}

} // namespace

namespace {

TEST_F(Level, OneFrameRunsItsStepsInOrder) {
    Pack("order.qrf", {{"main.qsc", LevelScript()}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("order.qrf"));
    EXPECT_EQ(steps, std::vector<std::string>{"tick0"}); // the load's one still tick
    steps.clear();
    level->UpdateFrame(0.02f);
    EXPECT_EQ(steps, (std::vector<std::string>{"begin", "tick", "camera", "collect", "fog", "lights", "view", "passes",
                                               "cockpit", "windows", "fade", "end", "present"}));
    steps.clear();
    level->UpdateFrame(0.0f); // the world stands still; the camera and the picture go on
    EXPECT_EQ(steps, (std::vector<std::string>{"begin", "camera", "collect", "fog", "lights", "view", "passes",
                                               "cockpit", "windows", "fade", "end", "present"}));
}

// The level's videos as the frame drives them.
class RecordingVideo final : public game::ILevelVideo {
public:
    void UpdateVideo(float) override { steps.push_back("video"); }
    void DecodeVideo() override { steps.push_back("decode"); }
    void RestartComSeq() override { ++restarts; }
    void DrawVideoInfo() override {}
    void PauseVideo(bool) override {}
    void CloseVideo() override {}
    bool CutscenePlaysOverLevel() const override { return false; }
    void DrawCutsceneOverLevel() override { steps.push_back("over"); }
    void SkipCutscene() override {}
    int restarts = 0;
};

TEST_F(Level, TheVideoIsDecodedBeforeAndAfterThePassesAndACaptureTakesItFromItsStart) {
    RecordingVideo video;
    core::ServiceAttachment attached(game::levelVideoSlot, static_cast<game::ILevelVideo*>(&video));
    game::CLevelMgr* level = Load("");
    steps.clear();
    level->UpdateFrame(0.02f);
    // The cockpit's communication window, drawn in the passes, shows the picture of this very frame; a cutscene over a
    // match's frames is drawn over the windows.
    EXPECT_EQ(steps, (std::vector<std::string>{"begin", "tick", "camera", "collect", "fog", "lights", "view", "video",
                                               "decode", "passes", "cockpit", "windows", "decode", "over", "fade",
                                               "end", "present"}));
    level->CaptureFrames(30, 1);
    EXPECT_EQ(video.restarts, 1);
    std::vector<long> decodes;
    for (int frame = 0; frame < 4; ++frame) {
        steps.clear();
        level->UpdateFrame(0.033f);
        decodes.push_back(std::count(steps.begin(), steps.end(), "decode"));
    }
    EXPECT_EQ(decodes, (std::vector<long>{2, 0, 2, 0})) << "every second captured frame";
}

TEST_F(Level, CaptureStartedBeforeTheFirstFrameUsesTheCaptureTimesThenEndsTheLevel) {
    Pack("capture.qrf", {{"main.qsc", LevelScript(100000)}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("capture.qrf"));
    level->capturing = true;
    level->captureFramesLeft = 60;
    uint64_t start = clock.NowMs();
    level->Run();
    EXPECT_TRUE(level->finished);
    ASSERT_EQ(renderer.realTimes.size(), 61u);
    EXPECT_FLOAT_EQ(renderer.realTimes[0], 0.001f);
    EXPECT_NEAR(renderer.realTimes[1], 0.032333334f, 1e-6f);
    EXPECT_NEAR(renderer.realTimes[2], 0.033333334f, 1e-6f);
    EXPECT_EQ(clock.NowMs() - start, 5u); // capture frames never sleep
    EXPECT_EQ(Ok("set ::events"), "intro");
}

TEST_F(Level, AZeroTimeScaleStopsTheWorldButNotRealTime) {
    Pack("still.qrf", {{"main.qsc", LevelScript(30)}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("still.qrf"));
    level->SetTimeScale(0.0f);
    level->missionFailed = true;
    level->continueCountdown = 0.05f;
    level->Run(); // the mission-failed countdown runs on real time and ends the level
    for (float t : renderer.realTimes)
        EXPECT_TRUE(std::isfinite(t));
    EXPECT_LE(renderer.presented, 12);
}

// Three missions, each finishing itself after a moment; the main loop carries the player through them.
class Missions : public Level {
protected:
    void SetUp() override {
        Level::SetUp();
        // Each mission ends itself as finished a moment after it starts.
        for (const char* name : {"a", "b", "c"}) {
            Pack(std::string(name) + ".qrf",
                 {{"main.qsc", LevelScript(100000) + "create cbase /ctrl/fin\n"
                                                     "/ctrl/fin.onevent go {$LEVELMGR.missionsuccessful}\n"
                                                     "/ctrl/fin.delayevent go 20\n"}});
            game->AddMission(name, std::string("data/") + name + ".qrf", "");
        }
        game->Options().SetInt(game::OptionsBlock::FreeMissions, 1);
    }
    std::string Current() const { return game::GetLevelManager() ? game->currentLevel : std::string("<no level>"); }
};

TEST_F(Missions, FinishingTheNewestMissionLoadsTheNextAndTheLastReturnsToTheMenu) {
    ASSERT_TRUE(game->LoadLevel("a.qrf"));
    game->RunLevelIteration(game::GetLevelManager());
    EXPECT_EQ(Current(), "b.qrf");
    EXPECT_EQ(game->Options().GetInt(game::OptionsBlock::LastMission), 1);
    game->RunLevelIteration(game::GetLevelManager());
    EXPECT_EQ(Current(), "c.qrf");
    game->RunLevelIteration(game::GetLevelManager());
    EXPECT_EQ(Current(), "<no level>");
    EXPECT_EQ(game->Options().GetInt(game::OptionsBlock::FreeMissions), 3);
}

// The progress of a won mission is on disk once the mission is won, however the level ends afterwards: the player
// may close the window while the level shows the win or plays its outro.
TEST_F(Missions, AWonMissionIsSavedWhenWonEvenWhenTheGameIsClosedBeforeTheLevelEnds) {
    // In this order: once closed, the game stays asked to quit.
    const struct {
        const char* name;
        bool whileLoading;  // run by the level's main script, else 20 ms into mission b
        const char* script; // after game variable 7 is set to 42
    } rows[] = {
        {"ended in order", false, "$LEVELMGR.missionsuccessful"},
        {"closed during the outro", false, "$LEVELMGR.onevent outro exit; $LEVELMGR.missionsuccessful"},
        {"closed while the win is shown", false,
         "$LEVELMGR.missionwon; /ctrl/fin.onevent close exit; /ctrl/fin.delayevent close 20"},
        {"won while the level loads, closed while the win is shown", true,
         "$LEVELMGR.missionwon; /ctrl/fin.onevent close exit; /ctrl/fin.delayevent close 20"},
        {"successful while the level loads, closed during the outro", true,
         "$LEVELMGR.onevent outro exit; $LEVELMGR.missionsuccessful"},
    };
    game::OptionsBlock profile;
    profile.SetInt(game::OptionsBlock::Version, game::OptionsBlock::ValidVersion);
    profile.SetProfileName("Ace");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        profile.SetInt(game::OptionsBlock::FreeMissions, 1);
        ASSERT_TRUE(game->ApplyOptions(&profile));
        game->profileFileName = "101";
        ASSERT_TRUE(game->SaveOptions());
        const std::string won = std::string("$LEVELMGR.setgamevar 7 42; ") + r.script;
        Pack("b.qrf",
             {{"main.qsc", LevelScript(100000) + "create cbase /ctrl/fin\n" +
                               (r.whileLoading ? won + "\n"
                                               : "/ctrl/fin.onevent go {" + won + "}\n/ctrl/fin.delayevent go 20\n")}});
        game->currentLevel.clear(); // as the menu leaves it
        ASSERT_TRUE(game->LoadLevel("b.qrf"));
        game->RunLevelIteration(game::GetLevelManager());
        game::OptionsBlock saved;
        const std::string bytes = root.Read("savegames/101/101.sav");
        ASSERT_EQ(bytes.size(), game::OptionsBlock::Size);
        std::memcpy(saved.Data(), bytes.data(), bytes.size());
        EXPECT_EQ(saved.GetInt(game::OptionsBlock::FreeMissions), 2);
        EXPECT_EQ(saved.GetGameVar(7), 42);
        // The mission after it, loaded when the level ended in order, is not played here.
        if (game::CLevelMgr* level = game::GetLevelManager()) {
            level->Exit();
            objects().ReleaseObject(level);
        }
    }
}

TEST_F(Missions, ReplayingAnEarlierMissionReturnsToTheMenu) {
    game->Options().SetInt(game::OptionsBlock::FreeMissions, 2);
    ASSERT_TRUE(game->LoadLevel("a.qrf"));
    game->RunLevelIteration(game::GetLevelManager());
    EXPECT_EQ(Current(), "<no level>");
    EXPECT_EQ(game->Options().GetInt(game::OptionsBlock::FreeMissions), 2);
}

TEST_F(Missions, ARestartFromTheLevelsScriptLoadsTheSameLevelAgain) {
    ASSERT_TRUE(game->LoadLevel("b.qrf"));
    Ok("/sys/gamemgr.restartlevel");
    game->RunLevelIteration(game::GetLevelManager());
    EXPECT_EQ(Current(), "b.qrf");
    EXPECT_NE(game::GetLevelManager(), nullptr);
}

TEST_F(Missions, StartingAnotherLevelFromARunningOneIsRefusedAndNothingIsQueued) {
    ASSERT_TRUE(game->LoadLevel("a.qrf"));
    EXPECT_FALSE(game->LoadLevel("c.qrf"));
    Ok("/sys/gamemgr.startlevel c.qrf");
    game->RunLevelIteration(game::GetLevelManager());
    EXPECT_EQ(Current(), "b.qrf") << "the mission flow goes on as if no start had been asked for";
    game::GetLevelManager()->RequestQuit();
    game->RunLevelIteration(game::GetLevelManager());
    game->ServeRequests();
    EXPECT_EQ(Current(), "<no level>");
}

TEST_F(Missions, ClearMemIsServedOnlyWithoutALevel) {
    // A level's script asks for it while loading: refused, so the level keeps its timed scripts and its state.
    Pack("d.qrf", {{"main.qsc", LevelScript(100000) + "set ::kept 1\n/sys/gamemgr.clearmem\n"}});
    ASSERT_TRUE(game->LoadLevel("d.qrf"));
    const size_t timers = objects().PendingTimers();
    ASSERT_GT(timers, 0u);
    game->ServeRequests();
    EXPECT_EQ(objects().PendingTimers(), timers);
    EXPECT_EQ(Ok("info exists ::kept"), "1");
    game::GetLevelManager()->RequestQuit();
    game->RunLevelIteration(game::GetLevelManager());
    ASSERT_EQ(game::GetLevelManager(), nullptr);

    // Asked for without a level, then overtaken by a level's load: dropped, the new level keeps its own.
    Ok("/sys/gamemgr.clearmem");
    ASSERT_TRUE(game->LoadLevel("a.qrf"));
    const size_t levelTimers = objects().PendingTimers();
    game->ServeRequests();
    EXPECT_EQ(objects().PendingTimers(), levelTimers);
    game::GetLevelManager()->RequestQuit();
    game->RunLevelIteration(game::GetLevelManager());

    // Without a level it is served: timed scripts and script state go.
    Ok("set ::kept 2; create cbase /waiting; /waiting.onevent later {}; /waiting.delayevent later 1000");
    Ok("/sys/gamemgr.clearmem");
    game->ServeRequests();
    EXPECT_EQ(objects().PendingTimers(), 0u);
    EXPECT_EQ(Ok("info exists ::kept"), "0");
}

TEST_F(Missions, AMissingPackOrScriptLeavesNoLevelAndNothingCrashes) {
    EXPECT_FALSE(game->LoadLevel("nothing.qrf"));
    EXPECT_EQ(game::GetLevelManager(), nullptr);
    EXPECT_EQ(Ok("exists /sys/inputmgr"), "1"); // the managers are made anew
}

} // namespace

namespace {

TEST_F(Level, AScreenshotRequestWritesOneNumberedFileAndTheStatisticsGetTheirLines) {
    Pack("shot.qrf", {{"main.qsc", LevelScript()}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("shot.qrf"));
    Ok("/sys/levelmgr.savescreenshot");
    level->UpdateFrame(0.02f);
    ASSERT_EQ(renderer.screenshots.size(), 1u);
    const std::string first = renderer.screenshots[0];
    EXPECT_EQ(first.rfind("screenshot", 0), 0u);
    EXPECT_FALSE(level->screenshotRequested);
    level->UpdateFrame(0.02f);
    EXPECT_EQ(renderer.screenshots.size(), 1u) << "one file per request";
    EXPECT_TRUE(renderer.statisticsText.empty());
    level->screenshotRequested = true;
    renderer.statistics = true;
    level->UpdateFrame(0.02f);
    ASSERT_EQ(renderer.screenshots.size(), 2u);
    EXPECT_NE(renderer.screenshots[1], first) << "numbers go on across requests";
    EXPECT_EQ(renderer.statisticsText.rfind("time:", 0), 0u);
    EXPECT_NE(renderer.statisticsText.find("\nviewer:["), std::string::npos);

    // The game manager counts for its run, from 0: the next level goes on from there.
    EXPECT_EQ(first, "screenshot0.bmp");
    level->Exit();
    objects().ReleaseObject(level);
    level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("shot.qrf"));
    level->screenshotRequested = true;
    level->UpdateFrame(0.02f);
    ASSERT_EQ(renderer.screenshots.size(), 3u);
    EXPECT_EQ(renderer.screenshots[2], "screenshot2.bmp");
}

TEST(LevelStatistics, TheLinesCarryTheLevelTimeTheFrameTimeAndTheViewer) {
    EXPECT_EQ(game::CLevelMgr::StatisticsLines(67250, 0.02f, {1.0f, -2.5f, 3.0f}),
              "time:00:01:07.25 [0.02] \nviewer:[1.00, -2.50, 3.00]\n\n");
    EXPECT_EQ(game::CLevelMgr::StatisticsLines(216000000u + 3600000u * 5 + 60000u * 4 + 9100u, 0.0f, {}),
              "time:05:04:09.10 [0.00] \nviewer:[0.00, 0.00, 0.00]\n\n");
}

} // namespace

namespace {

// A device the console can always draw on.
class DrawingDevice final : public app::IConsoleDevice {
public:
    bool CanDraw() const override { return true; }
};

TEST_F(Level, KeysTypedWhileTheLevelRunsReachTheConsole) {
    DrawingDevice device;
    core::ServiceAttachment attached(app::consoleDeviceSlot, static_cast<app::IConsoleDevice*>(&device));
    Ok("create cconsole /sys/console");
    app::CConsole* console = app::GetConsole();
    ASSERT_NE(console, nullptr);
    console->Init();
    Pack("keys.qrf", {{"main.qsc", LevelScript(20)}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("keys.qrf"));
    testsupport::FakeInputManager input;
    core::ServiceAttachment attachedInput(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
    input.PushKeyEvent(app::KeyEvent{0, '^', 0, 0});
    input.PushKeyEvent(app::KeyEvent{0, 'x', 0, 0});
    level->Run();
    EXPECT_TRUE(console->IsVisible()) << "'^' opens the console during the level";
    EXPECT_EQ(console->GetInputText(), "x");
    EXPECT_GE(input.Steps(), 2u) << "every frame reads the input";
}

TEST_F(Level, TheMouseIsHeldWhileTheLevelIsFlownAndLetGoInThePauseMenuTheConsoleAndAfterwards) {
    DrawingDevice device;
    core::ServiceAttachment attached(app::consoleDeviceSlot, static_cast<app::IConsoleDevice*>(&device));
    Ok("create cconsole /sys/console");
    app::GetConsole()->Init();
    Pack("mouse.qrf", {{"main.qsc", LevelScript(100000)}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("mouse.qrf"));
    // Frames 3 and 4 in the pause menu (start, then continue in frame 5), the console from frame 7.
    testsupport::FakeInputManager input({0, 0, app::ActionStart, 0, app::ActionEnter, 0, 0, 0, 0});
    core::ServiceAttachment attachedInput(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
    input.onStep = [&](size_t step) {
        if (step == 7)
            input.PushKeyEvent(app::KeyEvent{0, '^', 0, 0});
        if (step == 9)
            level->RequestQuit();
    };
    level->Run();
    EXPECT_EQ(input.captureWishes,
              (std::vector<bool>{true, true, false, false, true, true, false, false, false, false}))
        << "one wish a frame, and the mouse let go when the level ends";
}

} // namespace

namespace {

TEST_F(Level, CapturedFramesAreWrittenUnderThePacksNameAndAFullDiskStopsCapture) {
    Pack("film.qrf", {{"main.qsc", LevelScript(100000)}});
    game::CLevelMgr* level = NewLevel();
    ASSERT_TRUE(level->LoadLevel("film.qrf"));
    level->CaptureFrames(30, 0.1f); // 3 frames
    level->Run();
    ASSERT_GE(renderer.screenshots.size(), 3u);
    EXPECT_EQ(renderer.screenshots[0], "film_0000.bmp");
    EXPECT_EQ(renderer.screenshots[2], "film_0002.bmp");
    EXPECT_TRUE(level->finished);

    renderer.screenshots.clear();
    renderer.screenshotWrites = 0;
    level->finished = false;
    level->quitRequested = false;
    level->CaptureFrames(30, 10);
    level->UpdateFrame(0.033f);
    EXPECT_EQ(renderer.screenshots.size(), 3u); // tried three times, then given up
    EXPECT_FALSE(level->capturing);
    level->UpdateFrame(0.033f); // the level goes on without writing
    EXPECT_EQ(renderer.screenshots.size(), 3u);
}

} // namespace

namespace {

class NetworkLevel : public Level {
protected:
    void SetUp() override {
        Level::SetUp();
        core::networkSinkSlot.Attach(&net);
        Ok("create cconfiginfo /sys/cfginfo");
        Pack("arena.qrf",
             {{"main.qsc", LevelScript(100000) + "/sys/levelmgr.onevent serverstart {lappend ::events start}\n"}});
    }
    void TearDown() override {
        core::networkSinkSlot.Detach(&net);
        Level::TearDown();
    }
    testsupport::FakeNetworkSink net;
};

// The host's own ship is in the level before its server starts: the server's "init" finds it, and the level's
// "serverstart" comes last.
TEST_F(NetworkLevel, TheHostPublishesItsSettingsSpawnsItsShipAndStartsServing) {
    Ok("set CFG_NET_GAMETYPE TDM; set CFG_NET_JETONLY 1; set CFG_NET_MAXPLAYERS 6; set CFG_NET_SERVERNAME hall");
    net.onOwnSpawn = [this](int32_t) { Ok("lappend ::events spawn"); };
    EXPECT_FALSE(game->LoadLevel("arena.qrf")); // no server object: the load fails
    EXPECT_TRUE(net.ownSpawns.empty());
    Ok("unset -nocomplain ::events; create cbase /sys/netsvr; /sys/netsvr.onevent init {lappend ::events init}");
    ASSERT_TRUE(game->LoadLevel("arena.qrf"));
    EXPECT_EQ(Ok("list $GAMETYPE $JETMODEONLY $FRIENDLYFIRE $MP_MAXPLAYERCNT"), "TDM 1 0 6");
    EXPECT_EQ(net.gameTypeCode, 1);
    EXPECT_EQ(net.serverName, "hall");
    EXPECT_EQ(net.ownSpawns, std::vector<int32_t>{2});
    EXPECT_EQ(Ok("set ::events"), "spawn init start");
}

// A client that holds more objects already than the server's level starts at cannot number its level's objects as
// the server does: it leaves the game before it makes the level, and its player hears why.
TEST_F(NetworkLevel, AClientWhoseLevelManagerHandleDiffersLeavesWithoutAskingToSpawn) {
    ShownBoxes boxes;
    Ok("set CFG_GAM_TEXTLANGUAGE english");
    net.host = false;
    net.hasAnswer = true;
    net.answer.gameType = "tdm"; // not a known text: the code stays as it was
    net.answer.levelManagerHandle = 1;
    EXPECT_FALSE(game->LoadLevel("arena.qrf"));
    // Its objects would not match the server's: it asks for no ship.
    EXPECT_TRUE(net.spawnRequests.empty());
    EXPECT_EQ(net.gameTypeCode, -1);
    EXPECT_EQ(game::GetLevelManager(), nullptr);
    EXPECT_EQ(boxes.texts,
              std::vector<std::string>{"This server's game cannot be joined:\nthis game holds more objects than "
                                       "the server's level leaves room for."});
}

// A client cannot play the match's level again on its own: when the host's code restarts the level there, the client
// leaves the match and its player hears that the host ended it. It loads nothing again (it would hold more objects
// than the host's level leaves room for, and say that instead).
TEST_F(NetworkLevel, AClientWhoseLevelRestartsSaysTheHostEndedTheMatchAndLoadsNothing) {
    ShownBoxes boxes;
    Ok("set CFG_GAM_TEXTLANGUAGE english");
    net.host = false;
    net.hasAnswer = true;
    net.answer.levelManagerHandle = 3000;
    ASSERT_TRUE(game->LoadLevel("arena.qrf"));
    Ok("/sys/levelmgr.restartlevel");
    game->RunLevelIteration(game::GetLevelManager());
    game->ServeRequests();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"The host ended the match."});
    EXPECT_EQ(game::GetLevelManager(), nullptr);
    EXPECT_EQ(net.spawnRequests.size(), 1u);
}

// A host that restarts its level loads it as a new one, as a client that joins it then does: the level's objects
// get the numbers they got at its first load. The managers a restart keeps held what the level before made in them
// (its pools), and the level made those no more.
TEST_F(NetworkLevel, AHostsLevelRestartedNumbersItsObjectsAsAtItsFirstLoad) {
    Pack("arena.qrf", {{"main.qsc", LevelScript(100000) + "/sys/heapmgr.addheapentry pooled pool 3 0\n"
                                                          "create cbase /ctrl/after\n"},
                       {"pooled.qsc", "# class: cbase\n"}});
    Ok("create cbase /sys/netsvr");
    const auto numbers = [&] {
        return Ok("list [/sys/levelmgr.getid] [/heap2/pool/pool_h002.getid] [/ctrl/after.getid]");
    };
    ASSERT_TRUE(game->LoadLevel("arena.qrf"));
    const std::string first = numbers();
    // The level ends, and the game loads it again, as the main loop does for a restart.
    game::CLevelMgr* level = game::GetLevelManager();
    level->Exit();
    objects().ReleaseObject(level);
    Ok("/sys/gamemgr.restartlevel");
    game->ServeRequests();
    ASSERT_NE(game::GetLevelManager(), nullptr);
    EXPECT_EQ(numbers(), first);
}

// A pack this game downloaded from a server stays another machine's wherever it is played: joined, hosted or as a
// local game, its main script writes no file, nor do the event scripts it leaves behind. Before, only a client in a
// match held it so: hosted, or played again from the menu, the same pack wrote the player's settings. The player's own
// copy of the same level keeps its scripts' files, however it is played.
TEST_F(NetworkLevel, ADownloadedLevelsScriptsWriteNoFilesWhereverItIsPlayed) {
    // A server whose level manager is the one this client's level makes.
    struct MatchingServer : testsupport::FakeNetworkSink {
        bool GetJoinAnswer(core::JoinAnswer& out) const override {
            out = answer;
            const game::CLevelMgr* level = game::GetLevelManager();
            out.levelManagerHandle = level != nullptr ? static_cast<int32_t>(level->GetHandle()) : -1;
            return !host;
        }
    } sink;
    core::ServiceAttachment<core::INetworkSink> attached(core::networkSinkSlot, &sink);
    testsupport::CurrentDirectory inRoot(root.Path());
    ASSERT_TRUE(inRoot.Entered());
    Pack("arena.qrf",
         {{"main.qsc", LevelScript(100000) +
                           "catch {/sys/filemgr.savetofile scriptdata/loading.txt written}\n"
                           "catch {/sys/cfginfo.writescript config.qsc}\n"
                           "create cbase /ctrl/later\n"
                           "/ctrl/later.onevent go {/sys/filemgr.savetofile scriptdata/later.txt written}\n"
                           "/ctrl/later.delayevent go 10\n"
                           "create cbase /ctrl/over\n"
                           "/ctrl/over.onevent done {/sys/levelmgr.missionsuccessful}\n"
                           "/ctrl/over.delayevent done 100\n"}});
    Ok("create cbase /sys/netsvr");
    const std::string arena = root.Read("data/arena.qrf");
    std::filesystem::remove(root / "data/arena.qrf");
    const struct {
        const char* how;
        const char* where; // where the pack lies
        bool recorded;     // in the record of downloads that earlier versions kept
        bool downloaded, multiplayer, host;
    } plays[] = {
        {"joined", "downloads/arena.qrf", false, true, true, false},
        {"hosted", "downloads/arena.qrf", false, true, true, true},
        {"as a local game", "downloads/arena.qrf", false, true, false, true},
        {"downloaded into the data folder by an earlier version, as a local game", "data/arena.qrf", true, true, false,
         true},
        {"the player's own copy, hosted", "data/arena.qrf", false, false, true, true},
        {"the player's own copy, as a local game", "data/arena.qrf", false, false, false, true},
    };
    for (const auto& play : plays) {
        SCOPED_TRACE(play.how);
        std::filesystem::remove(root / "data/arena.qrf");
        std::filesystem::remove(root / "downloads/arena.qrf");
        root.Write(play.where, arena);
        root.Write("downloads.txt", play.recorded ? "arena.qrf\n" : "# none\n");
        for (const char* file : {"scriptdata/loading.txt", "scriptdata/later.txt", "config.qsc"})
            std::filesystem::remove(root.Path() + "/" + file);
        sink.multiplayer = play.multiplayer;
        sink.host = play.host;
        // Each time as through the menu, which makes the interpreter anew.
        game->currentLevel.clear();
        ASSERT_TRUE(game->LoadLevel("arena.qrf"));
        game::CLevelMgr* level = game::GetLevelManager();
        ASSERT_NE(level, nullptr);
        level->Run();
        EXPECT_TRUE(level->finished);
        level->Exit();
        objects().ReleaseObject(level);
        EXPECT_EQ(root.Exists("scriptdata/loading.txt"), !play.downloaded);
        EXPECT_EQ(root.Exists("scriptdata/later.txt"), !play.downloaded);
        EXPECT_EQ(root.Exists("config.qsc"), !play.downloaded);
    }
    EXPECT_EQ(sink.spawnRequests.size(), 1u);
}

// A downloaded pack played here is measured as a match is: once its frames cost more than a player bears (here four
// runs of 50 ms each in every frame), its scripts run no more, and the level, which cannot go on without them, says
// why in a box and ends once it has been read, played as a local game or hosted. (A client in a match leaves it
// instead, as it always did.) Tcl's clock moves only as Tcl reads it, so nothing waits.
TEST_F(NetworkLevel, ADownloadedLevelWhoseFramesCostTooMuchEndsWithABoxThatSaysWhy) {
    testsupport::CurrentDirectory inRoot(root.Path());
    ASSERT_TRUE(inRoot.Entered());
    std::vector<std::string> log;
    const int sink = core::AddLogSink([&](core::LogLevel, std::string_view text) { log.emplace_back(text); });
    Ok("set CFG_GAM_TEXTLANGUAGE english");
    Ok("create cbase /sys/netsvr");
    Pack("spender.qrf",
         {{"main.qsc", LevelScript(100000) + "for {set i 0} {$i < 4} {incr i} {create cbase /ctrl/spin$i\n"
                                             "/ctrl/spin$i.onevent go {delayevent go 10; while 1 {}}\n"
                                             "/ctrl/spin$i.delayevent go 10}\n"}});
    root.Write("downloads/spender.qrf", root.Read("data/spender.qrf"));
    std::filesystem::remove(root / "data/spender.qrf");
    testsupport::TestTclClock tclClock(1000);
    for (const bool hosted : {false, true}) {
        SCOPED_TRACE(hosted ? "hosted" : "as a local game");
        net.multiplayer = hosted;
        net.host = true;
        game->currentLevel.clear();
        ASSERT_TRUE(game->LoadLevel("spender.qrf"));
        core::GetTclManager()->SetTimeLimits({.localMs = 60000, .networkCallMs = 50});
        game::CLevelMgr* level = game::GetLevelManager();
        ASSERT_NE(level, nullptr);
        log.clear();
        renderer.boxes.clear();
        const uint64_t start = clock.NowMs();
        // A level that did not end by itself is ended here, for the test to say so.
        renderer.onPresent = [&] {
            if (clock.NowMs() - start > 20000)
                level->RequestQuit();
        };
        level->Run();
        renderer.onPresent = nullptr;
        // A second of such frames spent the level; the box stood for its five seconds, and the level ended after them.
        EXPECT_GE(clock.NowMs() - start, 5000u);
        EXPECT_LT(clock.NowMs() - start, 7000u);
        ASSERT_FALSE(renderer.boxes.empty());
        EXPECT_NE(renderer.boxes.back().find("The level's scripts came from another machine and kept this game busy."),
                  std::string::npos)
            << renderer.boxes.back();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& line) {
                                    return line.find("the level ends: its scripts, which came from another machine, "
                                                     "kept this game busy") != std::string::npos;
                                }),
                  1);
        level->Exit();
        objects().ReleaseObject(level);
    }
    core::RemoveLogSink(sink);
}

} // namespace

namespace {

// The collision manager's side of the frame, recorded into the frame's steps.
class RecordingCollision : public game::ILevelCollision {
public:
    void SetCollisionEnabled(bool on) override { steps.push_back(on ? "collision on" : "collision off"); }
    void UpdateCollision(float) override { steps.push_back("collision"); }
    void ExitLevel() override {
        steps.push_back(core::GetObjManager()->Lookup("/gfx/scene") != nullptr ? "collision exit, scene there"
                                                                               : "collision exit, no scene");
    }
};

class LevelCollision : public Level {
protected:
    void SetUp() override {
        Level::SetUp();
        game::levelCollisionSlot.Attach(&collision);
    }
    void TearDown() override {
        game::levelCollisionSlot.Detach(&collision);
        Level::TearDown();
    }
    RecordingCollision collision;
};

TEST_F(LevelCollision, ThePassFollowsTheTickAndTheFirstFrameRunsWithoutIt) {
    game::CLevelMgr* level = Load("", 30);
    steps.clear();
    level->UpdateFrame(0.02f);
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(steps.begin() + 1, steps.begin() + 4)),
              (std::vector<std::string>{"tick", "collision", "camera"}));
    // A still frame runs no pass.
    steps.clear();
    level->UpdateFrame(0.0f);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "collision"), 0);

    steps.clear();
    level->Run();
    std::vector<std::string> switches;
    for (const std::string& s : steps)
        if (s.rfind("collision", 0) == 0)
            switches.push_back(s);
    ASSERT_GE(switches.size(), 3u);
    EXPECT_EQ(switches[0], "collision off");    // before the first frame
    EXPECT_EQ(switches.back(), "collision on"); // after every frame
    // The level's end empties the pairs while the scene still stands.
    steps.clear();
    level->Exit();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), std::string("collision exit, scene there")), 1);
}

} // namespace
