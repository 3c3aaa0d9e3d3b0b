// A headless run of the whole game (SDL's offscreen driver, the null graphics device): an SDL virtual pad plugged
// in while a level runs steers the values that the level's script reads through "/sys/inputmgr" and the level
// manager, and leaves them to the mouse again when it is unplugged. The test's thread is the window thread; a
// second thread of the test plays the user, plugging, moving and unplugging the pad.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/classes.h"
#include "core/log.h"
#include "effects/classes.h"
#include "files/filemgr.h"
#include "game/application.h"
#include "game/gamemanager.h"
#include "media/classes.h"
#include "platform/os/memorystatus.h"
#include "platform/os/windowsystem.h"
#include "render/classes.h"
#include "render/levelrenderer.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"
#include "support/virtualpad.h"
#include "terrain/classes.h"
#include "water/classes.h"
#include "world/levelworld.h"
#include "world/worldclasses.h"

namespace {

using namespace std::chrono_literals;

// The level: a camera, and a probe that every 10 ms of level time looks for the pad, switches to it, waits until
// its stick reads right, then waits until it is gone and ends the game.
constexpr const char* LevelScript = R"(
create cscene /gfx/scene
create cviewer /gfx/scene/viewer_000
create cbase /ctrl/probe
set phase listed
set ticks 0
proc padListed {} {
    return [expr {[lsearch -exact [split [/sys/inputmgr.getdevicelist] \n] "Varno Test Pad"] >= 0}]
}
proc probe {} {
    incr ::ticks
    switch $::phase {
        listed {
            if {[padListed]} {
                loginf "pad: listed, switched [/sys/inputmgr.changedevice {Varno Test Pad}]"
                set ::phase steer
            }
        }
        steer {
            set x [/sys/levelmgr.getleftxaxis]
            set y [/sys/levelmgr.getleftyaxis]
            if {$x > 0.6 && $y < -0.2} {
                loginf [format "pad: steers %.3f %.3f" $x $y]
                set ::phase gone
            }
        }
        gone {
            if {![padListed] && [/sys/levelmgr.getleftxaxis] == 0.0} {
                loginf "pad: unplugged"
                exit
            }
        }
    }
    if {$::ticks > 6000} {
        logerr "pad: gave up waiting in phase $::phase"
        exit
    }
    /ctrl/probe.delayevent tick 10
}
/ctrl/probe.onevent tick probe
/ctrl/probe.delayevent tick 10
loginf "pad: waiting"
)";

class Headless : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("VARNO_GFX", "null", 1);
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
        render::InstallLevelRenderer();
        media::InstallMediaClasses();
        ASSERT_NE(getcwd(previousDir, sizeof previousDir), nullptr);
        ASSERT_EQ(chdir(root.Path().c_str()), 0);
        root.Write("data/pad.qrf", testsupport::MakePack({{"main.qsc", LevelScript}}));
        hooks.instanceLockFolder = root.Path();
        hooks.readMemory = [](platform::MemoryStatus& status) {
            status = {8ull << 30, 4ull << 30, true};
            return true;
        };
        hooks.prepareWindow = [](platform::MainWindowDesc& desc) { desc.openGL = false; };
        sink = core::AddLogSink([this](core::LogLevel, std::string_view text) {
            std::lock_guard lock(mutex);
            log.emplace_back(text);
            changed.notify_all();
        });
    }
    void TearDown() override {
        core::RemoveLogSink(sink);
        ASSERT_EQ(chdir(previousDir), 0);
    }

    // Waits until a log line contains the text; false when the game ended or time ran out first.
    bool WaitFor(const std::string& text) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] {
            for (const std::string& line : log)
                if (line.find(text) != std::string::npos)
                    return true;
            return gameEnded;
        }) && !Has(text).empty();
    }
    std::string Has(const std::string& text) const {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos)
                return line;
        return {};
    }

    testsupport::TempDir root;
    char previousDir[4096] = {};
    game::ApplicationHooks hooks;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    bool gameEnded = false;
    int sink = 0;
};

TEST_F(Headless, AVirtualPadSteersWhatTheLevelScriptReads) {
    std::atomic<bool> plugged{false}, steered{false};
    std::thread user([&] {
        if (!WaitFor("pad: waiting"))
            return;
        testsupport::VirtualPad pad("Varno Test Pad");
        plugged = pad.Plugged();
        // Pushed right and up, trembling a little: the game reads changes, and only those made after it switched
        // to the pad.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (int i = 0; plugged && std::chrono::steady_clock::now() < deadline; ++i) {
            {
                std::lock_guard lock(mutex);
                if (gameEnded || !Has("pad: steers").empty())
                    break;
            }
            pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 26000 + i % 2);
            pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -16000 - i % 2);
            std::this_thread::sleep_for(2ms);
        }
        {
            std::lock_guard lock(mutex);
            steered = !Has("pad: steers").empty();
        }
        pad.Unplug();
    });

    std::unique_ptr<platform::WindowSystem> window = platform::CreateWindowSystem(false);
    const int exitCode = game::RunApplication("", *window, hooks);
    {
        std::lock_guard lock(mutex);
        gameEnded = true;
        changed.notify_all();
    }
    user.join();
    window.reset();

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(plugged);
    EXPECT_TRUE(steered);
    EXPECT_NE(Has("pad: listed, switched 1"), "");
    EXPECT_NE(Has("pad: steers 0.79"), "") << "26000 / 32768 on x";
    EXPECT_NE(Has("pad: unplugged"), "");
    EXPECT_EQ(Has("pad: gave up"), "");
}

} // namespace
