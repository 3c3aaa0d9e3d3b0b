// The demo mission end to end, headless (SDL's offscreen driver, the null graphics, sound and video back ends): the
// whole game runs the demo as built while its player does nothing. The enemy ships find the player's ship on the
// ground, attack it, its health falls, and the level state of the lost mission fires; no error may be logged.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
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

// Added to the level's script: the player's health and what the first enemy does, every half second.
constexpr const char* Report = R"(
create cbase /ctrl/e2e
/ctrl/e2e.onevent report {
    loginf "e2e: [/gfx/scene/player.ctrlcmd player gethealthpts] [/fsm/enemy_1.getcurrentstate] [/fsm/enemy_2.getcurrentstate]"
    /ctrl/e2e.delayevent report 500
}
/ctrl/e2e.delayevent report 500
)";

constexpr std::string_view Lost = "mission: the player's ship is destroyed";

class EnemiesDemo : public ::testing::Test {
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
                std::istringstream in(std::string(text.substr(5)));
                float health = 0;
                std::string first, second;
                in >> health >> first >> second;
                healths.push_back(health);
                states.push_back(first + " " + second);
            }
            if (text.find(Lost) != std::string_view::npos)
                lost = true;
            changed.notify_all();
        });
    }
    void TearDown() override {
        core::RemoveLogSink(sink);
        ASSERT_EQ(chdir(previousDir), 0);
    }

    // Runs the game on this thread (the window thread) until the mission is lost or time runs out, then ends it.
    void PlayUntilLost(std::chrono::seconds limit) {
        std::thread user([&] {
            {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, limit, [&] { return lost || gameEnded; });
            }
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        });
        std::unique_ptr<platform::WindowSystem> window = platform::CreateWindowSystem(false);
        game::RunApplication("nobink", *window, hooks);
        {
            std::lock_guard lock(mutex);
            gameEnded = true;
            changed.notify_all();
        }
        user.join();
        window.reset();
    }

    testsupport::TempDir root;
    char previousDir[4096] = {};
    game::ApplicationHooks hooks;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<float> healths;
    std::vector<std::string> states;
    std::vector<std::string> errors;
    bool lost = false;
    bool gameEnded = false;
    int sink = 0;
};

TEST_F(EnemiesDemo, EnemiesAttackAPlayerWhoDoesNothingUntilTheMissionIsLost) {
    PlayUntilLost(180s);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(healths.empty()) << "the level did not report";
    EXPECT_FLOAT_EQ(healths.front(), 100);
    bool attacked = false;
    for (const std::string& s : states)
        attacked = attacked || s.find("attack") != std::string::npos;
    EXPECT_TRUE(attacked) << "an enemy went over to attack";
    EXPECT_LT(healths.back(), 100) << "the player's health fell";
    EXPECT_TRUE(lost) << "the lost mission's level state fired; last health " << healths.back() << ", states "
                      << states.back();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
