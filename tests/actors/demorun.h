#pragma once
// The whole game run headless on the demo level as built (SDL's offscreen driver, the null graphics, sound and
// video back ends), in a folder of its own with no menu, so the game plays the mission at once. A test adds its own
// lines to the level's script (reports it reads back from the log), runs the game on the test's thread (the window
// thread) while a second thread plays, and finds every error the game logged.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "actors/classes.h"
#include "ai/classes.h"
#include "app/classes.h"
#include "core/log.h"
#include "effects/classes.h"
#include "files/filemgr.h"
#include "game/application.h"
#include "game/gamemanager.h"
#include "media/classes.h"
#include "mesh/classes.h"
#include "platform/os/memorystatus.h"
#include "platform/os/windowsystem.h"
#include "render/classes.h"
#include "render/levelrenderer.h"
#include "sim/simclasses.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"
#include "terrain/classes.h"
#include "ui/classes.h"
#include "water/classes.h"
#include "world/levelworld.h"
#include "world/worldclasses.h"

namespace testsupport {

class DemoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("VARNO_GFX", "null", 1);
        ::setenv("VARNO_AUDIO", "null", 1);
        ::setenv("VARNO_VIDEO", "null", 1);
    }
    void SetUp() override {
        app::InstallAppClasses();
        files::InstallFilesClasses();
        game::InstallGameClasses();
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        world::InstallLevelWorld();
        render::InstallRenderClasses();
        mesh::InstallMeshClasses();
        render::InstallLevelRenderer();
        sim::InstallSimClasses();
        media::InstallMediaClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
        ui::InstallUiClasses();
        ASSERT_NE(getcwd(previousDir, sizeof previousDir), nullptr);
        hooks.instanceLockFolder = root.Path();
        hooks.readMemory = [](platform::MemoryStatus& status) {
            status = {8ull << 30, 4ull << 30, true};
            return true;
        };
        hooks.prepareWindow = [](platform::MainWindowDesc& desc) { desc.openGL = false; };
        sink = core::AddLogSink([this](core::LogLevel level, std::string_view text) {
            std::function<void()> after;
            {
                std::lock_guard lock(mutex);
                if (level == core::LogLevel::Error)
                    errors.emplace_back(text);
                OnLog(text);
                after.swap(afterLog);
                changed.notify_all();
            }
            if (after)
                after();
        });
    }
    void TearDown() override {
        core::RemoveLogSink(sink);
        ASSERT_EQ(chdir(previousDir), 0);
    }

    // A line the game logged, with the mutex held. What it leaves in `afterLog` runs once the mutex is let go, still
    // on the thread that logged, before that thread goes on.
    virtual void OnLog(std::string_view text) = 0;

    // The demo level as staged for its pack, packed again with `extra` added to its script, in the run's folder.
    void PackLevel(const std::string& extra) {
        namespace fs = std::filesystem;
        PackFiles files = FolderFiles(VARNO_DEMO_LEVEL_DIR);
        for (auto& [name, bytes] : files)
            if (name == "main.qsc")
                bytes += extra;
        root.Write("data/demo.qrf", MakePack(files));
        fs::copy_file(fs::path(VARNO_DEMO_DIR) / "missions.qsc", fs::path(root.Path()) / "missions.qsc");
        ASSERT_EQ(chdir(root.Path().c_str()), 0);
    }

    // Runs the game on this thread while `player` plays on another, then ends it; returns the exit code.
    int Play(const std::function<void()>& player) {
        std::thread user([&] {
            player();
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        });
        std::unique_ptr<platform::WindowSystem> window = platform::CreateWindowSystem(false);
        const int exitCode = game::RunApplication("nobink", *window, hooks);
        {
            std::lock_guard lock(mutex);
            gameEnded = true;
            changed.notify_all();
        }
        user.join();
        window.reset();
        return exitCode;
    }
    // Waits until `done` holds (checked with the mutex held) or the game ended or time ran out; true when it held.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, limit, [&] { return done() || gameEnded; });
        return done();
    }
    static void Key(SDL_Scancode scancode, SDL_Keycode sym, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        SDL_PushEvent(&e);
    }
    // Key, pushed from the game's own thread while it stands in a log line: returns once the window thread has taken
    // every key event from SDL's queue, so the game's next frame sees the key, exactly when the test meant it to.
    static void KeyNow(SDL_Scancode scancode, SDL_Keycode sym, bool down) {
        Key(scancode, sym, down);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP) > 0 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    TempDir root;
    char previousDir[4096] = {};
    game::ApplicationHooks hooks;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> errors;
    bool gameEnded = false;
    std::function<void()> afterLog;
    int sink = 0;
};

} // namespace testsupport
