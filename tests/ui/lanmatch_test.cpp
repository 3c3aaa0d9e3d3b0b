// A LAN match as two players meet it. Two copies of the whole game run headless (SDL's offscreen driver, the null
// graphics, sound and video back ends), each in a folder of its own holding the demo as built with its menu, and
// each is played with keys pushed as SDL events, which the window thread and the input back end take as they take
// the real ones. This test's process is the host: its player opens the Network page and hosts. The joining player is
// a second copy of this test program, started by the test to run the case LanMatch.DISABLED_TheJoiningPlayer: it
// opens its Network page, presses Join before choosing a game (the page says so, and keeps saying it while the
// search goes on), chooses the host's game and presses Join. Both fly forward and fire.
//
// The level is the demo's, with two additions of the test's: the host's ship starts well behind the client's, both
// facing north, so that the host's lasers reach the client's ship whatever the two press; and a report of both pilots'
// health as each machine sees it. The host's frag limit is 1: the client's ship shot down ends the match, and both
// machines show the score table and go back to their menus. The test checks outcomes, not timings: a hit seen on
// both machines, the frag on both, the same table on both, and nothing refused on either side.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/log.h"
#include "everyclass.h"
#include "game/application.h"
#include "platform/os/memorystatus.h"
#include "platform/os/windowsystem.h"
#include "support/childprocess.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The joining player's folder, given to the second copy of this program.
constexpr const char* PeerFolderVariable = "VARNO_LANMATCH_FOLDER";
constexpr const char* HostNameVariable = "VARNO_LANMATCH_HOST";

// Added to the level's script. The starting points: the host's ship (number 0) 350 units behind the first client's
// (number 1), both facing north; a ship aims from 256 units behind itself, so the host is out of the client's aim.
// The report: each pilot's name and health whenever it changes on this machine, and once that the machine's own ship
// has flown 5 units from where it was first seen.
constexpr const char* LevelAdditions = R"(
proc mp_place {ship} {
    regexp {(\d+)$} $ship -> number
    ground $ship 0 [expr {[scan $number %d] == 0 ? -300 : 50}] 40
    $ship.setrot 0 0 0 1
}
create cbase /ctrl/lan
/ctrl/lan.onevent report {
    foreach id {0 1} {
        set ship [$NETMGR.getplayerobjid $id]
        if {$ship eq "" || ![exists $ship]} continue
        set line "[$ship.getplayername] health [expr {round([$ship.gethealth])}]"
        if {![info exists ::lan_seen($id)] || $::lan_seen($id) ne $line} {
            set ::lan_seen($id) $line
            loginf "lan: $line"
        }
    }
    if {[info exists ::PLAYER] && [exists $::PLAYER]} {
        lassign [$::PLAYER.getpos] x y z
        if {![info exists ::lan_start]} {set ::lan_start [list $x $z]}
        lassign $::lan_start x0 z0
        if {![info exists ::lan_flew] && hypot($x - $x0, $z - $z0) > 5} {
            set ::lan_flew 1
            loginf "lan: [$::PLAYER.getplayername] flew"
        }
    }
    /ctrl/lan.delayevent report 100
}
/ctrl/lan.delayevent report 100
)";

// The player's hands and eyes on one game: the game runs on the test's thread (the window thread), the player on a
// second thread, which pushes SDL events and waits for lines in the game's log.
class Player {
public:
    explicit Player(const std::string& folder) : folder_(folder) {
        sink_ = core::AddLogSink([this](core::LogLevel, std::string_view text) {
            std::lock_guard lock(mutex_);
            log_.emplace_back(text);
            changed_.notify_all();
        });
        hooks_.instanceLockFolder = folder;
        hooks_.readMemory = [](platform::MemoryStatus& status) {
            status = {8ull << 30, 4ull << 30, true};
            return true;
        };
        hooks_.prepareWindow = [](platform::MainWindowDesc& desc) { desc.openGL = false; };
    }
    ~Player() { core::RemoveLogSink(sink_); }

    // Runs the game in the player's folder while `play` plays; then the window is closed. The game's exit code.
    int Play(const std::function<void()>& play) {
        char previous[4096] = {};
        if (getcwd(previous, sizeof previous) == nullptr || chdir(folder_.c_str()) != 0)
            return -1;
        std::thread user([&] {
            play();
            Close();
        });
        std::unique_ptr<platform::WindowSystem> window = platform::CreateWindowSystem(false);
        const int exitCode = game::RunApplication("", *window, hooks_);
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        }
        user.join();
        window.reset();
        EXPECT_EQ(chdir(previous), 0);
        return exitCode;
    }

    size_t Count(const std::string& text) {
        std::lock_guard lock(mutex_);
        return CountLocked(text);
    }
    // Waits until `count` lines hold the text; false when the game ended or the time ran out first.
    bool WaitFor(const std::string& text, size_t count = 1, std::chrono::seconds limit = 60s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return CountLocked(text) >= count || ended_; });
        const bool seen = CountLocked(text) >= count;
        EXPECT_TRUE(seen) << "no \"" << text << "\" in the log";
        return seen;
    }
    // A key that must have its effect, pressed until it does: the menu drops keys pressed while it starts.
    bool TapUntil(SDL_Scancode scancode, SDL_Keycode sym, const std::string& text) {
        const size_t before = Count(text);
        for (int attempt = 0; attempt < 10; ++attempt) {
            Tap(scancode, sym);
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, 3s, [&] { return CountLocked(text) > before || ended_; }) &&
                CountLocked(text) > before)
                return true;
        }
        ADD_FAILURE() << "the key left no \"" << text << "\"";
        return false;
    }
    // Every log line holding the text, in order.
    std::vector<std::string> Lines(const std::string& text) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> lines;
        for (const std::string& line : log_)
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    // The log from the first line holding `from` on.
    std::vector<std::string> LinesAfter(const std::string& from) {
        std::lock_guard lock(mutex_);
        const auto first = std::find_if(log_.begin(), log_.end(),
                                        [&](const std::string& line) { return line.find(from) != std::string::npos; });
        return {first, log_.end()};
    }

    static void Key(SDL_Scancode scancode, SDL_Keycode sym, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        SDL_PushEvent(&e);
    }
    static void Tap(SDL_Scancode scancode, SDL_Keycode sym) {
        Key(scancode, sym, true);
        Key(scancode, sym, false);
    }
    static void Close() {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }

    // From the main page to the Network page, whose first element (Refresh) has the focus.
    bool OpenNetworkPage() {
        return WaitFor("menu: page main") &&
               TapUntil(SDL_SCANCODE_DOWN, SDLK_DOWN, "focus /sys/menumgr2/root/main/options") &&
               TapUntil(SDL_SCANCODE_DOWN, SDLK_DOWN, "focus /sys/menumgr2/root/main/profiles") &&
               TapUntil(SDL_SCANCODE_DOWN, SDLK_DOWN, "focus /sys/menumgr2/root/main/network") &&
               TapUntil(SDL_SCANCODE_RETURN, SDLK_RETURN, "menu: page network");
    }

    // In the match: thrust held until the ship has flown, then the primary fire held until the match is over.
    bool FlyAndFireUntilTheMatchEnds(const std::string& pilot) {
        Key(SDL_SCANCODE_W, SDLK_w, true);
        const bool flew = WaitFor("lan: " + pilot + " flew", 1, 30s);
        Key(SDL_SCANCODE_W, SDLK_w, false);
        if (!flew)
            return false;
        Key(SDL_SCANCODE_KP_0, SDLK_KP_0, true);
        const bool over = WaitFor("match over: ", 1, 90s);
        Key(SDL_SCANCODE_KP_0, SDLK_KP_0, false);
        return over;
    }

private:
    size_t CountLocked(const std::string& text) const {
        return static_cast<size_t>(std::count_if(
            log_.begin(), log_.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    std::string folder_;
    game::ApplicationHooks hooks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> log_;
    bool ended_ = false;
    int sink_ = 0;
};

// The second copy of this program, playing the joining player, with this program's environment (the sanitizers'
// options among it) and a home and runtime folder of its own.
class Peer : public testsupport::ChildProcess {
public:
    Peer(const std::string& folder, const std::string& hostName)
        : ChildProcess(fs::read_symlink("/proc/self/exe").string(),
                       {"--gtest_also_run_disabled_tests", "--gtest_filter=LanMatch.DISABLED_TheJoiningPlayer"},
                       Environment(folder, hostName)) {}

private:
    static std::vector<std::string> Environment(const std::string& folder, const std::string& hostName) {
        std::vector<std::string> env = testsupport::EnvironmentWithout({"HOME", "XDG_RUNTIME_DIR"});
        env.push_back("HOME=" + folder + "/home");
        env.push_back("XDG_RUNTIME_DIR=" + folder + "/runtime");
        env.push_back(std::string(PeerFolderVariable) + "=" + folder + "/game");
        env.push_back(std::string(HostNameVariable) + "=" + hostName);
        return env;
    }
};

class LanMatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("VARNO_GFX", "null", 1);
        ::setenv("VARNO_AUDIO", "null", 1);
        ::setenv("VARNO_VIDEO", "null", 1);
        // The search asks the loopback network only.
        ::setenv("VARNO_NET_BROADCAST", "127.255.255.255", 1);
    }
    void SetUp() override { varno::InstallEveryClass(); }

    // A game folder as the build makes it (the menu, the missions, the installation's settings), the level packed
    // with the test's additions, and a configuration of the test's.
    static void MakeGameFolder(const fs::path& folder, const std::string& config) {
        const fs::path demo = VARNO_DEMO_DIR;
        for (const char* file : {"missions.qsc", "varno.reg", "data/menu.qrf"}) {
            fs::create_directories((folder / file).parent_path());
            fs::copy_file(demo / file, folder / file);
        }
        testsupport::PackFiles files;
        const fs::path staged = VARNO_DEMO_LEVEL_DIR;
        for (const auto& entry : fs::recursive_directory_iterator(staged)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string name = fs::relative(entry.path(), staged).generic_string();
            if (name == "main.qsc")
                bytes += LevelAdditions;
            files.emplace_back(name, std::move(bytes));
        }
        const std::vector<uint8_t> pack = testsupport::MakePack(files);
        std::ofstream(folder / "data/demo.qrf", std::ios::binary)
            .write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
        // A configuration begun by hand names the language, as the one the game writes does.
        std::ofstream(folder / "config.qsc") << "set CFG_GAM_TEXTLANGUAGE \"english\"\nset CFG_GFX_BITDEPTH 0\n"
                                             << config;
    }
};

TEST_F(LanMatch, TwoPlayersJoinThroughTheMenuFightAndBothSeeTheScore) {
    testsupport::TempDir host, joining;
    const std::string hostName = "lanhost" + std::to_string(::getpid());
    MakeGameFolder(host.Path(), "set CFG_NET_SERVERNAME " + hostName +
                                    "\nset CFG_NET_PLAYERNAME hostpilot\nset CFG_NET_MAXPLAYERS 2\n"
                                    "set CFG_NET_FRAGLIMIT 1\n");
    fs::create_directories(fs::path(joining.Path()) / "home");
    fs::create_directories(fs::path(joining.Path()) / "runtime");
    MakeGameFolder(fs::path(joining.Path()) / "game", "set CFG_NET_PLAYERNAME clientpilot\n");

    Player player(host.Path());
    std::string peerOutput;
    int peerExit = -1;
    const int exitCode = player.Play([&] {
        if (!player.OpenNetworkPage())
            return;
        // Refresh, Join, Host in a row.
        if (!player.TapUntil(SDL_SCANCODE_RIGHT, SDLK_RIGHT, "focus /sys/menumgr2/root/network/join") ||
            !player.TapUntil(SDL_SCANCODE_RIGHT, SDLK_RIGHT, "focus /sys/menumgr2/root/network/host") ||
            !player.TapUntil(SDL_SCANCODE_RETURN, SDLK_RETURN, "menu: host") || !player.WaitFor("listens on port"))
            return;
        Peer peer(joining.Path(), hostName);
        if (!peer.Started())
            return ADD_FAILURE() << "the joining player did not start";
        const size_t mains = player.Count("menu: page main");
        if (player.WaitFor("player 'clientpilot' joined", 1, 90s) && player.FlyAndFireUntilTheMatchEnds("hostpilot"))
            player.WaitFor("menu: page main", mains + 1);
        peerExit = peer.Wait(90s);
        peerOutput = peer.Output();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(peerExit, 0) << peerOutput;

    // The same end on both machines: the client's ship shot down, the host's frag, the table.
    const std::vector<std::string> over = player.Lines("match over: ");
    ASSERT_EQ(over.size(), 1u);
    EXPECT_NE(over[0].find("match over: hostpilot reached 1 frags; scores hostpilot 1 0, clientpilot 0 1"),
              std::string::npos)
        << over[0];
    EXPECT_NE(peerOutput.find(over[0].substr(over[0].find("match over: "))), std::string::npos) << peerOutput;
    EXPECT_EQ(player.Lines("match: hostpilot shot down clientpilot").size(), 1u);
    EXPECT_NE(peerOutput.find("match: hostpilot shot down clientpilot"), std::string::npos);
    // A hit seen on both machines: the client's ship lost health, but not all of it, before it went down.
    const std::regex hit("lan: clientpilot health ([1-9]|[1-9][0-9])\\b");
    bool hostSawAHit = false;
    for (const std::string& line : player.Lines("lan: clientpilot health"))
        hostSawAHit = hostSawAHit || std::regex_search(line, hit);
    EXPECT_TRUE(hostSawAHit);
    EXPECT_TRUE(std::regex_search(peerOutput, hit)) << peerOutput;
    // Honest play: the host dropped nothing of the client's, the client refused nothing of the host's.
    EXPECT_TRUE(player.Lines("dropped").empty()) << player.Lines("dropped")[0];
    EXPECT_EQ(peerOutput.find("refused from the server"), std::string::npos) << peerOutput;
    // The level's scripts and the host's Tcl, code from another machine on the client, use only what such code may.
    for (const char* refusal :
         {"not available to scripts that came from another machine", "refused: scripts that came from another machine",
          "stopped: it ran longer than its time limit", "stopped: it grew the game's memory"})
        EXPECT_EQ(peerOutput.find(refusal), std::string::npos) << peerOutput;
}

// The joining player, run by the test above as a program of its own.
TEST_F(LanMatch, DISABLED_TheJoiningPlayer) {
    const char* folder = std::getenv(PeerFolderVariable);
    const char* hostName = std::getenv(HostNameVariable);
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(hostName, nullptr);
    Player player(folder);
    const int exitCode = player.Play([&] {
        if (!player.OpenNetworkPage() || !player.WaitFor(std::string(hostName) + " {Demo valley}"))
            return;
        // Join with no game chosen says so, and the page keeps saying it while the search goes on and its list
        // stays the same.
        if (!player.TapUntil(SDL_SCANCODE_RIGHT, SDLK_RIGHT, "focus /sys/menumgr2/root/network/join") ||
            !player.TapUntil(SDL_SCANCODE_RETURN, SDLK_RETURN, "menu: status Choose a game in the list first."))
            return;
        // The search answers again every half second of the wall clock: three rounds of it.
        std::this_thread::sleep_for(1500ms);
        const std::vector<std::string> since = player.LinesAfter("menu: status Choose a game in the list first.");
        // A game hosted meanwhile by another program on this machine changes the list: the count that then makes
        // way for the hint is said just before the new list.
        for (auto line = since.begin() + 1; line != since.end() && !line->starts_with("menu: servers"); ++line) {
            const bool listChanged = line + 1 != since.end() && (line + 1)->starts_with("menu: servers");
            EXPECT_FALSE(line->starts_with("menu: status") && !listChanged) << "the hint made way for " << *line;
        }
        // The host's game chosen in the list (Up from Refresh reaches its last row; other games hosted on this
        // machine may be listed too), then Right to Join, which joins it.
        std::string found;
        for (const std::string& line : player.Lines("menu: servers "))
            if (line.find(std::string(hostName) + " {Demo valley}") != std::string::npos)
                found = line;
        std::vector<std::string> rows;
        for (size_t at = std::string("menu: servers ").size(); at <= found.size();) {
            const size_t end = std::min(found.find("; ", at), found.size());
            rows.push_back(found.substr(at, end - at));
            at = end + 2;
        }
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const std::string& r) { return r.starts_with(std::string(hostName) + " "); });
        ASSERT_NE(row, rows.end()) << found;
        if (!player.TapUntil(SDL_SCANCODE_LEFT, SDLK_LEFT, "focus /sys/menumgr2/root/network/refresh"))
            return;
        for (auto r = rows.end(); r != row; --r)
            Player::Tap(SDL_SCANCODE_UP, SDLK_UP);
        if (!player.WaitFor("focus /sys/menumgr2/root/network/server" + std::to_string(row - rows.begin())) ||
            !player.TapUntil(SDL_SCANCODE_RIGHT, SDLK_RIGHT, "focus /sys/menumgr2/root/network/join"))
            return;
        const size_t mains = player.Count("menu: page main");
        if (!player.TapUntil(SDL_SCANCODE_RETURN, SDLK_RETURN, std::string("menu: join ") + hostName) ||
            !player.WaitFor("player 'clientpilot' announced (own)", 1, 90s))
            return;
        if (player.FlyAndFireUntilTheMatchEnds("clientpilot"))
            player.WaitFor("menu: page main", mains + 1);
    });
    EXPECT_EQ(exitCode, 0);
}

} // namespace
