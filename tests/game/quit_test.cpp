// A game that is asked to quit ends within seconds, whatever its game thread is doing: SIGTERM and SIGINT to the
// program, a close of its window and the desktop's quit each end it, also while its game thread is stuck in one
// script command that takes minutes or in a script loop that Tcl's time limit would stop only after a minute. A
// game whose frames go on (a timed script that queues itself again at once) still ends the clean way, with its
// managers released and exit code 0.
//
// The signals go to the program as built; the window's close and the desktop's quit are SDL events that only a
// thread of the process itself can push, so the window cases run this test program as the game (the disabled case
// at the end), on SDL's offscreen driver.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "everyclass.h"
#include "game/application.h"
#include "platform/os/windowsystem.h"
#include "support/childprocess.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* FolderVariable = "VARNO_QUIT_TEST_FOLDER";
constexpr const char* AskVariable = "VARNO_QUIT_TEST_ASK";
constexpr const char* Busy = "quit-test: busy";
constexpr const char* Asked = "quit-test: asked";
// What the program says when it had to end without its game thread, and what the game thread says at its end.
constexpr const char* EndedWithout = "the program ends without it";
constexpr const char* GameThreadEnds = "game thread ends";

// missions.qsc, run by the game thread before anything else. One command: the power is quick, its decimal text
// takes minutes.
constexpr const char* OneLongCommand = "loginf {quit-test: busy}\nset x [string length [expr {3**600000}]]\n";
constexpr const char* EndlessLoop = "loginf {quit-test: busy}\nwhile 1 {}\n";
constexpr const char* SpinningLevelMission = "$GAMEMGR.addmission Spin data/spin.qrf \"\"\n";
constexpr const char* SpinningLevel = R"(
create cscene /gfx/scene
create cviewer /gfx/scene/viewer_000
create cbase /ctrl/spin
/ctrl/spin.onevent spin {
    if {![info exists ::spinning]} {set ::spinning 1; loginf {quit-test: busy}}
    /ctrl/spin.delayevent spin 0
}
/ctrl/spin.delayevent spin 0
)";

// What the asker does, and what is expected of the game afterwards. CloseLogHeld: the window's close in a game
// whose game thread is stuck inside the log, holding its lock, as one writing to a full pipe is.
enum class Ask { Term, Int, WindowClose, DesktopQuit, CloseLogHeld };
enum class End { Forced, Clean };

struct Case {
    const char* name;
    const char* missions;
    Ask ask;
    End end;
};

// One game in a folder of its own (home, runtime folder, working folder), headless.
class Game {
public:
    explicit Game(const Case& c) : case_(c) {
        folder_.Write("game/missions.qsc", c.missions);
        if (c.missions == SpinningLevelMission)
            folder_.Write("game/data/spin.qrf", testsupport::MakePack({{"main.qsc", SpinningLevel}}));
        std::vector<std::string> env = testsupport::HeadlessGameEnvironment(folder_.Path());
        const std::string game = folder_ / "game";
        if (c.ask == Ask::Term || c.ask == Ask::Int) {
            process_ = std::make_unique<testsupport::ChildProcess>(VARNO_GAME, std::vector<std::string>{}, env, game);
        } else if (c.ask == Ask::CloseLogHeld) {
            env.push_back(std::string(FolderVariable) + "=" + game);
            process_ = std::make_unique<testsupport::ChildProcess>(
                fs::read_symlink("/proc/self/exe").string(),
                std::vector<std::string>{"--gtest_also_run_disabled_tests",
                                         "--gtest_filter=QuitWhileBusy.DISABLED_TheGameWithItsLogHeld"},
                env, game);
        } else {
            env.push_back(std::string(FolderVariable) + "=" + game);
            env.push_back(std::string(AskVariable) + "=" + (c.ask == Ask::WindowClose ? "close" : "quit"));
            process_ = std::make_unique<testsupport::ChildProcess>(
                fs::read_symlink("/proc/self/exe").string(),
                std::vector<std::string>{"--gtest_also_run_disabled_tests",
                                         "--gtest_filter=QuitWhileBusy.DISABLED_TheGameInAWindow"},
                env, game);
        }
    }

    // Waits until the game is busy, then asks it to quit; false when it never got busy.
    bool AskWhenBusy() {
        if (!process_->WaitFor(Busy, 120s))
            return false;
        if (case_.ask == Ask::Term || case_.ask == Ask::Int) {
            process_->Signal(case_.ask == Ask::Term ? SIGTERM : SIGINT);
        } else if (!process_->WaitFor(Asked, 60s)) {
            return false;
        }
        asked_ = std::chrono::steady_clock::now();
        return true;
    }

    // The game ends within 5 s of the request, as expected.
    void ExpectEnd() {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(5s - (std::chrono::steady_clock::now() - asked_));
        const int exitCode = process_->Wait(std::max(left, 0ms));
        const std::string output = process_->Output();
        SCOPED_TRACE(case_.name);
        if (case_.end == End::Forced) {
            EXPECT_EQ(exitCode, 1) << output;
            EXPECT_NE(output.find(EndedWithout), std::string::npos) << output;
        } else {
            EXPECT_EQ(exitCode, 0) << output;
            EXPECT_NE(output.find(GameThreadEnds), std::string::npos) << output;
            EXPECT_EQ(output.find(EndedWithout), std::string::npos) << output;
        }
    }

    std::string Output() { return process_->Output(); }

private:
    Case case_;
    testsupport::TempDir folder_;
    std::unique_ptr<testsupport::ChildProcess> process_;
    std::chrono::steady_clock::time_point asked_;
};

// Starts the games together (each waits for its turn only as long as it must), asks each once it is busy, and
// checks how each ended.
void Play(const std::vector<Case>& cases) {
    std::vector<std::unique_ptr<Game>> games;
    for (const Case& c : cases)
        games.push_back(std::make_unique<Game>(c));
    for (size_t i = 0; i < games.size(); ++i)
        ASSERT_TRUE(games[i]->AskWhenBusy()) << cases[i].name << ":\n" << games[i]->Output();
    for (auto& game : games)
        game->ExpectEnd();
}

TEST(QuitWhileBusy, SignalsEndAGameStuckInOneLongCommandOrAScriptLoop) {
    Play({{"SIGTERM, one long command", OneLongCommand, Ask::Term, End::Forced},
          {"SIGINT, one long command", OneLongCommand, Ask::Int, End::Forced},
          {"SIGTERM, script loop", EndlessLoop, Ask::Term, End::Forced},
          {"SIGINT, script loop", EndlessLoop, Ask::Int, End::Forced}});
}

TEST(QuitWhileBusy, ClosingTheWindowOrTheDesktopsQuitEndsAStuckGame) {
    Play({{"window close, one long command", OneLongCommand, Ask::WindowClose, End::Forced},
          {"desktop quit, script loop", EndlessLoop, Ask::DesktopQuit, End::Forced}});
}

TEST(QuitWhileBusy, ALevelWhoseTimedScriptQueuesItselfAgainEndsTheCleanWay) {
    Play({{"SIGTERM, spinning level", SpinningLevelMission, Ask::Term, End::Clean},
          {"window close, spinning level", SpinningLevelMission, Ask::WindowClose, End::Clean}});
}

// The program's last line does not wait for the log: its stuck game thread may hold the log's lock for good.
TEST(QuitWhileBusy, AGameThreadHoldingTheLogDoesNotKeepTheProgramOpen) {
    Play({{"window close, game thread stuck inside the log", OneLongCommand, Ask::CloseLogHeld, End::Forced}});
}

// The game itself in this process, with a real (offscreen) SDL window: once its scripts say they are busy, a
// thread of its own pushes the window's close (`close`) or the desktop's quit as SDL events. With `holdLog` the game
// thread never comes back from the log line that says so: it stays inside the log with its lock held, as one
// writing to a full pipe does.
void RunAndAskToQuitWhenBusy(bool close, bool holdLog, int& exitCode) {
    const char* folder = std::getenv(FolderVariable);
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(fs::current_path(), fs::path(folder));
    varno::InstallEveryClass();
    std::unique_ptr<platform::WindowSystem> window = platform::CreateWindowSystem(false);
    game::ApplicationHooks hooks;
    hooks.prepareWindow = [](platform::MainWindowDesc& desc) { desc.openGL = false; };

    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;
    const int sink = core::AddLogSink([&](core::LogLevel, std::string_view text) {
        if (text.find(Busy) == std::string_view::npos)
            return;
        std::unique_lock lock(mutex);
        busy = true;
        changed.notify_all();
        if (holdLog)
            changed.wait(lock, [] { return false; });
    });
    std::thread asker([&] {
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, 60s, [&] { return busy; });
        }
        SDL_Event event{};
        if (close) {
            event.type = SDL_WINDOWEVENT;
            event.window.event = SDL_WINDOWEVENT_CLOSE;
            event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window->NativeWindowHandle()));
        } else {
            event.type = SDL_QUIT;
        }
        SDL_PushEvent(&event);
        std::fprintf(stderr, "%s\n", Asked);
    });
    exitCode = game::RunApplication("", *window, hooks);
    asker.join();
    core::RemoveLogSink(sink);
}

TEST(QuitWhileBusy, DISABLED_TheGameInAWindow) {
    const char* ask = std::getenv(AskVariable);
    ASSERT_NE(ask, nullptr);
    int exitCode = -1;
    RunAndAskToQuitWhenBusy(std::string(ask) == "close", false, exitCode);
    EXPECT_EQ(exitCode, 0);
}

// The game's thread stays inside the log for good once its script says it is busy; then the window is closed.
TEST(QuitWhileBusy, DISABLED_TheGameWithItsLogHeld) {
    int exitCode = -1;
    RunAndAskToQuitWhenBusy(true, true, exitCode);
    ADD_FAILURE() << "the game ended by itself";
}

} // namespace
