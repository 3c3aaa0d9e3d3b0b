/*
 * Drives a real level manager through frames while its collaborators write down what it asks of
 * them. A test builds a script with LevelScript, Load packs and loads it, and the level then calls
 * the renderer and the world through their service slots. Both append to the one shared list of
 * steps, so a test can check the order of calls across the two. The world layer forwards to the
 * real services, while the renderer, sounds and controls only keep records and return simple
 * answers. SetUp must install the classes and the real world before the recording layer can wrap
 * it.
 */
#pragma once
// A level on its own, headless: a kernel with the game, files and world classes, a file manager over a temporary
// folder whose packs the test writes, the world's real level services behind a recording layer, and a renderer
// that records what the level asks of it. Shared by the level manager's tests.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/classes.h"
#include "app/interfaces.h"
#include "app/messagebox.h"
#include "effects/classes.h"
#include "files/filemgr.h"
#include "game/gamemanager.h"
#include "game/interfaces.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "support/fakeclock.h"
#include "support/kernelfixture.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"
#include "terrain/classes.h"
#include "water/classes.h"
#include "world/levelworld.h"
#include "world/worldclasses.h"

namespace leveltest {

// One list for the whole test program, because an inline variable is shared by each source file
// that includes this header. It outlives a single test, so the fixture's SetUp clears it.
inline std::vector<std::string> steps; // what the frame asked of the world and the renderer, in order

// A frame renderer that records what the level asks of it.
class CountingRenderer : public game::ILevelRenderer {
public:
    int begun = 0, presented = 0, black = 0;
    // Set to false to make BeginScene report failure; the call is still counted and its time and
    // step are still recorded.
    bool beginResult = true;
    std::vector<uint32_t> fogColors;
    std::vector<float> realTimes;
    bool BeginScene(float realTime) override {
        ++begun;
        realTimes.push_back(realTime);
        steps.push_back("begin");
        return beginResult;
    }
    void EndScene() override { steps.push_back("end"); }
    bool Present() override {
        // The count and the step are written before the callback runs, so onPresent already sees
        // this frame's "present". The check is needed because calling an empty std::function
        // throws.
        ++presented;
        steps.push_back("present");
        if (onPresent)
            onPresent();
        return true;
    }
    std::function<void()> onPresent; // the test's own step at the end of each frame
    void SetFrameFog(float, float, uint32_t color) override {
        // Only the colour is kept; the two distances are dropped.
        fogColors.push_back(color);
        steps.push_back("fog");
    }
    void SetLights(game::IFrameContext&) override { steps.push_back("lights"); }
    void BeginMainView(const game::FrameView&) override { steps.push_back("view"); }
    void DrawPasses(game::IFrameContext&, const game::PassSwitches& s) override {
        // Overwritten by each call, so a test reads the switches of the latest frame only.
        switches = s;
        steps.push_back("passes");
    }
    game::PassSwitches switches;
    void DrawCockpit(game::IFrameContext&, float) override { steps.push_back("cockpit"); }
    void DrawFade() override { steps.push_back("fade"); }
    // Counted but not added to steps, so a black frame shows up in the counter and leaves no trace
    // in the recorded order.
    void BlackFrame() override { ++black; }
    void ShowLoadingScreen(const std::string& picture) override { loadingScreens.push_back(picture); }
    void DrawWindows(core::CBase*, float) override { steps.push_back("windows"); }
    bool SaveScreenshot(const std::string& name) override {
        // The name is kept even when the write is reported as failed, so screenshots lists
        // attempts, not successes. With screenshotWrites at 1, the first call compares 1 > 0 and
        // succeeds, leaving 0; the second compares 0 > 0 and fails, leaving -1, and later calls go
        // on failing.
        screenshots.push_back(name);
        return screenshotWrites-- > 0;
    }
    int screenshotWrites = 1 << 30; // how many writes succeed
    bool StatisticsShown() const override { return statistics; }
    void AddStatisticsText(std::string_view text) override { statisticsText += text; }
    std::vector<std::string> loadingScreens, screenshots;
    bool statistics = false;
    std::string statisticsText;

    // The level's own screens.
    struct Text {
        std::string text;
        float x, y;
        uint32_t colour;
        int32_t flags;
        float scaleX, scaleY;
        uint32_t limit;
    };
    void DrawScreenText(const game::ScreenText& text) override {
        // Makes its own copy of the characters so the record stays valid after the call. The
        // values fill Text by position, so their order must match the order of its fields.
        texts.push_back({std::string(text.text), text.x, text.y, text.colour, text.drawFlags, text.scaleX, text.scaleY,
                         text.characterLimit});
        steps.push_back("message");
    }
    void DrawMessageBox(app::CMessageBox& box) override {
        // Stores the text as composed at this moment; later changes to the box don't alter the
        // record.
        boxes.push_back(box.ComposeText());
        steps.push_back("box");
    }
    void DrawPauseMenu(const game::PauseMenuView& view) override {
        pauseMenus.push_back(view);
        steps.push_back("pausemenu");
    }
    void DrawContinueOverlay(float countdown) override {
        countdowns.push_back(countdown);
        steps.push_back("continue");
    }
    void ClearSubtitle() override { ++subtitleClears; }
    void SetShadows(bool on) override { shadows = on; }
    std::vector<Text> texts;
    std::vector<std::string> boxes;
    std::vector<game::PauseMenuView> pauseMenus;
    std::vector<float> countdowns;
    int subtitleClears = 0;
    bool shadows = true;
};

// The world's level services, recording each step before doing it.
class RecordingWorld : public game::ILevelWorld {
public:
    explicit RecordingWorld(game::ILevelWorld& real) : real_(real) {}
    std::unique_ptr<game::IFrameContext> CreateFrameContext() override { return real_.CreateFrameContext(); }
    void ReorderScene(core::CBase* scene) override { real_.ReorderScene(scene); }
    void UpdateScene(core::CBase* scene, float dt, bool run) override {
        // The run flag is folded into the name: "tick" when the scene is updated with run true,
        // "tick0" when it is updated with run false.
        steps.push_back(run ? "tick" : "tick0");
        real_.UpdateScene(scene, dt, run);
    }
    bool IsViewer(core::CBase* object) const override { return real_.IsViewer(object); }
    void UpdateCamera(core::CBase* viewer, float dt) override {
        steps.push_back("camera");
        real_.UpdateCamera(viewer, dt);
    }
    game::FrameView ViewOf(core::CBase* viewer) const override { return real_.ViewOf(viewer); }
    uint32_t FindControllerOwner(core::CBase* scene, std::string_view c) const override {
        // The actors' controllers are not built here: the test names the objects that stand for the ship and
        // the gun.
        const std::string& stand = c == "cplayerctrl2" ? playerPath : c == "cplayergunctrl2" ? gunPath : none_;
        if (!stand.empty())
            if (core::CBase* object = core::GetObjManager()->Lookup(stand))
                return object->GetHandle();
        return real_.FindControllerOwner(scene, c);
    }
    std::string playerPath, gunPath;
    bool HasController(core::CBase* object, std::string_view c) const override {
        return real_.HasController(object, c);
    }
    void StepObject(core::CBase* object, float dt) override { real_.StepObject(object, dt); }
    void Collect(game::IFrameContext& context, core::CBase* scene, core::CBase* viewer) override {
        steps.push_back("collect");
        real_.Collect(context, scene, viewer);
    }
    bool FirstLightDirection(const game::IFrameContext& context, math::Vec3& d) const override {
        return real_.FirstLightDirection(context, d);
    }
    void SetViewMode(core::CBase* viewer, int32_t mode) override {
        steps.push_back("viewmode " + std::to_string(mode));
        real_.SetViewMode(viewer, mode);
    }
    int32_t CycleViewMode(core::CBase* viewer) override {
        steps.push_back("cycleview");
        return real_.CycleViewMode(viewer);
    }
    void RestoreDefaultFov(core::CBase* viewer) override {
        steps.push_back("fov");
        real_.RestoreDefaultFov(viewer);
    }

private:
    game::ILevelWorld& real_;
    // Stays empty; it gives the choice in FindControllerOwner a string that a reference can bind
    // to without copying the paths.
    std::string none_;
    // Declared last so that real_ and none_ are ready before this object is handed to the slot,
    // and so that the attachment is destroyed before them.
    core::ServiceAttachment<game::ILevelWorld> attached_{game::levelWorldSlot, this};
};

// The sound manager's system sounds, as the level plays them.
class RecordingSounds final : public app::ISoundManager {
public:
    void SetSfxVolume(float) override {}
    void SetMusicVolume(float) override {}
    float SfxVolume() const override { return 1; }
    float MusicVolume() const override { return 1; }
    void SetHeadphones(bool) override {}
    bool Headphones() const override { return false; }
    int PlaySystemSound(int index, float, bool) override {
        played.push_back(index);
        return index;
    }
    std::vector<int> played;
};

// What the level asks of the player's ship and gun, in order ("ship channels off", "gun on", ...).
class RecordingControls final : public game::IPlayerControls {
public:
    void SetAllInputChannels(core::CBase* ship, bool on) override {
        log.push_back(ship->GetName() + (on ? " channels on" : " channels off"));
        // Mirrors the switch into the mask that GetInputChannelMask returns. Starting from 0x7, a
        // caller that reads the mask, turns the channels off and writes the mask back goes 7, 0,
        // 7, and the log ends with " mask 7" after the ship's name.
        mask = on ? 0xFFFFFFFFu : 0;
    }
    uint32_t GetInputChannelMask(core::CBase*) const override { return mask; }
    void SetInputChannelMask(core::CBase* ship, uint32_t m) override {
        log.push_back(ship->GetName() + " mask " + std::to_string(m));
        mask = m;
    }
    void ResetSteering(core::CBase* ship) override { log.push_back(ship->GetName() + " steering reset"); }
    void HoldForSequence(core::CBase* ship, bool hold) override {
        log.push_back(ship->GetName() + (hold ? " held" : " released"));
    }
    void SetViewMode(core::CBase* ship, int32_t mode) override {
        log.push_back(ship->GetName() + " view " + std::to_string(mode));
    }
    void SetGunControl(core::CBase* gun, bool on) override { log.push_back(gun->GetName() + (on ? " on" : " off")); }
    std::vector<std::string> log;
    // One value shared by whichever ships are passed in, not one per ship.
    uint32_t mask = 0x7u;
};

// The scene a level script builds: the scene root, its camera, a sun, and an object that ends the level after
// a given time of level logic.
inline std::string LevelScript(int endAfterMs = 100) {
    return "create cscene /gfx/scene\n"
           "create cviewer /gfx/scene/viewer_000\n"
           "create clight /gfx/scene/globalsun\n"
           "create cbase /ctrl/ender\n"
           "/ctrl/ender.onevent done {exit}\n"
           "/ctrl/ender.delayevent done " +
           std::to_string(endAfterMs) +
           "\n"
           "/sys/levelmgr.onevent intro {lappend ::events intro}\n"
           "/sys/levelmgr.onevent outro2 {lappend ::events outro2}\n"
           "/sys/levelmgr.onevent exit {lappend ::events exit}\n";
}

// The renderer is attached when the fixture is constructed, the world only in SetUp, because the
// real one has to be installed first.
class Level : public testsupport::KernelTest {
protected:
    void SetUp() override {
        app::InstallAppClasses();
        files::InstallFilesClasses();
        game::InstallGameClasses();
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        world::InstallLevelWorld();
        // The argument is evaluated before the new object is built, so the layer wraps the real
        // world and not itself. GetLevelWorld must not return null here, hence InstallLevelWorld
        // just before.
        recordingWorld.emplace(*game::GetLevelWorld());
        steps.clear();
        KernelTest::SetUp();
        root.MakeDir("data");
        Ok("create cfilemgr sys/filemgr");
        // Packs are written below this folder's data directory, so the file manager has to point
        // here before a level is loaded.
        files::GetFileManager()->SetWorkingDirectory(root.Path());
        Ok("create cgamemgr /sys/gamemgr");
        game = game::GetGameManager();
    }
    void TearDown() override {
        // The kernel goes first, so that the recording layer is still there while the kernel is
        // being torn down.
        KernelTest::TearDown();
        recordingWorld.reset();
    }

    void Pack(const std::string& name, const testsupport::PackFiles& content) {
        root.Write("data/" + name, testsupport::MakePack(content));
    }

    game::CLevelMgr* NewLevel() {
        // The cast is unchecked: it relies on the name "clevelmgr" creating a CLevelMgr, which
        // needs the game classes installed in SetUp.
        return static_cast<game::CLevelMgr*>(objects().CreateByClassName("clevelmgr", "/sys/levelmgr"));
    }

    // A level loaded from a pack whose main script is the scene of LevelScript followed by `extra`.
    game::CLevelMgr* Load(const std::string& extra, int endAfterMs = 100000) {
        // The default of 100000 ms keeps the ender from firing until 100 seconds of level logic
        // have passed, so a test can run many frames first; pass a small value to see the level
        // end. Commands in extra run after the scene objects have been created and can refer to
        // them.
        Pack("level.qrf", {{"main.qsc", LevelScript(endAfterMs) + extra}});
        game::CLevelMgr* level = NewLevel();
        // A failed load marks the test as failed but doesn't stop it; the level is returned either
        // way.
        EXPECT_TRUE(level->LoadLevel("level.qrf"));
        return level;
    }

    testsupport::FakeClock clock;
    testsupport::TempDir root;
    CountingRenderer renderer;
    // Must stay below renderer: members are destroyed in reverse order, so the attachment goes
    // before the object it points to.
    core::ServiceAttachment<game::ILevelRenderer> rendererAttached{game::levelRendererSlot, &renderer};
    // Optional because it needs the real world at construction, which exists only once SetUp has
    // installed it.
    std::optional<RecordingWorld> recordingWorld;
    game::CGameManager* game = nullptr;
};

} // namespace leveltest
