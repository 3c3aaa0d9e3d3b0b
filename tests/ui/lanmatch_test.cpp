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
// health as each machine sees it, and the handle of every object the level made on each machine. The host's frag
// limit is 1: the client's ship shot down ends the match, and both machines show the score table and go back to
// their menus. The test checks outcomes, not timings: the same handles for the same objects on both machines, a hit
// seen on both, the frag on both, the same table on both, and nothing refused on either side.
//
// Each player waits for what the game shows, never for a time: a key is pressed once the menu takes keys (it drops
// those pressed while it starts) and its effect is waited for; the game in the list is chosen by the rows the page
// shows, as they are when the focus reaches them, since other games hosted on the machine come and go in the list.
//
// A second match turns the roles round, as a new player met it: the host opens its pause menu and sits there while
// the client's lasers shoot its ship down twice (the frag limit is 2), and the match ends with the host's pause menu
// open. The host's renderer is watched for what it draws over the score table.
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

#include "core/base.h"
#include "core/log.h"
#include "everyclass.h"
#include "game/application.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "platform/os/memorystatus.h"
#include "platform/os/windowsystem.h"
#include "support/childprocess.h"
#include "support/forwardinglevelrenderer.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The joining player's folder, given to the second copy of this program.
constexpr const char* PeerFolderVariable = "VARNO_LANMATCH_FOLDER";
constexpr const char* HostNameVariable = "VARNO_LANMATCH_HOST";

// Added to the level's script. The starting points: the host's ship (number 0) 350 units behind the first client's
// (number 1), both facing north; a ship aims from 256 units behind itself, so the host is out of the client's aim.
// The reports: every object the level made, by handle and path, once it is made; each pilot's name and health
// whenever it changes on this machine; and once that the machine's own ship has flown 5 units from where it was
// first seen.
constexpr const char* LevelAdditions = R"(
proc lan_objects {path first} {
    set out {}
    foreach name [$path.getsucc] {
        set child [expr {$path eq "/" ? "/$name" : "$path/$name"}]
        if {[$child.getid] >= $first} {lappend out [list [$child.getid] $child]}
        lappend out {*}[lan_objects $child $first]
    }
    return $out
}
loginf "lan objects: [join [lsort -integer -index 0 [lan_objects / [/sys/levelmgr.getid]]] {, }]"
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

// Added to the level's script for the match of the paused host. The client's ship starts 350 units behind the host's,
// both facing north, so that the client's lasers reach the host's ship. The report: every blast of a ship breaking
// up, once, on every machine; and on the host, where its ship came back after it was shot down (it jumped), how far
// from its wreck and from the client's ship; then it is put back into the client's sights, as a pilot would fly back
// into the fight, to be shot down a second time.
constexpr const char* PausedHostAdditions = R"(
proc mp_place {ship} {
    regexp {(\d+)$} $ship -> number
    ground $ship 0 [expr {[scan $number %d] == 0 ? 50 : -300}] 40
    $ship.setrot 0 0 0 1
}
create cbase /ctrl/lan
/ctrl/lan.onevent report {
    foreach blast [lsearch -all -inline [/gfx/scene.getsucc] mp_blasts_h*] {
        if {![info exists ::lan_blasts($blast)]} {
            set ::lan_blasts($blast) 1
            loginf "lan: a ship breaks up"
        }
    }
    foreach blast [array names ::lan_blasts] {
        if {![exists /gfx/scene/$blast]} {unset ::lan_blasts($blast)}
    }
    if {[$NETMGR.isserver] && [info exists ::PLAYER] && [exists $::PLAYER]} {
        lassign [$::PLAYER.getpos] x y z
        if {[info exists ::lan_at]} {
            lassign $::lan_at x0 z0
            set other [$NETMGR.getplayerobjid 1]
            if {hypot($x - $x0, $z - $z0) > 100 && $other ne "" && [exists $other]} {
                lassign [$other.getpos] ox oy oz
                loginf "lan: came back [expr {round(hypot($x - $x0, $z - $z0))}] from the wreck,\
                    [expr {round(hypot($x - $ox, $z - $oz))}] from the client"
                mp_place $::PLAYER
                lassign [$::PLAYER.getpos] x y z
            }
        }
        set ::lan_at [list $x $z]
    }
    /ctrl/lan.delayevent report 100
}
/ctrl/lan.delayevent report 100
)";

// The host's level renderer, counting the frames that drew the match's score table, the pause menu, or both.
class TableAndPauseRecorder final : public testsupport::ForwardingLevelRenderer {
public:
    using ForwardingLevelRenderer::ForwardingLevelRenderer;

    bool Present() override {
        {
            std::lock_guard lock(mutex_);
            if (table_)
                ++(pause_ ? tableUnderPause : tableAlone);
            else if (pause_)
                ++pauseAlone;
            table_ = pause_ = false;
        }
        return ForwardingLevelRenderer::Present();
    }
    void DrawWindows(core::CBase* uiRoot, float dt) override {
        if (uiRoot != nullptr)
            for (const core::CBase* window : uiRoot->GetChildren())
                if (window->GetName() == "mp_scores") {
                    std::lock_guard lock(mutex_);
                    table_ = true;
                }
        ForwardingLevelRenderer::DrawWindows(uiRoot, dt);
    }
    void DrawPauseMenu(const game::PauseMenuView& view) override {
        {
            std::lock_guard lock(mutex_);
            pause_ = true;
        }
        ForwardingLevelRenderer::DrawPauseMenu(view);
    }

    // Frames, read once the game has ended.
    int pauseAlone = 0, tableUnderPause = 0, tableAlone = 0;

private:
    std::mutex mutex_;
    bool table_ = false, pause_ = false;
};

// Added to the level's script for the match of two ships that ram each other: both start on the same spot, so that
// they touch from the start and wear each other down together. The report, on the host: each time a ship goes
// down, and how far apart the two are when the match is over.
constexpr const char* RammedAdditions = R"(
proc mp_place {ship} {
    ground $ship 0 50 40
    $ship.setrot 0 0 0 1
}
create cbase /ctrl/lan
/ctrl/lan.onevent report {
    if {![$NETMGR.isserver]} return
    set ships {}
    foreach id {0 1} {
        set ship [$NETMGR.getplayerobjid $id]
        if {$ship ne "" && [exists $ship]} {lappend ships $ship}
    }
    if {$::mp_over && [llength $ships] == 2} {
        lassign [[lindex $ships 0].getpos] x0 y0 z0
        lassign [[lindex $ships 1].getpos] x1 y1 z1
        loginf "lan: at the end [expr {round(hypot($x1 - $x0, $z1 - $z0))}] apart"
        return
    }
    /ctrl/lan.delayevent report 100
}
/ctrl/lan.delayevent report 100
)";

// The player's hands and eyes on one game: the game runs on the test's thread (the window thread), the player on a
// second thread, which pushes SDL events and waits for lines in the game's log and for the menu's frames.
class Player {
public:
    // Long enough for the slowest machine: a wait ends as soon as what it waits for happens, or the game ends.
    static constexpr std::chrono::seconds MenuLimit{180};
    static constexpr std::chrono::seconds MatchLimit{600};

    explicit Player(const std::string& folder) : folder_(folder) {
        sink_ = core::AddLogSink([this](core::LogLevel, std::string_view text) {
            std::lock_guard lock(mutex_);
            log_.emplace_back(text);
            loggedInFrame_.push_back(menuFrames_);
            changed_.notify_all();
        });
        hooks_.instanceLockFolder = folder;
        hooks_.readMemory = [](platform::MemoryStatus& status) {
            status = {8ull << 30, 4ull << 30, true};
            return true;
        };
        hooks_.prepareWindow = [](platform::MainWindowDesc& desc) { desc.openGL = false; };
        hooks_.menuFrameDone = [this] {
            std::lock_guard lock(mutex_);
            ++menuFrames_;
            linesAtFrameEnd_ = log_.size();
            changed_.notify_all();
        };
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
    // Waits until `count` lines hold the text; false when the game ended first (or after the limit).
    bool WaitFor(const std::string& text, size_t count = 1, std::chrono::seconds limit = MenuLimit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return CountLocked(text) >= count || ended_; });
        const bool seen = CountLocked(text) >= count;
        EXPECT_TRUE(seen) << "no \"" << text << "\" in the log";
        return seen;
    }
    // Waits until one of the texts is in `count` lines (text, count in turn); the index of the first that is, -1
    // when the game ended first (or after the limit).
    int WaitForAny(const std::vector<std::pair<std::string, size_t>>& texts, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        const auto seen = [&] {
            for (size_t i = 0; i < texts.size(); ++i)
                if (CountLocked(texts[i].first) >= texts[i].second)
                    return static_cast<int>(i);
            return -1;
        };
        changed_.wait_for(lock, limit, [&] { return seen() >= 0 || ended_; });
        EXPECT_GE(seen(), 0) << "no \"" << texts.front().first << "\" in the log";
        return seen();
    }
    // Waits until the menu has finished `count` frames after the last line holding the text: a menu that logged it
    // while it started has started by then, and takes the keys pressed from then on.
    bool WaitMenuFramesAfter(const std::string& text, size_t count = 1) {
        std::unique_lock lock(mutex_);
        const auto done = [&] {
            for (size_t i = log_.size(); i-- > 0;)
                if (log_[i].find(text) != std::string::npos)
                    return menuFrames_ >= loggedInFrame_[i] + count;
            return false;
        };
        changed_.wait_for(lock, MenuLimit, [&] { return done() || ended_; });
        EXPECT_TRUE(done()) << "the menu ran no " << count << " frames after \"" << text << "\"";
        return done();
    }
    // A key pressed once, in a menu that takes keys, and the line holding the text that it must bring.
    bool Press(SDL_Scancode scancode, SDL_Keycode sym, const std::string& text) {
        const size_t before = Count(text);
        Tap(scancode, sym);
        return WaitFor(text, before + 1);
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
    // The last line holding the text (empty for none).
    std::string LastLine(const std::string& text) {
        std::lock_guard lock(mutex_);
        for (size_t i = log_.size(); i-- > 0;)
            if (log_[i].find(text) != std::string::npos)
                return log_[i];
        return {};
    }
    // The log of the menu's finished frames, from the first line holding `from` on: what one frame logs (a new
    // list of games after the count it makes way for) is there whole.
    std::vector<std::string> FramesAfter(const std::string& from) {
        std::lock_guard lock(mutex_);
        const auto end = log_.begin() + static_cast<std::ptrdiff_t>(linesAtFrameEnd_);
        const auto first = std::find_if(log_.begin(), end,
                                        [&](const std::string& line) { return line.find(from) != std::string::npos; });
        return {first, end};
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

    // From the main page (the `mains`th shown), once the menu takes keys, to the Network page, whose first element
    // (Refresh) has the focus.
    bool OpenNetworkPage(size_t mains = 1) {
        return WaitFor("menu: page main", mains) && WaitMenuFramesAfter("menu: page main") &&
               Press(SDL_SCANCODE_DOWN, SDLK_DOWN, "focus /sys/menumgr2/root/main/options") &&
               Press(SDL_SCANCODE_DOWN, SDLK_DOWN, "focus /sys/menumgr2/root/main/profiles") &&
               Press(SDL_SCANCODE_DOWN, SDLK_DOWN, "focus /sys/menumgr2/root/main/network") &&
               Press(SDL_SCANCODE_RETURN, SDLK_RETURN, "menu: page network");
    }

    // From the main menu to a match this game hosts: the Network page, then Refresh, Join, Host in a row.
    bool HostFromTheNetworkPage() {
        return OpenNetworkPage() && Press(SDL_SCANCODE_RIGHT, SDLK_RIGHT, "focus /sys/menumgr2/root/network/join") &&
               Press(SDL_SCANCODE_RIGHT, SDLK_RIGHT, "focus /sys/menumgr2/root/network/host") &&
               Press(SDL_SCANCODE_RETURN, SDLK_RETURN, "menu: host") && WaitFor("listens on port");
    }

    // In the match: thrust held until the ship has flown, then the primary fire held until the match is over.
    bool FlyAndFireUntilTheMatchEnds(const std::string& pilot) {
        Key(SDL_SCANCODE_W, SDLK_w, true);
        const bool flew = WaitFor("lan: " + pilot + " flew", 1, MatchLimit);
        Key(SDL_SCANCODE_W, SDLK_w, false);
        if (!flew)
            return false;
        Key(SDL_SCANCODE_KP_0, SDLK_KP_0, true);
        const bool over = WaitFor("match over: ", 1, MatchLimit);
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
    std::vector<size_t> loggedInFrame_; // for each line, the menu frames finished before it
    size_t menuFrames_ = 0;
    size_t linesAtFrameEnd_ = 0; // the log's length when the menu's last frame ended
    bool ended_ = false;
    int sink_ = 0;
};

// The rows of the last list of games that the Network page showed, each "NAME {LEVEL} PLAYERS TYPE".
std::vector<std::string> ShownGames(Player& player) {
    const std::string prefix = "menu: servers ";
    const std::string line = player.LastLine(prefix);
    std::vector<std::string> rows;
    const size_t from = line.find(prefix);
    if (from == std::string::npos)
        return rows;
    for (size_t at = from + prefix.size(); at <= line.size();) {
        const size_t end = std::min(line.find("; ", at), line.size());
        rows.push_back(line.substr(at, end - at));
        at = end + 2;
    }
    return rows;
}

// Chooses the host's game in the Network page's list, from Refresh, and joins it with Join. The page shows the
// list's first six games; Up from Refresh reaches the last of them, and each key moves the focus one row; the game
// Join takes is the one in the row that had the focus, as the list is when Join is pressed. Other games hosted on
// this machine come and go meanwhile (the rows are the network manager's list: a game that leaves it takes its row
// along, and the games below move up): each step looks at the list as it is then, and a game beyond the six rows is
// brought among them by a new search, which lists the games in the order they answer.
bool JoinTheGameOf(Player& player, const std::string& host) {
    constexpr int ShownRows = 6;
    const std::string focusOf = "menu: focus /sys/menumgr2/root/network/";
    const auto rowOfHost = [&] {
        const std::vector<std::string> rows = ShownGames(player);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].starts_with(host + " "))
                return static_cast<int>(i);
        return -1;
    };
    for (int step = 0; step < 100; ++step) {
        const std::string line = player.LastLine(focusOf);
        const std::string focus = line.substr(line.find(focusOf) + focusOf.size());
        const int target = rowOfHost();
        if (target < 0) {
            // Not heard from for a while (a busy host): listed again once it answers.
            if (!player.WaitFor("menu: servers ", player.Count("menu: servers ") + 1))
                return false;
            continue;
        }
        bool pressed = false;
        if (focus == "refresh" && target >= ShownRows) {
            const size_t lists = player.Count("menu: servers ");
            pressed = player.Press(SDL_SCANCODE_RETURN, SDLK_RETURN, "menu: searching") &&
                      player.WaitFor("menu: servers ", lists + 1);
        } else if (focus == "refresh") {
            pressed = player.Press(SDL_SCANCODE_UP, SDLK_UP, focusOf);
        } else if (focus == "join") {
            pressed = player.Press(SDL_SCANCODE_LEFT, SDLK_LEFT, focusOf + "refresh");
        } else if (!focus.starts_with("server")) {
            ADD_FAILURE() << "the focus left the list for " << focus;
            return false;
        } else if (const int row = std::stoi(focus.substr(std::string("server").size())); row == target) {
            if (!player.Press(SDL_SCANCODE_RIGHT, SDLK_RIGHT, focusOf + "join"))
                return false;
            // The focused row still shows the host's game: Join takes it.
            if (rowOfHost() == row) {
                if (!player.Press(SDL_SCANCODE_RETURN, SDLK_RETURN, "menu: join "))
                    return false;
                const std::string joined = player.LastLine("menu: join ");
                EXPECT_TRUE(joined.ends_with("menu: join " + host)) << joined;
                return joined.ends_with("menu: join " + host);
            }
            pressed = true;
        } else if (target >= ShownRows) {
            // Back to Refresh, by Join.
            pressed = player.Press(SDL_SCANCODE_RIGHT, SDLK_RIGHT, focusOf + "join");
        } else {
            pressed = row > target ? player.Press(SDL_SCANCODE_UP, SDLK_UP, focusOf)
                                   : player.Press(SDL_SCANCODE_DOWN, SDLK_DOWN, focusOf);
        }
        if (!pressed)
            return false;
    }
    ADD_FAILURE() << "the host's game could not be chosen";
    return false;
}

// From the Network page with the focus on Refresh: the host's game chosen in the list and joined, until the player's
// own ship is in the match. A host too busy to answer the clock synchronisation in time (a loaded machine) fails the
// join, and its player is back at the main menu: there the player tries again, as a player would.
bool JoinUntilInTheMatch(Player& player, const std::string& host) {
    const std::string own = "player 'clientpilot' announced (own)";
    const std::string slowHost = "the clock synchronisation failed";
    for (int attempt = 1;; ++attempt) {
        const size_t mains = player.Count("menu: page main");
        const size_t lists = player.Count(host + " {Demo valley}");
        if (!JoinTheGameOf(player, host))
            return false;
        const int outcome = player.WaitForAny({{own, 1}, {slowHost, player.Count(slowHost) + 1}}, Player::MatchLimit);
        if (outcome == 0)
            return true;
        if (outcome < 0)
            return false;
        if (attempt == 5) {
            ADD_FAILURE() << "the host answered no clock synchronisation in time, five times";
            return false;
        }
        if (!player.OpenNetworkPage(mains + 1) || !player.WaitFor(host + " {Demo valley}", lists + 1))
            return false;
    }
}

// The objects a level made, as one machine's report lists them ("HANDLE PATH, ..." after "lan objects: ").
std::vector<std::string> LevelObjects(const std::string& log) {
    const std::string prefix = "lan objects: ";
    std::vector<std::string> objects;
    const size_t from = log.find(prefix);
    if (from == std::string::npos)
        return objects;
    const std::string line = log.substr(from + prefix.size(), log.find('\n', from) - from - prefix.size());
    for (size_t at = 0; at < line.size();) {
        const size_t end = std::min(line.find(", ", at), line.size());
        objects.push_back(line.substr(at, end - at));
        at = end + 2;
    }
    return objects;
}

// The second copy of this program, playing the joining player, with this program's environment (the sanitizers'
// options among it) and a home and runtime folder of its own.
class Peer : public testsupport::ChildProcess {
public:
    // `player` names the case of this program that plays the joining player.
    Peer(const std::string& folder, const std::string& hostName, const std::string& player)
        : ChildProcess(fs::read_symlink("/proc/self/exe").string(),
                       {"--gtest_also_run_disabled_tests", "--gtest_filter=LanMatch." + player},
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
    static void MakeGameFolder(const fs::path& folder, const std::string& config,
                               const char* additions = LevelAdditions) {
        const fs::path demo = VARNO_DEMO_DIR;
        for (const char* file : {"missions.qsc", "varno.reg", "data/menu.qrf"}) {
            fs::create_directories((folder / file).parent_path());
            fs::copy_file(demo / file, folder / file);
        }
        testsupport::PackFiles files = testsupport::FolderFiles(VARNO_DEMO_LEVEL_DIR);
        for (auto& [name, bytes] : files)
            if (name == "main.qsc")
                bytes += additions;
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
        if (!player.HostFromTheNetworkPage())
            return;
        Peer peer(joining.Path(), hostName, "DISABLED_TheJoiningPlayer");
        if (!peer.Started())
            return ADD_FAILURE() << "the joining player did not start";
        const size_t mains = player.Count("menu: page main");
        if (player.WaitFor("player 'clientpilot' joined", 1, Player::MatchLimit) &&
            player.FlyAndFireUntilTheMatchEnds("hostpilot"))
            player.WaitFor("menu: page main", mains + 1, Player::MatchLimit);
        peerExit = peer.Wait(Player::MatchLimit);
        peerOutput = peer.Output();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(peerExit, 0) << peerOutput;

    // The level's objects have the same handles on both machines: the host names its objects to the client by them.
    const std::vector<std::string> hostReports = player.Lines("lan objects: ");
    const std::vector<std::string> hostObjects = LevelObjects(hostReports.empty() ? "" : hostReports.back());
    const std::vector<std::string> clientObjects = LevelObjects(peerOutput);
    EXPECT_GT(hostObjects.size(), 100u);
    EXPECT_EQ(clientObjects.size(), hostObjects.size());
    const auto differ =
        std::mismatch(hostObjects.begin(), hostObjects.end(), clientObjects.begin(), clientObjects.end());
    EXPECT_TRUE(differ.first == hostObjects.end() && differ.second == clientObjects.end())
        << "host " << (differ.first != hostObjects.end() ? *differ.first : "-") << ", client "
        << (differ.second != clientObjects.end() ? *differ.second : "-");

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
        const std::string hint = "menu: status Choose a game in the list first.";
        if (!player.Press(SDL_SCANCODE_RIGHT, SDLK_RIGHT, "focus /sys/menumgr2/root/network/join") ||
            !player.Press(SDL_SCANCODE_RETURN, SDLK_RETURN, hint))
            return;
        // The search answers again every half second; the menu draws at most sixty frames a second, so ninety of
        // them span three rounds of it at least.
        if (!player.WaitMenuFramesAfter(hint, 90))
            return;
        const std::vector<std::string> since = player.FramesAfter(hint);
        ASSERT_FALSE(since.empty());
        // A game hosted meanwhile by another program on this machine changes the list: the count that then makes
        // way for the hint is said just before the new list.
        for (auto line = since.begin() + 1; line != since.end() && !line->starts_with("menu: servers"); ++line) {
            const bool listChanged = line + 1 != since.end() && (line + 1)->starts_with("menu: servers");
            EXPECT_FALSE(line->starts_with("menu: status") && !listChanged) << "the hint made way for " << *line;
        }
        if (!player.Press(SDL_SCANCODE_LEFT, SDLK_LEFT, "focus /sys/menumgr2/root/network/refresh") ||
            !JoinUntilInTheMatch(player, hostName))
            return;
        const size_t mains = player.Count("menu: page main");
        if (player.FlyAndFireUntilTheMatchEnds("clientpilot"))
            player.WaitFor("menu: page main", mains + 1, Player::MatchLimit);
    });
    EXPECT_EQ(exitCode, 0);
}

// The host's pilot opens its pause menu once the client is in the match and sits there, holding nothing; the client
// shoots its ship down twice. Each time the ship breaks up in a blast on both machines and comes back at a starting
// point apart from its wreck and from the client's ship (the test then puts it back in the client's sights); each
// shot-down is one frag and one death; the second ends the match, and the host sees the score table with no pause
// menu over it.
TEST_F(LanMatch, AHostSittingInItsPauseMenuIsShotDownTwiceAndThenSeesTheScores) {
    testsupport::TempDir host, joining;
    const std::string hostName = "lanpaused" + std::to_string(::getpid());
    MakeGameFolder(host.Path(),
                   "set CFG_NET_SERVERNAME " + hostName +
                       "\nset CFG_NET_PLAYERNAME hostpilot\nset CFG_NET_MAXPLAYERS 2\nset CFG_NET_FRAGLIMIT 2\n",
                   PausedHostAdditions);
    fs::create_directories(fs::path(joining.Path()) / "home");
    fs::create_directories(fs::path(joining.Path()) / "runtime");
    MakeGameFolder(fs::path(joining.Path()) / "game", "set CFG_NET_PLAYERNAME clientpilot\n", PausedHostAdditions);
    game::ILevelRenderer* real = game::GetLevelRenderer();
    ASSERT_NE(real, nullptr);
    TableAndPauseRecorder recorder(*real);
    core::ServiceAttachment<game::ILevelRenderer> recording(game::levelRendererSlot, &recorder);

    Player player(host.Path());
    std::string peerOutput;
    int peerExit = -1;
    const int exitCode = player.Play([&] {
        if (!player.HostFromTheNetworkPage())
            return;
        Peer peer(joining.Path(), hostName, "DISABLED_TheJoiningPlayerWhoShoots");
        if (!peer.Started())
            return ADD_FAILURE() << "the joining player did not start";
        const size_t mains = player.Count("menu: page main");
        if (player.WaitFor("player 'clientpilot' joined", 1, Player::MatchLimit)) {
            Player::Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
            if (player.WaitFor("match over: ", 1, Player::MatchLimit))
                player.WaitFor("menu: page main", mains + 1, Player::MatchLimit);
        }
        peerExit = peer.Wait(Player::MatchLimit);
        peerOutput = peer.Output();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(peerExit, 0) << peerOutput;

    // Two shot-downs, each one frag and one death, the same on both machines.
    const std::vector<std::string> over = player.Lines("match over: ");
    ASSERT_EQ(over.size(), 1u);
    EXPECT_NE(over[0].find("match over: clientpilot reached 2 frags; scores clientpilot 2 0, hostpilot 0 2"),
              std::string::npos)
        << over[0];
    EXPECT_NE(peerOutput.find(over[0].substr(over[0].find("match over: "))), std::string::npos) << peerOutput;
    EXPECT_EQ(player.Lines("match: clientpilot shot down hostpilot").size(), 2u);
    // Each shot-down a blast, on both machines.
    EXPECT_EQ(player.Lines("lan: a ship breaks up").size(), 2u);
    size_t peerBlasts = 0;
    for (size_t at = peerOutput.find("lan: a ship breaks up"); at != std::string::npos;
         at = peerOutput.find("lan: a ship breaks up", at + 1))
        ++peerBlasts;
    EXPECT_EQ(peerBlasts, 2u) << peerOutput;
    // Each time the ship came back apart: well away from its wreck and from the ship that shot it down (the
    // starting points nearest each other are about 110 units apart).
    const std::vector<std::string> back = player.Lines("lan: came back ");
    EXPECT_EQ(back.size(), 2u);
    const std::regex apart("came back ([0-9]+) from the wreck, ([0-9]+) from the client");
    for (const std::string& line : back) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, apart)) << line;
        EXPECT_GE(std::stoi(m[1]), 150) << line;
        EXPECT_GE(std::stoi(m[2]), 300) << line;
    }
    // The pause menu stood while the ship was shot down, and the table came with none over it.
    EXPECT_GT(recorder.pauseAlone, 0);
    EXPECT_EQ(recorder.tableUnderPause, 0);
    EXPECT_GT(recorder.tableAlone, 0);
    EXPECT_TRUE(player.Lines("dropped").empty()) << player.Lines("dropped")[0];
    EXPECT_EQ(peerOutput.find("refused from the server"), std::string::npos) << peerOutput;
}

// Two ships that touch wear each other down and go down together; each comes back on its own machine at once, and
// the two must come back at starting points apart: on one point they would touch again, go down again, and so on
// until the match ends. Nobody fires; the match ends by its time limit.
TEST_F(LanMatch, TwoShipsThatRamEachOtherDownComeBackApart) {
    testsupport::TempDir host, joining;
    const std::string hostName = "lanrammed" + std::to_string(::getpid());
    MakeGameFolder(host.Path(),
                   "set CFG_NET_SERVERNAME " + hostName +
                       "\nset CFG_NET_PLAYERNAME hostpilot\nset CFG_NET_MAXPLAYERS 2\nset CFG_NET_TIMELIMIT 25\n",
                   RammedAdditions);
    fs::create_directories(fs::path(joining.Path()) / "home");
    fs::create_directories(fs::path(joining.Path()) / "runtime");
    MakeGameFolder(fs::path(joining.Path()) / "game", "set CFG_NET_PLAYERNAME clientpilot\n", RammedAdditions);

    Player player(host.Path());
    std::string peerOutput;
    int peerExit = -1;
    const int exitCode = player.Play([&] {
        if (!player.HostFromTheNetworkPage())
            return;
        Peer peer(joining.Path(), hostName, "DISABLED_TheJoiningPlayerWhoSitsStill");
        if (!peer.Started())
            return ADD_FAILURE() << "the joining player did not start";
        const size_t mains = player.Count("menu: page main");
        if (player.WaitFor("player 'clientpilot' joined", 1, Player::MatchLimit) &&
            player.WaitFor("match over: ", 1, Player::MatchLimit))
            player.WaitFor("menu: page main", mains + 1, Player::MatchLimit);
        peerExit = peer.Wait(Player::MatchLimit);
        peerOutput = peer.Output();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(peerExit, 0) << peerOutput;

    // They rammed each other down, once: each at most once, at least one of them.
    const size_t hostDown = player.Lines("match: hostpilot went down").size();
    const size_t clientDown = player.Lines("match: clientpilot went down").size();
    EXPECT_GE(hostDown + clientDown, 1u);
    EXPECT_LE(hostDown, 1u);
    EXPECT_LE(clientDown, 1u);
    const std::vector<std::string> end = player.Lines("lan: at the end ");
    ASSERT_EQ(end.size(), 1u);
    const std::regex apart("at the end ([0-9]+) apart");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(end[0], m, apart)) << end[0];
    EXPECT_GE(std::stoi(m[1]), 100) << end[0];
}

// The joining player of the match above: it joins and holds nothing until the match is over.
TEST_F(LanMatch, DISABLED_TheJoiningPlayerWhoSitsStill) {
    const char* folder = std::getenv(PeerFolderVariable);
    const char* hostName = std::getenv(HostNameVariable);
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(hostName, nullptr);
    Player player(folder);
    const int exitCode = player.Play([&] {
        if (!player.OpenNetworkPage() || !player.WaitFor(std::string(hostName) + " {Demo valley}") ||
            !JoinUntilInTheMatch(player, hostName))
            return;
        const size_t mains = player.Count("menu: page main");
        if (player.WaitFor("match over: ", 1, Player::MatchLimit))
            player.WaitFor("menu: page main", mains + 1, Player::MatchLimit);
    });
    EXPECT_EQ(exitCode, 0);
}

// The joining player of the match above: it joins, and fires its lasers from where it starts until the match is
// over.
TEST_F(LanMatch, DISABLED_TheJoiningPlayerWhoShoots) {
    const char* folder = std::getenv(PeerFolderVariable);
    const char* hostName = std::getenv(HostNameVariable);
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(hostName, nullptr);
    Player player(folder);
    const int exitCode = player.Play([&] {
        if (!player.OpenNetworkPage() || !player.WaitFor(std::string(hostName) + " {Demo valley}"))
            return;
        if (!JoinUntilInTheMatch(player, hostName))
            return;
        const size_t mains = player.Count("menu: page main");
        Player::Key(SDL_SCANCODE_KP_0, SDLK_KP_0, true);
        const bool over = player.WaitFor("match over: ", 1, Player::MatchLimit);
        Player::Key(SDL_SCANCODE_KP_0, SDLK_KP_0, false);
        if (over)
            player.WaitFor("menu: page main", mains + 1, Player::MatchLimit);
    });
    EXPECT_EQ(exitCode, 0);
}

} // namespace
