#pragma once
// CGameManager ("cgamemgr", the one object "/sys/gamemgr"): the game thread's owner of the managers and of the
// main loop. The game thread builds the kernel, creates the game manager, lets it create every manager in a
// fixed order (InitManagers), runs the main loop (Run) until a quit is requested, and tears everything down
// again in order (Exit, then the kernel). It also holds the player's options block and the mission list, and
// answers the 37 "cgamemgr" script commands.
//
// Threads: everything here runs on the game thread except SetPause and RequestQuit, which the window thread
// calls (holding core::ServiceLock()). The game lock (GameLock) is held by the window thread while the
// main window is minimised; the game thread passes through it once per menu frame and paused level frame, so
// it stops there meanwhile.
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "app/interfaces.h"
#include "core/base.h"
#include "core/commandprototype.h"
#include "core/interfaces.h"
#include "files/optionsblock.h"
#include "game/framelimiter.h"
#include "game/levelmgr.h"
#include "game/levelstates.h"
#include "game/services.h"

namespace files {
class CFileManager;
}

namespace platform {
class WindowSystem;
}

namespace game {

// The options block is a saved game's content, so it is defined with the saved games.
using files::OptionsBlock;

struct MissionEntry {
    std::string title;
    std::string levelName; // the newest file matching the name given, empty when none matched
    std::string picture;
    std::string wanted; // the name given, which the player is told when no file matched it
};

// What is missing when a level of that name cannot be found, for the player: the data folder when it is not there,
// else the level ("the data folder 'data/' is missing", "'one.qrf' is not in the data folder 'data/'").
std::string MissingLevelText(const std::string& level);

// The game lock. It outlives the game manager, because the window thread may hold it when the game ends.
std::mutex& GameLock();

class CGameManager : public core::CBase, public core::IEngineHooks {
public:
    CGameManager();
    ~CGameManager() override = default;

    // The whole life of the game thread: kernel, game manager, start, main loop, shutdown, then the close
    // request to the window.
    // `menuFrameDone` (may be empty) is called on the game thread after every frame of the menu.
    static int RunThread(platform::WindowSystem* window, std::function<void()> menuFrameDone = {});

    // Fires "init", keeps the window and creates the managers.
    bool Start(platform::WindowSystem* window);
    // Creates and initialises every manager that does not exist yet, in order; false after a refusing check
    // or a device that cannot be made.
    bool InitManagers();
    // Publishes the managers' paths as global Tcl variables.
    void SetScriptGlobals();
    // A fresh interpreter with the engine's commands, the globals and every setting.
    void ResetInterpreter();
    // Releases the managers that a level or the menu builds anew.
    void ReleaseManagers();
    bool EnterMenu();
    void LeaveMenu();
    // Releases every manager the game manager owns.
    bool Exit() override;

    // The most frames a second the menu draws; it sleeps the rest.
    static constexpr double MaxMenuFramesPerSecond = 60.0;
    // The main loop: returns after a quit request, with the managers released.
    void Run();
    // One iteration of the main loop while no level runs, and one that runs the loaded level to its end.
    void RunIdleIteration();
    void RunLevelIteration(class CLevelMgr* level);

    void AddMission(const std::string& title, const std::string& levelName, const std::string& picture);
    void AddShowroom(const std::string& title, const std::string& levelName, const std::string& picture);
    void ClearMissions();
    // Loads a level by file name or pattern. False when it cannot be loaded.
    bool LoadLevel(const std::string& name);
    // A network game's settings for the level scripts (GAMETYPE, AUTOBALANCE, JETMODEONLY, FRIENDLYFIRE,
    // MP_MAXPLAYERCNT) and the network manager's game-type code.
    void PublishNetworkGlobals(core::INetworkSink& net);
    // Shows the loading picture (fading in), or one black frame without one.
    void ShowLoadingScreen(const std::string& picture);
    // The same level again. `managersAnew`: code from another machine ran in the level that ended, and its end put
    // back what that code loaded (its textures): the managers a restart keeps would name what went (a mesh's textures
    // by number), so the level loads into managers made anew, as another level does.
    void RestartLevel(bool managersAnew = false);
    void ChangeLevel(int mode, const std::string& name);
    // One input update; then, while no menu exists, the waiting key presses go to the console.
    void PumpConsoleKeys();
    // Whether the main loop may leave the menu: always outside a network game and on the host. A client's join
    // needs the game client, which does not exist yet, so a client's join fails and the menu stays.
    bool JoinServer();
    // Whether the level can be loaded here: its pack, or its script in "mp_levels.qrf"; the pack that proved
    // it stays open.
    bool IsLevelAvailable(const std::string& name);

    // Script requests that would replace the interpreter or the running level under the calling script: they
    // are recorded here and served between frames (ServeRequests). A restart with a level running ends it as a
    // restart.
    // The level loads when the main loop is next between frames; false (nothing queued) while a level runs.
    bool RequestStartLevel(const std::string& name);
    void RequestRestartLevel();
    // Only without a level: while one exists the request is refused (logged), and one that a level's load
    // overtook is dropped.
    void RequestClearMem();
    void ServeRequests();

    // The volumes of the configuration, handed to a sound manager that was just made; a profile's own follow.
    void ApplyConfiguredVolumes();
    // Copies a valid block (version 276) and hands its volumes and switches to the managers.
    bool ApplyOptions(const OptionsBlock* block);
    // Writes the block (when valid) as the profile's saved game; false when it could not be written. While code that
    // came from another machine runs it writes nothing: whatever such code reaches, the profile stays the player's.
    bool SaveOptions();
    // The mission of the level (as it was loaded) is won: the next mission is freed and the block saved at once, so a
    // game closed before the level ends in order (during its last words or its outro, or while it still loads) keeps
    // the progress. Again for the same level changes nothing more.
    void RecordMissionWon(const std::string& level);
    // Window thread.
    void SetPause(bool pause);
    // Window thread and scripts: ends a running cutscene and level, and the game.
    void RequestQuit() override;
    // The statistics overlay of the render device ("stats").
    void SetStatisticsDisplay(bool on) override;
    void QuitLevel();
    void SetStartLevelName(const std::string& name);

    OptionsBlock& Options() { return options_; }
    const std::vector<MissionEntry>& Missions() const { return missions_; }
    const std::vector<MissionEntry>& Showrooms() const { return showrooms_; }
    bool QuitRequested() const override { return quitRequested_.load(); }
    bool LeaveMenuRequested() const { return leaveMenuRequested_; }
    void RequestLeaveMenu() { leaveMenuRequested_ = true; }
    platform::WindowSystem* Window() const { return window_; }

    std::string currentLevel;
    std::string startLevel;
    std::string profileFileName;
    // Called after every frame of the menu, when set: what watches the game from outside waits on it.
    std::function<void()> menuFrameDone;
    // Set when the menu has been left once in this run (the menu's "isstartedfirsttime").
    bool menuLeftBefore = false;
    // The loading screen's texts and picture for the next level load.
    std::string loadingText;
    std::string loadingCaption;
    std::string loadingScreen;
    // The saved state variables of a failed level that restarts, for the next level manager.
    StateVarMap savedStateVars;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    core::CBase* EnsureManager(const char* className, const char* path, bool& created);
    // Makes the render device in the configuration's mode, or in one that works (saying so); false with a box
    // when no mode works.
    bool StartRenderDevice(app::IRenderDevice& device);
    void ConfigureFromFile();
    std::string ResolveLevelName(const std::string& name);
    // Frees the mission after the level's (never fewer than before); the index of that next mission, past the list
    // when the level is none of it.
    size_t FreeNextMission(const std::string& level);
    // The steps of LoadLevel.
    void RestartLevelMedia();
    void PrepareNewLevel(const std::string& name, files::CFileManager* files);
    void ShowLevelLoadingScreen(files::CFileManager* files);
    bool ReserveLevelHandles();
    bool ServeLoadedLevel(CLevelMgr& level, core::INetworkSink& net, bool loaded);
    bool JoinLoadedLevel(CLevelMgr& level, core::INetworkSink& net, bool loaded);
    void DiscardFailedLevel(CLevelMgr& level);
    void DropManagerNotMadeHere(core::CBase* manager, const char* why);
    // The menu cannot start, and starting it again would change nothing: the reason (a message of the tables, with its
    // arguments in Windows-1252) is said in a box in the player's language and in the log in English with the detail,
    // and the game ends with exit code 1.
    void EndWithoutMenu(int reason, std::initializer_list<std::string> arguments, const std::string& detail = {});

    platform::WindowSystem* window_ = nullptr;
    std::atomic<bool> quitRequested_{false};
    // The game has nothing to play: no menu could be started, or without a menu no level: it ends failed.
    bool nothingToPlay_ = false;
    bool leaveMenuRequested_ = false;
    bool restartRequested_ = false;
    bool clearMemRequested_ = false;
    bool startLevelRequested_ = false;
    std::string requestedLevel_;
    bool menuMode_ = false;
    // The last menu start made no menu but asked for a level (or the game's end), which the main loop serves.
    bool menuMadeNothing_ = false;
    // The level manager a level load made and the menu manager the menu's start made: the main loop runs only these,
    // never one a script made at their places before the game got there.
    uint32_t loadedLevel_ = 0;
    uint32_t enteredMenu_ = 0;
    // The sound manager and video player made at start-up have not been used by a menu or level yet.
    bool startupMediaUnused_ = false;
    std::vector<MissionEntry> missions_;
    std::vector<MissionEntry> showrooms_;
    OptionsBlock options_;
    CFrameLimiter menuLimiter_{MaxMenuFramesPerSecond};
    // A box for the player that start-up could show only once input works.
    std::string startupNotice_;
    // What every level of the run shares.
    LevelRunState levelRunState_;
    core::ServiceAttachment<LevelRunState> levelRunStateAttached_{levelRunStateSlot, &levelRunState_};

    // In its slots for its whole life; declared last, so it leaves them before any member goes.
    core::ServiceAttachment<CGameManager> attached_{gameManagerSlot, this};
    core::ServiceAttachment<core::IEngineHooks> attachedForEngine_{core::engineHooksSlot, this};
};

// The name a key binding shows for an input code: for a key (a code below 1280) the character it types in the
// current keyboard layout, in upper case (UTF-8); "none" when it types none, a blank or a control character, and
// for every other code (buttons, hats, axes).
std::string GetKeyName(int inputCode);

// Supplies the classes of this area ("cgamemgr") to the class registry.
void InstallGameClasses();

} // namespace game
