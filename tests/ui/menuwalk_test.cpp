// The whole game headless (SDL's offscreen driver, the null graphics device) in a copy of the demo with the demo's
// own menu pack, walked by a player that the test's second thread plays: it moves and clicks the mouse, types
// and presses keys (pushed as SDL events, which the window thread and the input back end take as they take the
// real ones) and presses the buttons of an SDL virtual pad. The demo mission is a small level of the test's own
// that reports itself running in the log and then ends as completed, or a broken one.
//
// The walk checks what happened, not how fast: the menu pages shown and the bindings made (the demo menu writes
// them to the log), the level that ran, the configuration and the profile written, the game's exit code. Where the
// walk waits for game time (the menu's idle time), the game runs on the fake clock and the walk moves it.
#include <SDL.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/classes.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "effects/classes.h"
#include "files/filemgr.h"
#include "files/optionsblock.h"
#include "game/application.h"
#include "game/gamemanager.h"
#include "media/classes.h"
#include "mesh/classes.h"
#include "net/classes.h"
#include "platform/os/memorystatus.h"
#include "platform/os/windowsystem.h"
#include "render/classes.h"
#include "render/levelrenderer.h"
#include "support/childprocess.h"
#include "support/fakeclock.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"
#include "support/virtualpad.h"
#include "terrain/classes.h"
#include "ui/classes.h"
#include "ui/menuelement.h"
#include "ui/menutextfield.h"
#include "water/classes.h"
#include "world/levelworld.h"
#include "world/worldclasses.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The mission: a camera, then after a few frames of level time a line in the log and the mission completed.
constexpr const char* WorkingLevel = R"(
create cscene /gfx/scene
create cviewer /gfx/scene/viewer_000
create cbase /ctrl/walk
/ctrl/walk.onevent running {
    loginf "walk: level running"
    /sys/levelmgr.missionsuccessful
}
/ctrl/walk.delayevent running 100
)";

constexpr const char* BrokenLevel = R"(
create cscene /gfx/scene
error "the demo level is broken"
)";

// A level for a network game, the same pack on the host and on the client: the client reports it running and
// leaves it (back to its menu); the host serves it until it is asked to quit.
constexpr const char* NetworkLevel = R"(
create cscene /gfx/scene
create cviewer /gfx/scene/viewer_000
create cbase /ctrl/walk
/ctrl/walk.onevent running {
    loginf "walk: level running"
    if {![$NETMGR.isserver]} {/sys/levelmgr.missionsuccessful}
}
/ctrl/walk.delayevent running 500
)";

// Another copy of the game: the program itself in a folder of its own, without a window.
class OtherGame : public testsupport::ChildProcess {
public:
    explicit OtherGame(const std::string& folder)
        : ChildProcess(VARNO_GAME, {}, testsupport::HeadlessGameEnvironment(folder), folder) {}
};

// Centres of the demo menu's buttons in menu space (the window is 800 x 600, so also in pixels).
struct Point {
    int x, y;
};
constexpr Point MainOptions{400, 245};
constexpr Point MainProfiles{400, 305};
constexpr Point MainStart{400, 185};
constexpr Point MainQuit{400, 465};
constexpr Point OptionsControls{280, 340};
constexpr Point OptionsVideo{280, 390};
constexpr Point VideoDisplay{400, 270};

class MenuWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("VARNO_GFX", "null", 1);
        ::setenv("VARNO_AUDIO", "null", 1);
        ::setenv("VARNO_VIDEO", "null", 1);
        // The network page's search asks the loopback only: the games of this machine.
        ::setenv("VARNO_NET_BROADCAST", "127.255.255.255", 1);
    }
    static void TearDownTestSuite() { ::unsetenv("VARNO_NET_BROADCAST"); }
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
        media::InstallMediaClasses();
        ui::InstallUiClasses();
        // As in the program: the network manager's commands are there, whether or not a walk plays on the network.
        net::InstallNetClasses();
        ASSERT_NE(getcwd(previousDir, sizeof previousDir), nullptr);
        // The demo as built, without its cutscene; the level is the test's.
        const fs::path demo = VARNO_DEMO_DIR;
        for (const char* file : {"missions.qsc", "varno.reg", "data/menu.qrf"}) {
            fs::create_directories((fs::path(root.Path()) / file).parent_path());
            fs::copy_file(demo / file, fs::path(root.Path()) / file);
        }
        ASSERT_EQ(chdir(root.Path().c_str()), 0);
        hooks.instanceLockFolder = root.Path();
        hooks.readMemory = [](platform::MemoryStatus& status) {
            status = {8ull << 30, 4ull << 30, true};
            return true;
        };
        hooks.prepareWindow = [](platform::MainWindowDesc& desc) { desc.openGL = false; };
        hooks.menuFrameDone = [this] {
            std::lock_guard lock(mutex);
            ++menuFrames;
            changed.notify_all();
        };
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

    void UseLevel(const char* script) { root.Write("data/demo.qrf", testsupport::MakePack({{"main.qsc", script}})); }

    // Runs the game on this thread (the window thread) while `player` plays on another; returns the exit code.
    // When the player gives up (a wait ran out), it closes the window so that the game ends anyway.
    int Play(const std::function<void()>& player) {
        std::thread user([&] {
            player();
            if (::testing::Test::HasFailure())
                Close();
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
        return exitCode;
    }

    // The number of log lines holding the text.
    size_t Count(const std::string& text) {
        std::lock_guard lock(mutex);
        return CountLocked(text);
    }
    size_t CountLocked(const std::string& text) const {
        size_t n = 0;
        for (const std::string& line : log)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // Waits until `count` lines hold the text; false when the game ended or time ran out first.
    bool WaitFor(const std::string& text, size_t count = 1, std::chrono::seconds limit = 60s) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, limit, [&] { return CountLocked(text) >= count || gameEnded; });
        return CountLocked(text) >= count;
    }
    // Waits until the menu has drawn `count` more frames (an input pushed now is seen by the second at the latest:
    // the window thread takes it while the first runs); false when the game ended or a generous time ran out.
    bool WaitMenuFrames(size_t count = 2) {
        std::unique_lock lock(mutex);
        const size_t until = menuFrames + count;
        return changed.wait_for(lock, 30s, [&] { return menuFrames >= until || gameEnded; }) && menuFrames >= until;
    }
    // Runs the action, then waits for one more line holding the text than there were before.
    bool Expect(const std::string& text, const std::function<void()>& action, std::chrono::seconds limit = 60s) {
        const size_t before = Count(text);
        action();
        const bool seen = WaitFor(text, before + 1, limit);
        EXPECT_TRUE(seen) << "no \"" << text << "\" in the log";
        return seen;
    }
    // The log lines of the demo menu and the level, in order.
    std::vector<std::string> Walk() {
        std::lock_guard lock(mutex);
        std::vector<std::string> lines;
        for (const std::string& line : log)
            if (line.starts_with("menu: page") || line.starts_with("menu: bound") || line.starts_with("menu: new") ||
                line.starts_with("menu: start") || line.starts_with("menu: input") || line.starts_with("walk:") ||
                line.starts_with("menu: difficulty"))
                lines.push_back(line);
        return lines;
    }

    // ---- The player's hands: SDL events, taken by the window thread's event pump ----

    static void Push(SDL_Event event) { SDL_PushEvent(&event); }
    // The game's window: the newest one SDL knows (earlier tests' windows are gone); 0 without one.
    static uint32_t GameWindow() {
        uint32_t windowId = 0;
        for (uint32_t id = 1; id < 4096; ++id)
            if (SDL_GetWindowFromID(id) != nullptr)
                windowId = id;
        return windowId;
    }
    static void Close() {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        Push(quit);
    }
    // The pointer moves by relative steps, as a mouse does; it starts in the top left corner.
    // The place goes with the move too, as the system's own events carry it: the game puts its pointer there
    // whenever it takes the mouse up again.
    void MoveTo(Point p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = p.x;
        e.motion.y = p.y;
        e.motion.xrel = p.x - pointer.x;
        e.motion.yrel = p.y - pointer.y;
        pointer = p;
        Push(e);
    }
    void MouseButton(bool down) const {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = pointer.x;
        e.button.y = pointer.y;
        Push(e);
    }
    // A quick click, as a player makes one: pressed and released at once, between two menu frames (the menu sees
    // the press in one frame and the release in the next). A click that left no trace (the text) is made again, as
    // the menu drops what comes while it starts.
    bool Click(Point p, const std::string& text) {
        const size_t before = Count(text);
        MoveTo(p);
        for (int attempt = 0; attempt < 5; ++attempt) {
            MouseButton(true);
            MouseButton(false);
            if (WaitFor(text, before + 1, 5s))
                return true;
        }
        ADD_FAILURE() << "the click at " << p.x << ", " << p.y << " left no \"" << text << "\"";
        return false;
    }
    static void Key(SDL_Scancode scancode, SDL_Keycode sym, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        Push(e);
    }
    static void Tap(SDL_Scancode scancode, SDL_Keycode sym) {
        Key(scancode, sym, true);
        Key(scancode, sym, false);
    }
    // A typed letter: the key and its text arrive together, as SDL reports typing.
    static void Type(char letter) {
        SDL_Event e[2]{};
        e[0].type = SDL_KEYDOWN;
        e[0].key.state = SDL_PRESSED;
        const int index = std::tolower(letter) - 'a';
        e[0].key.keysym.sym = SDLK_a + index;
        e[0].key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + index);
        e[1].type = SDL_TEXTINPUT;
        e[1].text.text[0] = letter;
        SDL_PeepEvents(e, 2, SDL_ADDEVENT, 0, 0);
    }
    // Types digits, dots and colons (a US layout: the colon is Shift and the semicolon key), each key with its text,
    // as Type does.
    static void TypeText(const std::string& text) {
        for (char c : text) {
            SDL_Event e[2]{};
            e[0].type = SDL_KEYDOWN;
            e[0].key.state = SDL_PRESSED;
            if (c >= '1' && c <= '9') {
                e[0].key.keysym.sym = c;
                e[0].key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
            } else if (c == '0') {
                e[0].key.keysym = {SDL_SCANCODE_0, SDLK_0, KMOD_NONE, 0};
            } else if (c == '.') {
                e[0].key.keysym = {SDL_SCANCODE_PERIOD, SDLK_PERIOD, KMOD_NONE, 0};
            } else {
                ASSERT_EQ(c, ':');
                e[0].key.keysym = {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_LSHIFT, 0};
            }
            e[1].type = SDL_TEXTINPUT;
            e[1].text.text[0] = c;
            SDL_PeepEvents(e, 2, SDL_ADDEVENT, 0, 0);
        }
    }
    // Holds the key until the text shows up.
    bool HoldKeyUntil(SDL_Scancode scancode, SDL_Keycode sym, const std::string& text) {
        return Expect(text, [&] { Key(scancode, sym, true); }) && (Key(scancode, sym, false), true);
    }

    // Taps a key `times` times.
    static void Taps(SDL_Scancode scancode, SDL_Keycode sym, int times) {
        for (int i = 0; i < times; ++i)
            Tap(scancode, sym);
    }
    // A key that must have its effect, pressed until it does: the menu drops keys pressed while it starts.
    bool TapUntil(SDL_Scancode scancode, SDL_Keycode sym, const std::string& text) {
        const size_t before = Count(text);
        for (int attempt = 0; attempt < 10; ++attempt) {
            Tap(scancode, sym);
            if (WaitFor(text, before + 1, 3s))
                return true;
        }
        ADD_FAILURE() << "the key left no \"" << text << "\"";
        return false;
    }
    // The first log line holding the text, or an empty one.
    std::string Line(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos)
                return line;
        return {};
    }
    // The last log line holding the text, or an empty one.
    std::string LastLine(const std::string& text) {
        std::lock_guard lock(mutex);
        for (auto line = log.rbegin(); line != log.rend(); ++line)
            if (line->find(text) != std::string::npos)
                return *line;
        return {};
    }

    // From the main page to the network page with the keys, its search under way.
    bool OpenNetworkPage() {
        if (!TapUntil(SDL_SCANCODE_DOWN, SDLK_DOWN, "menu: focus /sys/menumgr2/root/main/options"))
            return false;
        Taps(SDL_SCANCODE_DOWN, SDLK_DOWN, 2);
        return Expect("menu: searching", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); });
    }
    // Moves the selection of the network page's list up, from the Refresh button, to the game of that server. Up
    // from Refresh reaches the last game found and goes up the list from there; other games hosted on this machine
    // may come and go meanwhile, and only the name tells which row is which.
    bool SelectServer(const std::string& name) {
        const std::string selected = "menu: selected server ";
        const auto up = [] { Tap(SDL_SCANCODE_UP, SDLK_UP); };
        for (int press = 0; press < 32; ++press) {
            if (press > 0 && LastLine(selected) == selected + name)
                return true;
            if (!Expect(selected, up, 20s))
                break;
        }
        ADD_FAILURE() << "Up never selected the game of " << name << "; last: " << LastLine(selected);
        return false;
    }

    std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testsupport::TempDir root;
    char previousDir[4096] = {};
    game::ApplicationHooks hooks;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    bool gameEnded = false;
    size_t menuFrames = 0;
    int sink = 0;
    Point pointer{0, 0};
};

// Mouse and keys: the options and the controls page by mouse, the lock key rebound by keys (its row is below the
// ones the controls page shows at first: the focus scrolls it into view), the easiest difficulty chosen on the
// options page, a profile typed in, the mission started with Enter, the menu back when it is completed, and Quit
// clicked.
TEST_F(MenuWalk, MouseAndKeysRebindAKeyMakeAProfilePlayTheMissionAndQuit) {
    UseLevel(WorkingLevel);
    const int exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        if (!Click(MainOptions, "menu: page options") || !Click(OptionsControls, "menu: page controls"))
            return;
        // The lock's selector is the fourteenth row: thirteen times Down, Enter starts detection, K is the new key.
        if (!Expect("menu: focus /sys/menumgr2/root/controls/list/r13/k", [] {
                for (int i = 0; i < 13; ++i)
                    Tap(SDL_SCANCODE_DOWN, SDLK_DOWN);
            }))
            return;
        if (!Expect("menu: detecting CFG_IPT_LOCKENEMY1", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }))
            return;
        // Detection takes an input once it has seen nothing held for a frame; a quick tap of the new key binds it.
        WaitMenuFrames();
        if (!Expect("menu: bound CFG_IPT_LOCKENEMY1", [] { Tap(SDL_SCANCODE_K, SDLK_k); }))
            return;
        if (!Expect("menu: page options", [] { Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }))
            return;
        // The difficulty is the sixth down the options page; Enter steps normal, hard, easy.
        if (!Expect("menu: focus /sys/menumgr2/root/options/difficulty",
                    [] {
                        for (int i = 0; i < 5; ++i)
                            Tap(SDL_SCANCODE_DOWN, SDLK_DOWN);
                    }) ||
            !Expect("menu: difficulty hard", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) ||
            !Expect("menu: difficulty easy", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) ||
            !Expect("menu: page main", [] { Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }))
            return;

        // A profile: the name field has the focus when the page shows; Enter in it makes the profile.
        if (!Click(MainProfiles, "menu: page profiles"))
            return;
        for (char c : std::string("Ada"))
            Type(c);
        if (!Expect("menu: new profile Ada", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) ||
            !Expect("menu: page main", [] { Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }))
            return;

        // Start has the focus on the main page.
        const size_t mains = Count("menu: page main");
        if (!Expect("walk: level running", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }))
            return;
        if (!WaitFor("menu: page main", mains + 1))
            return ADD_FAILURE() << "the menu did not come back after the mission";
        Click(MainQuit, "game thread ends");
    });

    EXPECT_EQ(exitCode, 0);
    const std::vector<std::string> expected = {
        "menu: page main",     "menu: page options",    "menu: page controls",   "menu: bound CFG_IPT_LOCKENEMY1 37 K",
        "menu: page options",  "menu: difficulty hard", "menu: difficulty easy", "menu: page main",
        "menu: page profiles", "menu: new profile Ada", "menu: page main",       "menu: start mission",
        "walk: level running", "menu: page main"};
    EXPECT_EQ(Walk(), expected);

    // The new key and the difficulty are in the configuration file, the profile in its saved game: its name, and
    // the demo's one mission freed by completing it (the options are saved when the menu comes back).
    const std::string config = ReadFile("config.qsc");
    EXPECT_NE(config.find("set CFG_IPT_LOCKENEMY1 37\n"), std::string::npos);
    EXPECT_NE(config.find("set CFG_GAM_DIFFICULTY -1\n"), std::string::npos) << config;
    std::vector<fs::path> saves;
    if (fs::exists("savegames"))
        for (const auto& entry : fs::recursive_directory_iterator("savegames"))
            if (entry.path().extension() == ".sav")
                saves.push_back(entry.path());
    ASSERT_EQ(saves.size(), 1u);
    const std::string block = ReadFile(saves[0]);
    ASSERT_EQ(block.size(), 2048u);
    EXPECT_EQ(block.substr(28, 4), std::string("Ada\0", 4));
    EXPECT_EQ(block[4], 1) << "free missions";
}

// A binding changed with the mouse as SDL reports a player's double click: events of the game's window at the
// window's coordinates, the second press with SDL's click count of 2, all four reaching the game between two of its
// frames. A single click before only gives the input the focus; the double click starts detection, and a tap of
// the new key binds it.
TEST_F(MenuWalk, ADoubleClickOnAControlsInputAndAKeyRebindIt) {
    UseLevel(WorkingLevel);
    const int exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        const uint32_t windowId = GameWindow();
        if (windowId == 0)
            return ADD_FAILURE() << "no window";
        if (!Click(MainOptions, "menu: page options") || !Click(OptionsControls, "menu: page controls"))
            return;
        // The first inputs of the thrust and the brake, in the window's pixels (the window is 800 x 600, the menu's
        // own size).
        const Point thrust{100 + 20 + 200 + 75, 40 + 40 + 14}, brake{thrust.x, thrust.y + 32};
        auto at = [&](SDL_Event e, Point p) {
            if (e.type == SDL_MOUSEMOTION) {
                e.motion.windowID = windowId;
                e.motion.x = p.x;
                e.motion.y = p.y;
            } else {
                e.button.windowID = windowId;
                e.button.x = p.x;
                e.button.y = p.y;
            }
            return e;
        };
        auto moveTo = [&](Point p) {
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.xrel = p.x - pointer.x;
            e.motion.yrel = p.y - pointer.y;
            Push(at(e, p));
            pointer = p;
        };
        auto button = [&](bool down, uint8_t clicks) {
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = clicks;
            Push(at(e, pointer));
        };
        // The menu counts a first click in its first 300 ms as the second of a pair: the walk is quicker than that.
        std::this_thread::sleep_for(400ms);
        moveTo(brake);
        if (!Expect("menu: focus /sys/menumgr2/root/controls/list/r1/k", [&] {
                button(true, 1);
                button(false, 1);
            }))
            return;
        // Longer than a double click's gap: the next two clicks make a pair of their own.
        std::this_thread::sleep_for(400ms);
        moveTo(thrust);
        if (!Expect("menu: detecting CFG_IPT_THRUST1", [&] {
                button(true, 1);
                button(false, 1);
                button(true, 2);
                button(false, 2);
            }))
            return;
        WaitMenuFrames();
        if (!Expect("menu: bound CFG_IPT_THRUST1", [] { Tap(SDL_SCANCODE_K, SDLK_k); }))
            return;
        // The same key for the brake's second input, by keys: the thrust's first input gives it up for the brake's
        // old one (none), so one press does one thing.
        if (!Expect("menu: focus /sys/menumgr2/root/controls/list/r1/p", [] {
                Tap(SDL_SCANCODE_DOWN, SDLK_DOWN);
                Tap(SDL_SCANCODE_RIGHT, SDLK_RIGHT);
            }))
            return;
        if (!Expect("menu: detecting CFG_IPT_BRAKE2", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }))
            return;
        WaitMenuFrames();
        if (!Expect("menu: bound CFG_IPT_BRAKE2", [] { Tap(SDL_SCANCODE_K, SDLK_k); }))
            return;
        Expect("game thread ends", Close);
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Count("menu: detecting"), 2u) << "the single click started no detection";
    EXPECT_NE(Line("menu: bound CFG_IPT_THRUST1 37 K"), "");
    EXPECT_NE(Line("menu: swapped CFG_IPT_THRUST1 0"), "");
    EXPECT_NE(Line("menu: bound CFG_IPT_BRAKE2 37 K"), "");
    // No input is bound to two actions in the configuration file.
    const std::string config = ReadFile("config.qsc");
    EXPECT_NE(config.find("set CFG_IPT_BRAKE2 37\n"), std::string::npos) << config;
    EXPECT_NE(config.find("set CFG_IPT_THRUST1 0\n"), std::string::npos) << config;
    std::map<std::string, std::string> bound; // input code -> setting
    const std::regex binding(R"(set (CFG_IPT_[A-Z]+[12]) ([0-9]+)\n)");
    for (std::sregex_iterator m(config.begin(), config.end(), binding), end; m != end; ++m) {
        if ((*m)[2] != "0") {
            EXPECT_TRUE(bound.emplace((*m)[2], (*m)[1]).second)
                << (*m)[1] << " and " << bound[(*m)[2]] << " both hold " << (*m)[2];
        }
    }
    EXPECT_GT(bound.size(), 40u);
}

// Two games on one desktop, and the player clicks the Options button of the one that does not have the focus: the
// click that gives its window the focus opens the page, as SDL reports such a click on X11 (the pointer's motion
// over the window without the focus, then the focus, the press and the release together). The game had dropped it:
// only a second click acted.
TEST_F(MenuWalk, TheClickThatGivesTheWindowTheFocusPressesTheButtonUnderIt) {
    UseLevel(WorkingLevel);
    const int exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        const uint32_t windowId = GameWindow();
        if (windowId == 0)
            return ADD_FAILURE() << "no window";
        auto focus = [&](SDL_WindowEventID which) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = windowId;
            e.window.event = which;
            Push(e);
        };
        auto at = [&](Uint32 type) {
            SDL_Event e{};
            e.type = type;
            if (type == SDL_MOUSEMOTION) {
                e.motion.windowID = windowId;
                e.motion.x = MainOptions.x;
                e.motion.y = MainOptions.y;
                e.motion.xrel = 1;
            } else {
                e.button.windowID = windowId;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.button.clicks = 1;
                e.button.x = MainOptions.x;
                e.button.y = MainOptions.y;
            }
            Push(e);
        };
        // The other game's window takes the focus; this one pauses and lets go of its input.
        focus(SDL_WINDOWEVENT_FOCUS_LOST);
        if (!WaitMenuFrames(4))
            return;
        at(SDL_MOUSEMOTION);
        if (!WaitMenuFrames(4))
            return;
        pointer = MainOptions;
        // One click, never repeated.
        if (!Expect(
                "menu: page options",
                [&] {
                    focus(SDL_WINDOWEVENT_FOCUS_GAINED);
                    at(SDL_MOUSEBUTTONDOWN);
                    at(SDL_MOUSEBUTTONUP);
                },
                15s))
            return;
        Expect("game thread ends", Close);
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Count("menu: page options"), 1u);
}

// The video page by mouse and keys, as a player met its fault: the size has the focus when the page shows; a click
// on the display switch changes the switch and takes the focus, so that Right then changes nothing (it changed the
// size, where the click had left the focus) and Up goes on to the size.
TEST_F(MenuWalk, AClickOnTheVideoPageTakesTheFocusAndTheArrowsGoOnFromThere) {
    UseLevel(WorkingLevel);
    const int exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        if (!Click(MainOptions, "menu: page options") || !Click(OptionsVideo, "menu: page video") ||
            !Click(VideoDisplay, "menu: video display"))
            return;
        if (Count("menu: focus /sys/menumgr2/root/video/display") == 0)
            return ADD_FAILURE() << "the click left the focus on the size";
        Tap(SDL_SCANCODE_RIGHT, SDLK_RIGHT);
        if (!Expect("menu: focus /sys/menumgr2/root/video/mode", [] { Tap(SDL_SCANCODE_UP, SDLK_UP); }))
            return;
        Expect("game thread ends", Close);
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Count("menu: video size"), 0u) << "Right changed the size";
}

// The menu waits for a busy player: keys pressed every 5 s for a minute on the options page never start the demo
// mission; 45 quiet seconds do. The game runs on the fake clock, which the walk moves.
TEST_F(MenuWalk, TheMenuWaitsForABusyPlayerAndPlaysTheMissionAfterFortyFiveQuietSeconds) {
    UseLevel(WorkingLevel);
    testsupport::FakeClock clock;
    const int exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        if (!Click(MainOptions, "menu: page options"))
            return;
        // Left and Right on the focused sound slider, one key every 5 s of game time.
        for (int second = 0; second < 60; second += 5) {
            clock.Advance(5000);
            const bool left = second % 10 == 0;
            if (!Expect("menu: volume sfx",
                        [&] { Tap(left ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT, left ? SDLK_LEFT : SDLK_RIGHT); }))
                return;
        }
        EXPECT_EQ(Count("menu: start mission"), 0u) << "the mission started while the player was busy";
        const size_t mains = Count("menu: page main");
        clock.Advance(45000);
        if (!WaitFor("menu: start mission") || !WaitFor("walk: level running") ||
            !WaitFor("menu: page main", mains + 1))
            return ADD_FAILURE() << "45 quiet seconds did not start the mission";
        Click(MainQuit, "game thread ends");
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Count("menu: volume sfx 95"), 6u);
    EXPECT_EQ(Count("menu: start mission"), 1u);
}

// The pointer counts as the keys do: moved now and then beside the main page's buttons, every 5 s for a minute, it
// keeps the demo mission from starting; 45 quiet seconds start it. The game runs on the fake clock, which the walk
// moves: the menu looks at the pointer in a frame of game time after it took the move.
TEST_F(MenuWalk, TheMenuWaitsForAPlayerWhoMovesThePointerNowAndThen) {
    UseLevel(WorkingLevel);
    testsupport::FakeClock clock;
    const int exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        for (int second = 0; second < 60; second += 5) {
            clock.Advance(4980);
            MoveTo(second % 10 == 0 ? Point{100, 100} : Point{130, 110});
            if (!WaitMenuFrames())
                return;
            clock.Advance(20);
            if (!WaitMenuFrames())
                return;
        }
        EXPECT_EQ(Count("menu: start mission"), 0u) << "the mission started while the player moved the pointer";
        clock.Advance(45000);
        if (!WaitFor("menu: start mission") || !WaitFor("walk: level running") || !WaitFor("menu: page main", 2))
            return ADD_FAILURE() << "45 quiet seconds did not start the mission";
        Click(MainQuit, "game thread ends");
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Count("menu: start mission"), 1u);
}

// What the player sets lasts from one run to the next: a screen mode the display cannot show starts the game in
// one that works (its box answered with Enter) and is replaced in the configuration; profiles typed in by name, the
// one used last in use again; the sound volume. The second run deletes a profile by name. Keys only: the pointer
// plays no part when the screen is not 800 x 600.
TEST_F(MenuWalk, ABadScreenModeProfilesAndVolumesLastFromOneRunToTheNext) {
    UseLevel(WorkingLevel);
    root.Write("config.qsc", "set CFG_GAM_TEXTLANGUAGE english\nset CFG_GFX_RESX 5000\nset CFG_GFX_RESY 4000\n"
                             "set CFG_GFX_BITDEPTH 32\n");
    int exitCode = Play([&] {
        if (!WaitFor("message box: The screen mode 5000 x 4000 (full screen) cannot be shown"))
            return ADD_FAILURE() << "no box about the screen mode";
        if (!HoldKeyUntil(SDL_SCANCODE_RETURN, SDLK_RETURN, "menu: page main"))
            return;
        // Start has the focus; profiles is two down.
        if (!TapUntil(SDL_SCANCODE_DOWN, SDLK_DOWN, "menu: focus /sys/menumgr2/root/main/options"))
            return;
        Tap(SDL_SCANCODE_DOWN, SDLK_DOWN);
        if (!Expect("menu: page profiles", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }))
            return;
        for (const char* name : {"Bob", "Ace"}) {
            for (char c : std::string(name))
                Type(c);
            if (!Expect(std::string("menu: new profile ") + name, [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }))
                return;
        }
        if (!Expect("menu: page main", [] { Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }))
            return;
        Tap(SDL_SCANCODE_DOWN, SDLK_DOWN);
        if (!Expect("menu: page options", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) ||
            !Expect("menu: volume sfx 95", [] { Tap(SDL_SCANCODE_LEFT, SDLK_LEFT); }) ||
            !Expect("menu: volume sfx 90", [] { Tap(SDL_SCANCODE_LEFT, SDLK_LEFT); }) ||
            !Expect("menu: page main", [] { Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }))
            return;
        Taps(SDL_SCANCODE_DOWN, SDLK_DOWN, 4);
        Expect("game thread ends", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); });
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(Line("menu: profile in use Ace; profiles Bob, Ace"), "") << "the typed names, each on its own";
    const std::string config = ReadFile("config.qsc");
    EXPECT_NE(config.find("set CFG_GFX_RESX 1024\n"), std::string::npos) << config;
    EXPECT_NE(config.find("set CFG_GFX_RESY 768\n"), std::string::npos);
    EXPECT_NE(config.find("set CFG_SND_SFXVOLUME 0.9\n"), std::string::npos);

    // The next run: no box, Ace in use, the volume as it was; then Ace is deleted by name.
    {
        std::lock_guard lock(mutex);
        log.clear();
        gameEnded = false;
    }
    exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        if (!TapUntil(SDL_SCANCODE_DOWN, SDLK_DOWN, "menu: focus /sys/menumgr2/root/main/options"))
            return;
        Tap(SDL_SCANCODE_DOWN, SDLK_DOWN);
        if (!Expect("menu: page profiles", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }))
            return;
        // Up from the name field reaches the list's last entry, Ace; Delete is below the field.
        if (!Expect("menu: focus /sys/menumgr2/root/profiles/profile1", [] { Tap(SDL_SCANCODE_UP, SDLK_UP); }))
            return;
        Taps(SDL_SCANCODE_DOWN, SDLK_DOWN, 2);
        if (!Expect("menu: ask Delete the profile \"Ace\"?", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }))
            return;
        Tap(SDL_SCANCODE_LEFT, SDLK_LEFT);
        if (!Expect("menu: deleted profile Ace", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) ||
            !Expect("menu: page main", [] { Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }))
            return;
        Taps(SDL_SCANCODE_DOWN, SDLK_DOWN, 4);
        Expect("game thread ends", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); });
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Line("message box:"), "");
    EXPECT_NE(Line("menu: profile in use Ace; profiles Bob, Ace"), "") << "the profile used last is in use again";
    EXPECT_NE(Line("menu: volumes sfx 90 music 100"), "");
    EXPECT_NE(Line("menu: profile in use none; profiles Bob"), "");
}

// The network page finds a game that another copy of the game hosts on the loopback, and joins it: the client
// plays the host's level, then the menu is back.
TEST_F(MenuWalk, TheNetworkPageFindsAHostOnTheLoopbackAndJoinsIt) {
    UseLevel(NetworkLevel);
    // The host: another copy of the game serving the same level.
    testsupport::TempDir folder;
    folder.Write("data/demo.qrf", ReadFile(fs::path(root.Path()) / "data/demo.qrf"));
    folder.Write("missions.qsc", "$GAMEMGR.addmission Net data/demo.qrf \"\"\n/sys/netmgr.setmultiplay s 0 0\n");
    // A name of its own: other games may be hosted on this machine meanwhile, some by copies of this very walk.
    const std::string hostName = "walkhost" + std::to_string(::getpid());
    folder.Write("config.qsc", "set CFG_GFX_BITDEPTH 0\nset CFG_NET_SERVERNAME " + hostName +
                                   "\nset CFG_NET_MAXPLAYERS 4\nset CFG_NET_PLAYERNAME hostpilot\n");
    OtherGame host(folder.Path());
    ASSERT_TRUE(host.Started());
    if (!host.WaitFor("listens on port"))
        FAIL() << "the host did not start:\n" << host.Output();

    const int exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        if (!TapUntil(SDL_SCANCODE_DOWN, SDLK_DOWN, "menu: focus /sys/menumgr2/root/main/options"))
            return;
        Taps(SDL_SCANCODE_DOWN, SDLK_DOWN, 2);
        if (!Expect("menu: searching", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) || !WaitFor(hostName + " {}"))
            return ADD_FAILURE() << "the search found no host";
        if (!SelectServer(hostName))
            return;
        const size_t mains = Count("menu: page main");
        if (!Expect("walk: level running", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) ||
            !WaitFor("menu: page main", mains + 1))
            return ADD_FAILURE() << "the join did not play the host's level and come back";
        // The mission started from the menu now is played alone, not joined to the host again.
        if (!TapUntil(SDL_SCANCODE_DOWN, SDLK_DOWN, "menu: focus /sys/menumgr2/root/main/options"))
            return;
        Tap(SDL_SCANCODE_UP, SDLK_UP);
        if (!Expect("walk: level running", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) ||
            !WaitFor("menu: page main", mains + 2))
            return ADD_FAILURE() << "the mission did not run alone and come back";
        if (!TapUntil(SDL_SCANCODE_DOWN, SDLK_DOWN, "menu: focus /sys/menumgr2/root/main/options"))
            return;
        Taps(SDL_SCANCODE_DOWN, SDLK_DOWN, 3);
        Expect("game thread ends", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); });
    });
    host.Stop();
    EXPECT_EQ(exitCode, 0);
    const std::string servers = Line(hostName + " {}");
    EXPECT_NE(servers.find(hostName + " {} 1/4 DM"), std::string::npos) << servers;
    EXPECT_EQ(LastLine("menu: join "), "menu: join " + hostName);
    EXPECT_TRUE(host.Says("client slot 0 connected")) << host.Output();
    EXPECT_EQ(Count("connected to 127.0.0.1"), 1u) << "the mission joined the host again";
}

// A join by an address where no game answers (a port of the loopback that nothing listens on): however the join is
// asked for, its box shows and waits for its answer, and the keys pressed on it stay there. The Return that
// answers it joins no second time and Escape, which the box ignores, does not leave the page afterwards: the menu
// takes keys again on the network page, and its status line says why the join failed.
// A loopback port that nothing listens on as the test starts; 0 when none could be had.
int FreeLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

struct BoxCase {
    const char* name;
    bool clickJoin;                  // the join asked with a click on "Join address", else Return in the field
    std::vector<SDL_Scancode> onBox; // pressed on the box before the Return that answers it
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuWalkBox : public MenuWalk, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MenuWalkBox, AFailedJoinsBoxShowsAndKeepsItsKeys) {
    const BoxCase& c = GetParam();
    UseLevel(WorkingLevel);
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const std::string box = "message box: TCP Error - unable to connect to server!";
    constexpr Point JoinAddress{555, 514};
    const int exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        // Down from Refresh: the pilot's name, then the address.
        if (!OpenNetworkPage() ||
            !Expect("menu: focus /sys/menumgr2/root/network/pilot", [] { Tap(SDL_SCANCODE_DOWN, SDLK_DOWN); }) ||
            !Expect("menu: focus /sys/menumgr2/root/network/address", [] { Tap(SDL_SCANCODE_DOWN, SDLK_DOWN); }))
            return;
        // The menu takes a click before the keys of its frame: the address is typed in before the click comes.
        TypeText(address);
        if (!WaitMenuFrames())
            return;
        if (c.clickJoin ? !Click(JoinAddress, box) : !Expect(box, [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }))
            return;
        for (SDL_Scancode key : c.onBox)
            Tap(key, SDL_GetKeyFromScancode(key));
        if (!Expect("message box answered: OK", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) ||
            !WaitFor("menu: status Could not join " + address + ".", 1, 20s))
            return;
        // The page has the keys again, with the focus where it was before the box: Down goes on to Back.
        if (!Expect(
                "menu: focus /sys/menumgr2/root/network/back", [] { Tap(SDL_SCANCODE_DOWN, SDLK_DOWN); }, 20s))
            return;
        Expect("game thread ends", Close);
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Count("menu: join address " + address), 1u) << "a key of the box joined again";
    EXPECT_EQ(Count(box), 1u);
    EXPECT_EQ(Count("message box answered"), 1u);
    EXPECT_EQ(Count("menu: page main"), 1u) << "a key of the box left the network page";
    EXPECT_EQ(Count("menu: start mission"), 0u);
}

INSTANTIATE_TEST_SUITE_P(JoinByAddress, MenuWalkBox,
                         ::testing::Values(BoxCase{"ReturnInTheField", false, {}},
                                           BoxCase{"ClickOnJoinAddress", true, {}},
                                           BoxCase{"EscapeOnTheBox", true, {SDL_SCANCODE_ESCAPE}}),
                         [](const ::testing::TestParamInfo<BoxCase>& row) { return std::string(row.param.name); });

// The network page hosts a match of the demo's level: another copy of the game, started without a menu, joins it
// by the address and plays it.
TEST_F(MenuWalk, TheNetworkPageHostsAMatchThatAnotherGameJoins) {
    UseLevel(NetworkLevel);
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    root.Write("config.qsc", "set CFG_NET_SERVERPORT " + std::to_string(port) +
                                 "\nset CFG_NET_SERVERNAME menuhost\nset CFG_NET_PLAYERNAME hostpilot\n");
    testsupport::TempDir folder;
    folder.Write("data/demo.qrf", ReadFile(fs::path(root.Path()) / "data/demo.qrf"));
    folder.Write("missions.qsc", "/sys/netmgr.setmultiplay i 2130706433 " + std::to_string(port * 256) + "\n");
    folder.Write("config.qsc", "set CFG_GFX_BITDEPTH 0\nset CFG_NET_PLAYERNAME clientpilot\n");
    int clientExit = -1;
    std::string clientLog;
    const int exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        if (!TapUntil(SDL_SCANCODE_DOWN, SDLK_DOWN, "menu: focus /sys/menumgr2/root/main/options"))
            return;
        Taps(SDL_SCANCODE_DOWN, SDLK_DOWN, 2);
        if (!Expect("menu: focus /sys/menumgr2/root/network/refresh", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }))
            return;
        // Refresh, Join, Host in a row.
        Taps(SDL_SCANCODE_RIGHT, SDLK_RIGHT, 2);
        if (!Expect("menu: host", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) || !WaitFor("listens on port"))
            return ADD_FAILURE() << "the host's server did not start";
        OtherGame client(folder.Path());
        if (!client.Started())
            return ADD_FAILURE() << "the client did not start";
        clientExit = client.Wait(90s);
        clientLog = client.Output();
        Expect("game thread ends", Close);
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(clientExit, 0) << clientLog;
    EXPECT_NE(clientLog.find("walk: level running"), std::string::npos) << clientLog;
    // The walk's level has no ships to fly: the client joins and plays the host's level without one.
    EXPECT_NE(Line("client slot 0 connected"), "");
    EXPECT_EQ(clientLog.find("does not match the server"), std::string::npos) << clientLog;
    EXPECT_NE(Line("server 'menuhost' listens on port " + std::to_string(port)), "");
}

// A pad: chosen under Options / Input with the keys, then it alone moves through the pages, binds its X button to
// thrust, starts the mission with its first button and quits.
TEST_F(MenuWalk, APadChosenInTheOptionsRebindsStartsTheMissionAndQuits) {
    UseLevel(WorkingLevel);
    const std::string menu = "menu: focus /sys/menumgr2/root/";
    const int exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        testsupport::VirtualPad pad("Varno Menu Pad");
        if (!pad.Plugged())
            return ADD_FAILURE() << "no virtual pad: " << SDL_GetError();
        // The menu drops the keys pressed while it starts, and its page shows before it has started: the first
        // key is pressed again until it shows its effect.
        bool moved = false;
        for (int attempt = 0; attempt < 10 && !moved; ++attempt) {
            Tap(SDL_SCANCODE_DOWN, SDLK_DOWN);
            moved = WaitFor(menu + "main/options", 1, 3s);
        }
        if (!moved)
            return ADD_FAILURE() << "the menu took no key";
        if (!Expect("menu: page options", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) ||
            !Expect(menu + "options/device", [] {
                Tap(SDL_SCANCODE_DOWN, SDLK_DOWN);
                Tap(SDL_SCANCODE_DOWN, SDLK_DOWN);
            }))
            return;
        // Enter steps to the next listed device; the pad is listed once the game has seen it come.
        for (int attempt = 0; attempt < 50 && Count("menu: input Varno Menu Pad") == 0; ++attempt) {
            if (!Expect("menu: input", [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) || !WaitMenuFrames())
                return;
        }
        if (Count("menu: input Varno Menu Pad") == 0)
            return ADD_FAILURE() << "the pad was never listed";

        // From here on the pad alone. A press lasts until its effect shows. The menu takes a press from a button
        // that it saw released before, so a press that left no trace (its release not seen in time on a busy
        // machine) is made again.
        auto press = [&](int button, const std::string& text) {
            const size_t before = Count(text);
            for (int attempt = 0; attempt < 5; ++attempt) {
                pad.SetButton(button, true);
                const bool seen = WaitFor(text, before + 1, 5s);
                pad.SetButton(button, false);
                WaitMenuFrames();
                if (seen)
                    return true;
            }
            ADD_FAILURE() << "pad button " << button << " left no \"" << text << "\"";
            return false;
        };
        if (!press(SDL_CONTROLLER_BUTTON_B, "menu: page main") ||
            !press(SDL_CONTROLLER_BUTTON_DPAD_DOWN, menu + "main/options") ||
            !press(SDL_CONTROLLER_BUTTON_A, "menu: page options"))
            return;
        for (const char* next : {"msc", "device", "controls"})
            if (!press(SDL_CONTROLLER_BUTTON_DPAD_DOWN, menu + "options/" + next))
                return;
        if (!press(SDL_CONTROLLER_BUTTON_A, "menu: page controls") ||
            !press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, menu + "controls/list/r0/p"))
            return;
        // The first button starts detection on the thrust's pad binding; X, held until bound, is the new one.
        if (!press(SDL_CONTROLLER_BUTTON_A, "menu: detecting CFG_IPT_THRUST2"))
            return;
        if (!press(SDL_CONTROLLER_BUTTON_X, "menu: bound CFG_IPT_THRUST2") ||
            !press(SDL_CONTROLLER_BUTTON_B, "menu: page options") || !press(SDL_CONTROLLER_BUTTON_B, "menu: page main"))
            return;
        const size_t mains = Count("menu: page main");
        if (!press(SDL_CONTROLLER_BUTTON_A, "walk: level running"))
            return;
        if (!WaitFor("menu: page main", mains + 1))
            return ADD_FAILURE() << "the menu did not come back after the mission";
        for (const char* next : {"options", "profiles", "network", "quit"})
            if (!press(SDL_CONTROLLER_BUTTON_DPAD_DOWN, menu + "main/" + next))
                return;
        press(SDL_CONTROLLER_BUTTON_A, "game thread ends");
    });

    EXPECT_EQ(exitCode, 0);
    const std::vector<std::string> expected = {"menu: page main",
                                               "menu: page options",
                                               "menu: input Varno Menu Pad",
                                               "menu: page main",
                                               "menu: page options",
                                               "menu: page controls",
                                               "menu: bound CFG_IPT_THRUST2 1282 Button 3",
                                               "menu: page options",
                                               "menu: page main",
                                               "menu: start mission",
                                               "walk: level running",
                                               "menu: input Varno Menu Pad",
                                               "menu: page main"};
    std::vector<std::string> walk = Walk();
    // Steps through the list before the pad came are no part of the walk.
    std::erase(walk, std::string("menu: input Mouse"));
    EXPECT_EQ(walk, expected);
    const std::string config = ReadFile("config.qsc");
    EXPECT_NE(config.find("set CFG_IPT_THRUST2 1282\n"), std::string::npos);
    EXPECT_NE(config.find("set CFG_IPT_DEVICE \"Varno Menu Pad\"\n"), std::string::npos) << config;
}

// A mission whose level does not load: its error box is shown (and answered with Enter), then the menu is back.
TEST_F(MenuWalk, ALevelThatFailsToLoadShowsItsErrorAndReturnsToTheMenu) {
    UseLevel(BrokenLevel);
    const int exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        if (!Click(MainStart, "menu: start mission") || !WaitFor("message box:"))
            return;
        const size_t mains = Count("menu: page main");
        if (!HoldKeyUntil(SDL_SCANCODE_RETURN, SDLK_RETURN, "menu: page main") || Count("menu: page main") <= mains)
            return;
        Click(MainQuit, "game thread ends");
    });

    EXPECT_EQ(exitCode, 0);
    std::string box;
    {
        std::lock_guard lock(mutex);
        for (const std::string& line : log)
            if (line.starts_with("message box:"))
                box = line;
    }
    EXPECT_NE(box.find("the demo level is broken"), std::string::npos) << box;
    const std::vector<std::string> expected = {"menu: page main", "menu: start mission", "menu: page main"};
    EXPECT_EQ(Walk(), expected);
}

// The Profiles page as a player meets two profiles of one name that an older version let them make (their volumes
// differ): each row uses and marks its own profile, and using one keeps what it holds out of the other. A name
// typed that is taken already, in other letters' case, makes no third one and the page says so under the field; a
// name typed past the field's length stops there and the page says so, and Enter makes the profile of what shows.
// What the page shows is read at the end of each menu frame, on the game's thread.
TEST_F(MenuWalk, TheProfilesPageTellsTwoProfilesOfOneNameApartAndRefusesATakenOrTooLongName) {
    UseLevel(WorkingLevel);
    const struct {
        const char* folder;
        int32_t stamp;
        float sfx;
    } olderProfiles[] = {{"101", 1, 0.2f}, {"102", 2, 0.6f}};
    for (const auto& older : olderProfiles) {
        files::OptionsBlock block;
        block.SetInt(files::OptionsBlock::Version, files::OptionsBlock::ValidVersion);
        block.SetProfileName("Alpha");
        block.SetInt(files::OptionsBlock::ProfileNumber, older.stamp);
        block.SetFloat(files::OptionsBlock::SfxVolume, older.sfx);
        block.SetFloat(files::OptionsBlock::MusicVolume, 1.0f);
        const std::string folder = std::string("savegames/") + older.folder;
        root.Write(folder + "/" + older.folder + ".sav",
                   std::string(reinterpret_cast<const char*>(block.Data()), files::OptionsBlock::Size));
        fs::create_directories(fs::path(root.Path()) / folder / "input");
    }

    const std::string page = "/sys/menumgr2/root/profiles/";
    std::map<std::string, std::string> shown;
    const auto countFrame = hooks.menuFrameDone;
    hooks.menuFrameDone = [&, countFrame] {
        std::map<std::string, std::string> now;
        if (core::CObjManager* objects = core::GetObjManager()) {
            for (const char* name : {"profile0", "profile1", "profile2", "note"})
                if (ui::CMenuElement* e = ui::AsMenuElement(objects->Lookup(page + name)))
                    now[name] = e->visible ? e->labelText : "(hidden)";
            if (auto* field = dynamic_cast<ui::CMenuTextField*>(objects->Lookup(page + "name")))
                now["name"] = field->GetText();
        }
        {
            std::lock_guard lock(mutex);
            shown = std::move(now);
        }
        countFrame();
    };
    // Waits until the page shows the text in the element; false, with what it showed, when it never did.
    auto shows = [&](const std::string& element, const std::string& text) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 30s, [&] { return shown[element] == text || gameEnded; });
        EXPECT_EQ(shown[element], text) << element;
        return shown[element] == text;
    };
    constexpr Point Row0{400, 181}, Row1{400, 215}, NameField{325, 420};
    const std::string taken = "\"Alpha\" is taken: choose another name.";
    const std::string tooLong = "A profile name has at most 24 characters.";

    const int exitCode = Play([&] {
        if (!WaitFor("menu: page main"))
            return ADD_FAILURE() << "the menu never showed";
        // The profile used last, the second, is in use from the start.
        if (!Click(MainProfiles, "menu: page profiles") || !shows("profile0", "Alpha") ||
            !shows("profile1", "Alpha   (in use)"))
            return;
        if (!Click(Row0, "menu: use profile Alpha") || !shows("profile0", "Alpha   (in use)") ||
            !shows("profile1", "Alpha"))
            return;
        if (!Click(Row1, "menu: use profile Alpha") || !shows("profile1", "Alpha   (in use)") ||
            !shows("profile0", "Alpha"))
            return;

        if (!Click(NameField, "menu: focus " + page + "name"))
            return;
        for (char c : std::string("alpha"))
            Type(c);
        if (!shows("name", "alpha") ||
            !Expect("menu: profiles note " + taken, [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) ||
            !shows("note", taken))
            return;
        Taps(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 5);
        if (!shows("name", "") || !shows("note", ""))
            return;
        const std::string typed = "Abcdefghijklmnopqrstuvwxyzabcd";
        for (char c : typed)
            Type(c);
        if (!shows("name", typed.substr(0, 24)) || !shows("note", tooLong))
            return;
        if (!Expect("menu: new profile " + typed.substr(0, 24), [] { Tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }) ||
            !shows("profile2", typed.substr(0, 24) + "   (in use)") || !shows("note", ""))
            return;
        if (!Expect("menu: page main", [] { Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }))
            return;
        Click(MainQuit, "game thread ends");
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Count("menu: new profile"), 1u) << "a profile was made of a taken name";

    // Each of the two kept its own volume; the new one is the third profile.
    auto saved = [&](const std::string& folder) {
        const std::string bytes = ReadFile(fs::path("savegames") / folder / (folder + ".sav"));
        files::OptionsBlock block;
        EXPECT_EQ(bytes.size(), files::OptionsBlock::Size) << folder;
        std::copy_n(bytes.begin(), std::min(bytes.size(), files::OptionsBlock::Size), block.Data());
        return block;
    };
    for (const auto& older : olderProfiles) {
        const files::OptionsBlock block = saved(older.folder);
        EXPECT_EQ(block.GetProfileName(), "Alpha") << older.folder;
        EXPECT_FLOAT_EQ(block.GetFloat(files::OptionsBlock::SfxVolume), older.sfx) << older.folder;
    }
    EXPECT_EQ(saved("103").GetProfileName(), "Abcdefghijklmnopqrstuvwx");
    EXPECT_FALSE(fs::exists("savegames/104")) << "a fourth profile";
}

} // namespace
