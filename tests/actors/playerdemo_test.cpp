// The demo flown end to end, headless (SDL's offscreen driver, the null graphics, sound and video back ends): the
// whole game runs the demo mission as built, in a copy whose level script also reports the ship's position twice
// a second, while the test's second thread holds the thrust and raise keys as SDL key events. The ship must leave
// the ground and fly forward (its nose points north, +z), and no error may be logged.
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "actors/classes.h"
#include "app/classes.h"
#include "core/log.h"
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
#include "ui/classes.h"
#include "world/levelworld.h"
#include "world/worldclasses.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Added to the level's script: where the ship is and in which mode, every half second of level time.
constexpr const char* Report = R"(
create cbase /ctrl/e2e
/ctrl/e2e.onevent report {
    loginf "e2e: [/gfx/scene/player.getpos] [/gfx/scene/player.ctrlcmd player getflightmode]"
    /ctrl/e2e.delayevent report 500
}
/ctrl/e2e.delayevent report 500
)";

struct Sample {
    float x = 0, y = 0, z = 0;
    std::string mode;
};

class PlayerDemo : public ::testing::Test {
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
        world::InstallLevelWorld();
        render::InstallRenderClasses();
        mesh::InstallMeshClasses();
        render::InstallLevelRenderer();
        sim::InstallSimClasses();
        media::InstallMediaClasses();
        actors::InstallActorClasses();
        ui::InstallUiClasses();
        ASSERT_NE(getcwd(previousDir, sizeof previousDir), nullptr);
        // The demo level as staged for its pack, packed again with the report added; no menu, so the game plays
        // the mission at once.
        testsupport::PackFiles files;
        const fs::path staged = VARNO_DEMO_LEVEL_DIR;
        for (const auto& entry : fs::recursive_directory_iterator(staged)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string name = fs::relative(entry.path(), staged).generic_string();
            if (name == "main.qsc")
                bytes += Report;
            files.emplace_back(name, std::move(bytes));
        }
        root.Write("data/demo.qrf", testsupport::MakePack(files));
        fs::copy_file(fs::path(VARNO_DEMO_DIR) / "missions.qsc", fs::path(root.Path()) / "missions.qsc");
        ASSERT_EQ(chdir(root.Path().c_str()), 0);
        hooks.instanceLockFolder = root.Path();
        hooks.readMemory = [](platform::MemoryStatus& status) {
            status = {8ull << 30, 4ull << 30, true};
            return true;
        };
        hooks.prepareWindow = [](platform::MainWindowDesc& desc) { desc.openGL = false; };
        sink = core::AddLogSink([this](core::LogLevel level, std::string_view text) {
            std::lock_guard lock(mutex);
            if (level == core::LogLevel::Error)
                errors.emplace_back(text);
            if (text.starts_with("e2e: ")) {
                Sample s;
                std::istringstream in(std::string(text.substr(5)));
                in >> s.x >> s.y >> s.z >> s.mode;
                samples.push_back(s);
            }
            changed.notify_all();
        });
    }
    void TearDown() override {
        core::RemoveLogSink(sink);
        ASSERT_EQ(chdir(previousDir), 0);
    }

    // Runs the game on this thread (the window thread) while `player` plays on another, then ends it.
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
    // Waits for `count` reports in all; false when the game ended or time ran out first.
    bool WaitForSamples(size_t count, std::chrono::seconds limit = 120s) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, limit, [&] { return samples.size() >= count || gameEnded; });
        return samples.size() >= count;
    }
    Sample SampleAt(size_t i) {
        std::lock_guard lock(mutex);
        return samples.at(i);
    }
    static void Key(SDL_Scancode scancode, SDL_Keycode sym, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        SDL_PushEvent(&e);
    }

    testsupport::TempDir root;
    char previousDir[4096] = {};
    game::ApplicationHooks hooks;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Sample> samples;
    std::vector<std::string> errors;
    bool gameEnded = false;
    int sink = 0;
};

TEST_F(PlayerDemo, ThrustAndRaiseFlyTheShipOffTheGroundAndForward) {
    Sample before, after;
    bool flown = false;
    Play([&] {
        // Two reports at rest, then four seconds of level time with W (thrust) and E (raise) held.
        if (!WaitForSamples(2))
            return;
        before = SampleAt(1);
        Key(SDL_SCANCODE_W, SDLK_w, true);
        Key(SDL_SCANCODE_E, SDLK_e, true);
        flown = WaitForSamples(10);
        Key(SDL_SCANCODE_W, SDLK_w, false);
        Key(SDL_SCANCODE_E, SDLK_e, false);
        if (flown)
            after = SampleAt(9);
    });
    ASSERT_TRUE(flown) << "the level did not report its ship";
    EXPECT_EQ(before.mode, "hover");
    EXPECT_GT(after.y, before.y + 50) << "off the ground";
    EXPECT_GT(after.z, before.z + 100) << "forward, along its nose";
    EXPECT_NEAR(after.x, before.x, 0.25f * (after.z - before.z)) << "straight ahead";
    std::lock_guard lock(mutex);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
