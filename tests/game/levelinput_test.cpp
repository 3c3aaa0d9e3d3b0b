// The level's input: the pause menu, the failed mission with its continue prompt, real-time sequences, the
// level's pad and key events, the showroom, and what the player's controls are told.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/console.h"
#include "app/services.h"
#include "platform/os/virtualkeys.h"
#include "support/fakeinputmanager.h"
#include "support/fakenetwork.h"

#include "levelfixture.h"

namespace {

using leveltest::Level;
using leveltest::steps;

constexpr uint32_t Start = app::ActionStart;
constexpr uint32_t Enter = app::ActionEnter;
constexpr uint32_t Escape = app::ActionEscape | app::ActionStart; // Escape also holds start
constexpr uint32_t Up = app::ActionUp;
constexpr uint32_t Down = app::ActionDown;
constexpr uint32_t Left = app::ActionLeft;

// Each event of the level manager in ::events as its name.
std::string EventScripts(std::initializer_list<const char*> names) {
    std::string script = "set ::events {}\n";
    for (const char* name : names)
        script += std::string("$LEVELMGR.onevent ") + name + " {lappend ::events " + name + "}\n";
    return script;
}

// A device the console can always draw on.
class DrawingConsoleDevice final : public app::IConsoleDevice {
public:
    bool CanDraw() const override { return true; }
};

class LevelInput : public Level {
protected:
    void SetUp() override {
        Level::SetUp();
        soundAttachment = std::make_unique<core::ServiceAttachment<app::ISoundManager>>(app::soundManagerSlot, &sounds);
        inputAttachment = std::make_unique<core::ServiceAttachment<app::IInputManager>>(app::inputManagerSlot, &input);
        controlsAttachment =
            std::make_unique<core::ServiceAttachment<game::IPlayerControls>>(game::playerControlsSlot, &controls);
    }
    void TearDown() override {
        controlsAttachment.reset();
        inputAttachment.reset();
        soundAttachment.reset();
        Level::TearDown();
    }
    // One input step per mask, each with the real frame time.
    void Press(game::CLevelMgr* level, std::vector<uint32_t> masks, float dt = 0.05f) {
        for (uint32_t mask : masks) {
            input.AddSteps({mask});
            level->HandleInput(dt);
        }
    }
    std::string Events() { return Ok("set ::events"); }
    // Leaves the level so that the next one can be loaded.
    void Unload(game::CLevelMgr* level) {
        level->Exit();
        objects().ReleaseObject(level);
    }

    testsupport::FakeInputManager input;
    leveltest::RecordingSounds sounds;
    leveltest::RecordingControls controls;
    std::unique_ptr<core::ServiceAttachment<app::ISoundManager>> soundAttachment;
    std::unique_ptr<core::ServiceAttachment<app::IInputManager>> inputAttachment;
    std::unique_ptr<core::ServiceAttachment<game::IPlayerControls>> controlsAttachment;
};

TEST_F(LevelInput, TheDisplaySwitchesAndTheStatisticsKeyHoldForTheWholeRun) {
    const std::string statistics = EventScripts({"stats_on", "stats_off"});
    game::CLevelMgr* level =
        Load(statistics + "$LEVELMGR.showtrigger 1\n$LEVELMGR.showfeeler 1\n$LEVELMGR.showsoundsrc 1\n");
    Press(level, {app::ActionShowStats});
    EXPECT_EQ(Events(), "stats_on");
    Unload(level);
    // The next level (a restart or the next mission): the key still held fires nothing new, its release does.
    level = Load(statistics);
    Press(level, {app::ActionShowStats, 0});
    EXPECT_EQ(Events(), "stats_off");
    level->UpdateFrame(0.0f);
    EXPECT_TRUE(renderer.switches.showTriggers);
    EXPECT_TRUE(renderer.switches.showFeelers);
    EXPECT_TRUE(renderer.switches.showSoundSources);
}

TEST_F(LevelInput, StartOpensThePauseMenuAndOnlyContinueClosesIt) {
    game::CLevelMgr* level = Load("");
    Press(level, {0, Start});
    EXPECT_TRUE(level->paused);
    EXPECT_TRUE(level->pauseMenuOpen);
    EXPECT_EQ(sounds.played, std::vector<int>{5});
    Press(level, {0, Start, 0});
    EXPECT_TRUE(level->pauseMenuOpen) << "start does not close it";
    level->SetPause(false);
    EXPECT_TRUE(level->paused) << "nothing resumes the level behind the open menu";
    level->UpdateFrame(0.0f);
    ASSERT_FALSE(renderer.pauseMenus.empty());
    EXPECT_EQ(renderer.pauseMenus.back().selection, 1);
    Press(level, {Enter});
    EXPECT_FALSE(level->pauseMenuOpen);
    EXPECT_FALSE(level->paused);
    EXPECT_EQ(sounds.played, (std::vector<int>{5, 1}));
}

TEST_F(LevelInput, AHeldArrowMovesTheSelectionEightTimesASecondATapAtOnceAndBothStopAtTheEnds) {
    game::CLevelMgr* level = Load("");
    Press(level, {0, Start});
    sounds.played.clear();
    // Frames of 50 ms: a held arrow moves once every three frames (after more than 125 ms).
    Press(level, {Down, Down, Down, Down, Down, Down, Down, Down, Down});
    EXPECT_EQ(level->pauseSelection, 3);
    EXPECT_EQ(sounds.played, (std::vector<int>{0, 0})) << "two moves, then no sound at the end";
    Press(level, {Up, Up, Up, Up, Up, Up, Up, Up, Up});
    EXPECT_EQ(level->pauseSelection, 1);
    EXPECT_EQ(sounds.played, (std::vector<int>{0, 0, 0, 0}));
    // Quick taps, 40 ms apart: each press moves at once.
    Press(level, {0, Down, 0, Down}, 0.02f);
    EXPECT_EQ(level->pauseSelection, 3);
}

TEST_F(LevelInput, InANetworkGameRestartIsSkipped) {
    testsupport::FakeNetworkSink net;
    core::ServiceAttachment attached(core::networkSinkSlot, static_cast<core::INetworkSink*>(&net));
    game::CLevelMgr* level = Load("");
    Press(level, {0, Start, Down, Down, Down});
    EXPECT_EQ(level->pauseSelection, 3);
    Press(level, {Up, Up, Up});
    EXPECT_EQ(level->pauseSelection, 1);
    level->UpdateFrame(0.0f);
    ASSERT_FALSE(renderer.pauseMenus.empty());
    EXPECT_TRUE(renderer.pauseMenus.back().networkGame);
    Press(level, {Down, Down, Down, 0, Enter});
    ASSERT_NE(level->pauseConfirmBox, nullptr);
    EXPECT_EQ(level->pauseConfirmBox->messageNumber, 53) << "the leave-match question";
}

TEST_F(LevelInput, RestartAndLeaveAskFirstAndANoGoesBackToTheMenu) {
    const struct {
        int selection;
        int question;
        bool restart;
    } rows[] = {{2, 15, true}, {3, 16, false}};
    for (const auto& row : rows) {
        game::CLevelMgr* level = Load("");
        Press(level, {0, Start});
        level->pauseSelection = row.selection;
        Press(level, {Enter, 0, Enter}); // the box starts on No
        EXPECT_EQ(level->pauseConfirmBox, nullptr) << row.question;
        EXPECT_TRUE(level->pauseMenuOpen);
        Press(level, {0, Enter});
        ASSERT_NE(level->pauseConfirmBox, nullptr);
        EXPECT_EQ(level->pauseConfirmBox->messageNumber, row.question);
        Press(level, {Left, 0, Enter});
        EXPECT_TRUE(level->quitRequested) << row.question;
        EXPECT_EQ(level->restart, row.restart) << row.question;
        Unload(level);
    }
}

TEST_F(LevelInput, AFailedMissionWaitsForEnterOrEscapeAndEnterWins) {
    const struct {
        uint32_t keys;
        bool restart;
    } rows[] = {{Escape, false}, {Enter, true}, {Escape | Enter, true}};
    for (const auto& row : rows) {
        game::CLevelMgr* level = Load("");
        Ok("$LEVELMGR.missionfailure");
        Press(level, {0});
        EXPECT_FALSE(level->quitRequested);
        Press(level, {row.keys});
        EXPECT_TRUE(level->quitRequested) << row.keys;
        EXPECT_EQ(level->restart, row.restart) << row.keys;
        EXPECT_FALSE(level->paused) << "start held with Escape opens no pause menu";
        Unload(level);
    }
}

// The prompt takes only a press made after it appeared: not the fire key on keypad Enter held as the ship was
// destroyed, nor a press made in the frame in which the mission failed.
TEST_F(LevelInput, AFailedMissionTakesOnlyAPressMadeAfterItAppeared) {
    const struct {
        const char* what;
        std::vector<uint32_t> before, after;
        bool restart;
    } rows[] = {
        {"Enter held through the failure", {Enter}, {Enter, Enter, Enter, 0, Escape}, false},
        {"Enter pressed as it failed", {0}, {Enter, Enter, 0, Enter}, true},
        {"Escape pressed as it failed", {0}, {Escape, 0, 0, Enter}, true},
    };
    for (const auto& row : rows) {
        game::CLevelMgr* level = Load("");
        Press(level, row.before);
        Ok("$LEVELMGR.missionfailure");
        std::vector<uint32_t> held = row.after;
        held.pop_back();
        Press(level, held);
        EXPECT_FALSE(level->quitRequested) << row.what;
        Press(level, {row.after.back()});
        EXPECT_TRUE(level->quitRequested) << row.what;
        EXPECT_EQ(level->restart, row.restart) << row.what;
        Unload(level);
    }
}

TEST_F(LevelInput, AFailedMissionStopsTheLogicAndItsCountdownEndsTheLevel) {
    game::CLevelMgr* level = Load("$LEVELMGR.createstatevar 1\n"
                                  "/ctrl/ender.onevent late {lappend ::events timer}\n"
                                  "/ctrl/ender.delayevent late 1000\n" +
                                  EventScripts({"outro"}));
    Ok("$LEVELMGR.missionfailure2 {hull breach}; $LEVELMGR.setstatevar 1 0");
    const uint64_t start = clock.NowMs();
    level->Run();
    EXPECT_NEAR(static_cast<double>(clock.NowMs() - start), 15000.0, 10.0);
    EXPECT_FALSE(level->restart);
    EXPECT_EQ(Events(), "intro outro2") << "no timed script ran; no restart";
    EXPECT_EQ(Ok("$LEVELMGR.getstatevar 1"), "0") << "operations are ignored once the mission failed";
    ASSERT_FALSE(renderer.texts.empty());
    EXPECT_EQ(renderer.texts.front().text, "MISSION FAILED\nhull breach");
    EXPECT_EQ(renderer.texts.front().flags, 6);
    // Centred on the middle of the screen messages' 640 x 480 layout.
    EXPECT_FLOAT_EQ(renderer.texts.front().x, 320.0f);
    EXPECT_FLOAT_EQ(renderer.texts.front().y, 240.0f);
    ASSERT_FALSE(renderer.countdowns.empty());
    EXPECT_NEAR(renderer.countdowns.front(), 15.0f, 0.01f);
    EXPECT_LT(renderer.countdowns.back(), 0.01f);
}

TEST_F(LevelInput, ScriptEventsNeedInputEventsButStatisticsAlwaysFire) {
    game::CLevelMgr* level =
        Load(EventScripts({"dpad_up", "btn_a", "btn_start", "stick_left", "stats_on", "stats_off", "btn_back"}));
    input.padSteps = {0, 1u << app::PadA};
    Press(level, {app::ActionPadUp | app::ActionShowStats, 0});
    EXPECT_EQ(Events(), "stats_on stats_off");
    Ok("$LEVELMGR.setinputevents 1; set ::events {}");
    input.padSteps.resize(input.Steps());
    input.padSteps.push_back(1u << app::PadA);
    input.sticks[1] = 0.5f;
    Press(level, {app::ActionPadUp});
    EXPECT_EQ(Events(), "stick_left dpad_up btn_a") << "in their fixed order";
}

TEST_F(LevelInput, BackWithThePadSwitchesTheCamera) {
    game::CLevelMgr* level = Load(EventScripts({"dpad_up"}) + "$LEVELMGR.setinputevents 1\n");
    steps.clear();
    Press(level, {app::ActionBack, app::ActionBack | app::ActionPadUp, app::ActionBack | app::ActionPadLeft,
                  app::ActionPadRight});
    EXPECT_EQ(steps, (std::vector<std::string>{"viewmode 2", "viewmode 5"}));
    EXPECT_EQ(Events(), "dpad_up");
}

TEST_F(LevelInput, FunctionKeysCycleTheViewAndAskForAScreenshot) {
    game::CLevelMgr* level = Load("");
    input.PushKeyEvent(app::KeyEvent{static_cast<uint8_t>(platform::VK_F1 + 10), 0, 0, 0});
    input.PushKeyEvent(app::KeyEvent{static_cast<uint8_t>(platform::VK_F1 + 11), 0, 0, 0});
    steps.clear();
    Press(level, {0});
    EXPECT_EQ(steps, std::vector<std::string>{"cycleview"});
    EXPECT_TRUE(level->screenshotRequested);
}

// While the console is open the keys are typed into it: the level's input sees none of them (the pause key opens
// no menu, the function keys neither switch the view nor take a screenshot), until the console closes again.
TEST_F(LevelInput, WhileTheConsoleIsOpenTheLevelSeesNoKeys) {
    DrawingConsoleDevice consoleDevice;
    core::ServiceAttachment attached(app::consoleDeviceSlot, static_cast<app::IConsoleDevice*>(&consoleDevice));
    Ok("create cconsole /sys/console");
    ASSERT_TRUE(app::GetConsole()->Init());
    game::CLevelMgr* level = Load("");
    input.PushKeyEvent(app::KeyEvent{platform::VK_OEM_3, '`', 1, 0});
    Press(level, {0});
    ASSERT_TRUE(app::GetConsole()->IsVisible());
    input.PushKeyEvent(app::KeyEvent{static_cast<uint8_t>(platform::VK_F1 + 10), 0, 0, 0});
    input.PushKeyEvent(app::KeyEvent{static_cast<uint8_t>(platform::VK_F1 + 11), 0, 0, 0});
    steps.clear();
    Press(level, {Start, 0, Start, 0});
    EXPECT_TRUE(input.keysIgnored);
    EXPECT_FALSE(level->pauseMenuOpen);
    EXPECT_FALSE(level->screenshotRequested);
    EXPECT_TRUE(steps.empty()) << steps.front();
    input.PushKeyEvent(app::KeyEvent{platform::VK_OEM_3, '`', 1, 0});
    Press(level, {0, 0, Start});
    EXPECT_FALSE(app::GetConsole()->IsVisible());
    EXPECT_TRUE(level->pauseMenuOpen) << "the keys count again once the console is closed";
}

TEST_F(LevelInput, InAShowroomTheKeyboardStandsInForThePadAndBackAsksToLeave) {
    game::CLevelMgr* level = Load(EventScripts({"dpad_left", "btn_a", "btn_x", "pageup", "pagedown", "leaveshowroom"}) +
                                  "$LEVELMGR.setshowroom 1\n");
    input.PushKeyEvent(app::KeyEvent{platform::VK_NEXT, 0, 0, 0});
    input.PushKeyEvent(app::KeyEvent{0x5A, 'z', 0, 0});
    Press(level, {Left});
    EXPECT_EQ(Events(), "pagedown") << "page keys fire whatever setinputevents says";
    Ok("$LEVELMGR.setinputevents 1; set ::events {}");
    Press(level, {0});
    input.deviceButtonSteps.resize(input.Steps());
    input.deviceButtonSteps.push_back(1);
    input.PushKeyEvent(app::KeyEvent{0x5A, 'z', 0, 0});
    Press(level, {Left});
    EXPECT_EQ(Events(), "dpad_left btn_a btn_x");
    Press(level, {Escape});
    EXPECT_FALSE(level->paused) << "start has no pause menu in a showroom";
    ASSERT_NE(level->showroomLeaveBox, nullptr);
    EXPECT_EQ(level->showroomLeaveBox->messageNumber, 35);
    Press(level, {Left, 0, Enter});
    EXPECT_EQ(level->showroomLeaveBox, nullptr);
    EXPECT_EQ(Events(), "dpad_left btn_a btn_x leaveshowroom");
    EXPECT_FALSE(level->inputEvents);
}

TEST_F(LevelInput, AMessageBoxWithAButtonTakesEveryKey) {
    game::CLevelMgr* level = Load(EventScripts({"btn_start"}) + "$LEVELMGR.setinputevents 1\n");
    Ok("$LEVELMGR.showmsgbox {Read me} {Note} 1 0");
    EXPECT_TRUE(level->paused);
    Press(level, {Start});
    EXPECT_FALSE(level->pauseMenuOpen);
    EXPECT_EQ(Events(), "");
    Press(level, {0, Enter});
    EXPECT_NE(level->messageBox, nullptr) << "the input step leaves the box to the frame";
    level->UpdateFrame(0.0f);
    EXPECT_EQ(level->messageBox, nullptr);
    EXPECT_FALSE(level->paused);
}

// A question on the screen (a box of the level's scripts, the pause menu's question, the showroom's) has the keys:
// the function keys and the console's key pressed meanwhile neither switch the view, take a screenshot nor open
// the console, then or once it is answered.
TEST_F(LevelInput, TheKeysAQuestionIgnoresGoNowhere) {
    DrawingConsoleDevice consoleDevice;
    core::ServiceAttachment attached(app::consoleDeviceSlot, static_cast<app::IConsoleDevice*>(&consoleDevice));
    Ok("create cconsole /sys/console");
    ASSERT_TRUE(app::GetConsole()->Init());
    const struct {
        const char* question;
        const char* script;
        std::vector<uint32_t> ask;    // the steps that put the question up
        std::vector<uint32_t> answer; // the steps that answer it
    } rows[] = {
        {"the level's box", "$LEVELMGR.showmsgbox {Read me} {Note} 1 0", {}, {0, Enter}},
        {"the pause menu's", "", {0, Start, Down, 0, Down, 0, Enter}, {0, Enter}},
        {"the showroom's", "$LEVELMGR.setshowroom 1", {0, Escape, 0}, {0, Enter}},
    };
    for (const auto& row : rows) {
        game::CLevelMgr* level = Load(row.script);
        Press(level, row.ask);
        ASSERT_TRUE((level->messageBox && level->messageBox->type != 0) || level->pauseConfirmBox ||
                    level->showroomLeaveBox)
            << row.question;
        steps.clear();
        for (uint8_t key : {static_cast<uint8_t>(platform::VK_F1 + 10), static_cast<uint8_t>(platform::VK_F1 + 11)})
            input.PushKeyEvent(app::KeyEvent{key, 0, 0, 0});
        input.PushKeyEvent(app::KeyEvent{platform::VK_OEM_3, '`', 1, 0});
        Press(level, {0});
        Press(level, row.answer);
        level->UpdateFrame(0.0f);
        Press(level, {0});
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "cycleview"), 0) << row.question;
        EXPECT_FALSE(level->screenshotRequested) << row.question;
        EXPECT_FALSE(app::GetConsole()->IsVisible()) << row.question;
        EXPECT_EQ(input.QueuedKeys(), 0u) << row.question;
        Unload(level);
    }
}

TEST_F(LevelInput, ARealtimeSequenceHoldsThePlayerAndStartSkipsIt) {
    recordingWorld->playerPath = "/gfx/scene/ship";
    recordingWorld->gunPath = "/gfx/scene/turret";
    game::CLevelMgr* level = Load("create cobj /gfx/scene/ship\ncreate cobj /gfx/scene/turret\n" +
                                  EventScripts({"beginrealtimeseq", "endrealtimeseq", "skiprealtimeseq"}));
    level->SetTimeScale(0.5f);
    Ok("$LEVELMGR.realtimeseq 1");
    EXPECT_EQ(Ok("$LEVELMGR.isrealtimeseq"), "1");
    EXPECT_FLOAT_EQ(level->timeScale, 1.0f);
    EXPECT_EQ(controls.log, (std::vector<std::string>{"ship channels off", "ship held", "turret off"}));
    Press(level, {0, Start});
    EXPECT_FALSE(level->pauseMenuOpen) << "start skips the sequence instead";
    EXPECT_EQ(Events(), "beginrealtimeseq skiprealtimeseq");
    controls.log.clear();
    steps.clear();
    Ok("$LEVELMGR.realtimeseq 0");
    EXPECT_EQ(Events(), "beginrealtimeseq skiprealtimeseq endrealtimeseq");
    EXPECT_EQ(controls.log,
              (std::vector<std::string>{"ship channels on", "ship released", "ship steering reset", "turret on"}));
    EXPECT_EQ(steps, std::vector<std::string>{"fov"});
    level->SetRealtimeSeq(true, false);
    Press(level, {0, Start});
    EXPECT_EQ(Events(), "beginrealtimeseq skiprealtimeseq endrealtimeseq beginrealtimeseq")
        << "a sequence of the player's ship cannot be skipped";
}

// One press of Escape skips the intro and nothing more: the level may read that press once more as new (still held
// from the cutscene's last read, or the keyboard taken up anew while it is held), and the pause menu waits for a
// press after its release. The same for a sequence skipped by start and ended by its script at once.
TEST_F(LevelInput, ThePressThatSkippedTheIntroOrASequenceDoesNotOpenThePauseMenu) {
    game::CLevelMgr* level = Load("set ::events {}\n$LEVELMGR.onevent skiprealtimeseq "
                                  "{lappend ::events skiprealtimeseq; $LEVELMGR.realtimeseq 0}\n");
    level->ConsumeSkipPress(); // what the cutscene player does when start skips it
    Press(level, {Escape, Escape});
    EXPECT_FALSE(level->pauseMenuOpen) << "the press that skipped the intro";
    Press(level, {0, Escape});
    EXPECT_TRUE(level->pauseMenuOpen) << "a new press";
    Press(level, {0, Enter});
    ASSERT_FALSE(level->pauseMenuOpen);

    Ok("$LEVELMGR.realtimeseq 1");
    Press(level, {0, Start});
    EXPECT_EQ(Events(), "skiprealtimeseq");
    EXPECT_FALSE(level->realtimeSeq);
    // The sequence's end read the input once more (and found nothing in this playback); the level then reads the
    // same press as new.
    Press(level, {Start});
    EXPECT_FALSE(level->pauseMenuOpen) << "the press that skipped the sequence";
}

// No sequence holds the player for good: the ship's return flight from outside the play area cannot be skipped,
// and a skippable one whose script does not end it stays after its skip; start opens the pause menu over either,
// and the menu leaves the mission.
TEST_F(LevelInput, PauseAndLeavingWorkDuringARealtimeSequence) {
    recordingWorld->playerPath = "/gfx/scene/ship";
    for (const bool skippable : {false, true}) {
        game::CLevelMgr* level = Load("create cobj /gfx/scene/ship\n" + EventScripts({"skiprealtimeseq"}));
        level->SetRealtimeSeq(true, skippable);
        Press(level, {0, Start});
        EXPECT_EQ(level->pauseMenuOpen, !skippable) << skippable;
        EXPECT_EQ(Events(), skippable ? "skiprealtimeseq" : "") << "a skippable sequence is asked first";
        if (skippable)
            Press(level, {0, Escape});
        ASSERT_TRUE(level->pauseMenuOpen) << skippable;
        EXPECT_TRUE(level->paused);
        EXPECT_TRUE(level->realtimeSeq);
        // Down twice to "Leave Mission", Enter, then Yes.
        Press(level, {0, Down, 0, Down, 0, Enter, 0, Left, 0, Enter});
        EXPECT_TRUE(level->quitRequested) << skippable;
        EXPECT_FALSE(level->restart);
        EXPECT_EQ(Events(), skippable ? "skiprealtimeseq" : "") << "the keys of the menu reach no script";
        Unload(level);
    }
}

// In a network game the level runs on behind the pause menu, and its script may start a sequence there (the end of a
// match shows its scores): the menu, and the question it asked, close as Continue closes them, so nothing stands
// over what the sequence shows. A leave already confirmed stands, and a sequence of the player's ship (the return
// from outside the play area) leaves the menu open.
TEST_F(LevelInput, ASequenceOfTheLevelsScriptClosesAnOpenPauseMenu) {
    testsupport::FakeNetworkSink net;
    core::ServiceAttachment attached(core::networkSinkSlot, static_cast<core::INetworkSink*>(&net));
    const struct {
        const char* name;
        std::vector<uint32_t> keys; // after start opened the menu
        bool script;                // the script's sequence, else the ship's
        bool closes;
    } rows[] = {
        {"the menu", {}, true, true},
        {"the menu asking whether to leave", {0, Down, 0, Enter}, true, true},
        {"a leave confirmed", {0, Down, 0, Enter, 0, Left, 0, Enter}, true, false},
        {"the ship's sequence", {}, false, false},
    };
    for (const auto& row : rows) {
        game::CLevelMgr* level = Load("");
        Press(level, {0, Start});
        Press(level, row.keys);
        ASSERT_TRUE(level->pauseMenuOpen) << row.name;
        if (row.script)
            Ok("$LEVELMGR.realtimeseq 1");
        else
            level->SetRealtimeSeq(true, false);
        EXPECT_TRUE(level->realtimeSeq) << row.name;
        EXPECT_EQ(level->pauseMenuOpen, !row.closes) << row.name;
        EXPECT_EQ(level->paused, !row.closes) << row.name;
        EXPECT_EQ(level->pauseConfirmBox == nullptr, row.closes || row.keys.empty()) << row.name;
        renderer.pauseMenus.clear();
        level->UpdateFrame(0.0f);
        EXPECT_EQ(renderer.pauseMenus.empty(), row.closes) << row.name;
        Unload(level);
    }
}

TEST_F(LevelInput, BlockedInputSwitchesThePlayersControlsOffInEveryFrame) {
    recordingWorld->playerPath = "/gfx/scene/ship";
    game::CLevelMgr* level = Load("create cobj /gfx/scene/ship\n$LEVELMGR.handleinput 0\n", 12);
    level->Run();
    const auto offs = std::count(controls.log.begin(), controls.log.end(), "ship channels off");
    EXPECT_EQ(offs, renderer.presented);
}

TEST_F(LevelInput, ANetworkPauseKeepsThePlayersChannelsAndGivesThemBack) {
    testsupport::FakeNetworkSink net;
    core::ServiceAttachment attached(core::networkSinkSlot, static_cast<core::INetworkSink*>(&net));
    recordingWorld->playerPath = "/gfx/scene/ship";
    game::CLevelMgr* level = Load("create cobj /gfx/scene/ship\n");
    controls.mask = 0x15;
    level->SetPause(true);
    level->SetPause(false);
    EXPECT_EQ(controls.log, (std::vector<std::string>{"ship channels off", "ship mask 21", "ship steering reset"}));
}

} // namespace
