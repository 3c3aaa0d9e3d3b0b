#pragma once
// CLevelMgr ("clevelmgr", the one object "/sys/levelmgr"): owns a running level. The game manager creates it
// for every level it loads, calls LoadLevel, then Run (frame after frame until the level ends), then Exit, reads
// the outcome (finished, restart, missionFailed) and deletes it. While it exists it is reached through
// GetLevelManager().
//
// The level's objects are bound by handle, not by pointer: scripts may delete any of them while the level runs,
// and a deleted scene, camera or player simply counts as none from then on.
//
// The mission scripts drive a level through its commands (levelmgr_cmds.cpp): state variables and level states
// (levelstates.h, levelmgr_states.cpp), the three typewriter screen messages and the level's message box
// (levelmgr_messages.cpp), and the input of each frame with the pause menu, the failed mission and the real-time
// sequences (levelmgr_input.cpp).
//
// Threads: the game thread runs everything; the window thread calls RequestPause (under the pause lock) and
// RequestQuit (a flag).
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/messagebox.h"
#include "app/timer.h"
#include "core/base.h"
#include "core/commandprototype.h"
#include "core/interfaces.h"
#include "core/services.h"
#include "game/framelimiter.h"
#include "game/interfaces.h"
#include "game/levelstates.h"
#include "game/services.h"

namespace app {
class CConsole;
class IInputManager;
} // namespace app

namespace game {

// One of the three screen messages: typed out at 20 characters a second, then held.
struct ScreenMessage {
    std::string text;   // Windows-1252
    float holdTime = 0; // seconds the complete text stays
    float timeLeft = 0; // real seconds; shown while above 0
    float lastTick = 0; // time left at the last ticker sound
    float x = 0, y = 0; // 640 x 480 layout
    int32_t drawFlags = 0;
    uint32_t colour = 0xFF83A1D4u;
    float scaleX = 1, scaleY = 1;
};

// What holds for the whole run, not for one level: the debug displays of trigger volumes, feelers and sound
// sources ("showtrigger", "showfeeler", "showsoundsrc") and whether "stats_on" was the last of the two
// statistics events fired. They survive level loads and restarts; the game thread reads and writes them.
struct LevelDisplaySwitches {
    bool showTriggers = false;
    bool showFeelers = false;
    bool showSoundSources = false;

private:
    friend class CLevelMgr;
    // Whether the show-stats key's press was already told to the scripts.
    bool statsEventOn = false;
};

// What the levels of one run share: the display switches, and the number of the next screenshot (numbered
// across the run, so screenshots of later levels never overwrite earlier ones). The game manager owns it and
// holds it in levelRunStateSlot; a level manager that finds none there (a tool, a test) keeps its own while it
// lives.
struct LevelRunState {
    LevelDisplaySwitches display;

private:
    friend class CLevelMgr;
    int32_t nextScreenshot = 0;
};

// The run's display switches; all off while no game or level manager keeps them.
const LevelDisplaySwitches& DisplaySwitches();

class CLevelMgr;

// The level manager's state, in one part per concern its files follow. The members that the game, the renderer
// or the tests read or set by name stay public; the rest are the level manager's own (its commands bind them
// too), and other code asks the level manager for what it needs of them.

// The level's clock and the time scale the world runs at, with a "fadetimescale" fade under way.
struct LevelTiming {
    app::CTimer levelTimer;
    float timeScaleTarget = 0;
    float timeScale = 1.0f;
    float timeScaleFadeTotal = 0;

private:
    friend class CLevelMgr;
    float realFrameTime = 0;
    float timeScaleStart = 0;
    float timeScaleFadeLeft = 0;
    // Between iterations of Run.
    uint32_t clock_ = 0;
    uint32_t previousTime_ = 0;
    float previousScaledFrameTime_ = 0;
    float previousRealFrameTime_ = 0; // milliseconds
    float frameRealTime_ = 0;         // the real time of the frame being drawn: 0 in a pause frame
    // The scale the frame under way runs at, when MaxFrameLevelSeconds held it back.
    std::optional<float> heldTimeScale_;
};

// Whether the level runs, takes input and moves its world, and what the scripts switched on for the frame.
struct LevelRunFlags {
    std::atomic<bool> quitRequested{false};
    bool handleInput = true;
    bool running = false;
    bool screenshotRequested = false;
    bool showroom = false;
    bool updateWorld = true;
    bool realtimeSeq = false;
    bool realtimeSeqSkippable = false;
    // Start has asked a skippable sequence to end once; a second press opens the pause menu instead, so that a
    // sequence its script does not end never holds the player.
    bool realtimeSeqSkipAsked = false;
    // The start press that skipped a cutscene or a sequence: it does not count again (for the pause menu) until
    // the level has seen start let go.
    bool skipPressHeld = false;
    // A cutscene has ended and its last picture is still on the screen: until the level presents a frame of its
    // own, the player is still watching the cutscene, and a press of start is the cutscene's.
    bool cutscenePictureShown = false;
    bool inputEvents = false;
};

// How the level ends: finished, failed (with the countdown to the restart offer) or restarted.
struct LevelOutcome {
    static constexpr float ContinueSeconds = 15.0f;

    float continueCountdown = ContinueSeconds;
    bool missionFailed = false;
    // The failed mission's prompt answers a press of Enter or Escape only once both have been seen up after it
    // appeared: a key held, or pressed in the frame, as the mission failed (a fire key on keypad Enter) is no
    // answer.
    bool failedPromptArmed = false;
    bool finished = false;
    bool restart = false;
};

// The level's fog and what the frame draws of its lights and particles.
struct LevelView {
    math::Vec4 fogColor0{0, 0, 0, 1};
    math::Vec4 fogColor1{0, 0, 0, 1};
    float fogStart = 0;
    bool averageFog = false;

private:
    friend class CLevelMgr;
    bool showLights = false;
    bool showParticles = true;
};

// Frame capture ("captureframes"): the fixed step and the frames still to take.
struct LevelCapture {
    int32_t captureFramesLeft = 0;
    bool capturing = false;

private:
    friend class CLevelMgr;
    float captureFrameTime = 33.333334f;
    int32_t captureFrameIndex = 0;
};

// The three screen messages and the level's message box.
struct LevelMessages {
    static constexpr int MessageSlots = 3;

    std::unique_ptr<app::CMessageBox> messageBox;
    float messageBoxTime = 0;
    std::array<ScreenMessage, MessageSlots> messages;
};

// The pause, its menu and the boxes the menu opens.
struct LevelPause {
    // The most frames a second a paused level draws.
    static constexpr double MaxIdleFramesPerSecond = 60.0;

    bool paused = false;
    int32_t pauseSelection = 1;
    bool pauseMenuOpen = false;
    std::unique_ptr<app::CMessageBox> pauseConfirmBox;
    std::unique_ptr<app::CMessageBox> showroomLeaveBox;

private:
    friend class CLevelMgr;
    float menuRepeatTimer = 0;
    float menuBlink = 0;
    // The player's input channels while a network game is paused.
    uint32_t savedInputChannels = 0;
    uint32_t pauseStartTime_ = 0;
    CFrameLimiter pauseLimiter_{MaxIdleFramesPerSecond};
    // The window thread's request, taken after the current frame.
    std::mutex pauseLock_;
    bool pauseRequestPending_ = false;
    bool pauseRequestValue_ = false;
};

// The mission's state variables, their saved copies, the game variables, the level states and the delayed
// state operations.
struct LevelStateTable {
    static constexpr int GameVarCount = 256;

    int16_t gameVars[GameVarCount] = {};

private:
    friend class CLevelMgr;
    // The game variables code from another machine changed, as it found them: they never reach the player's options,
    // and the match's end puts them back.
    std::map<int, int16_t> foundGameVars_;
    StateVarMap stateVars;
    StateVarMap savedStateVars;
    core::PoolList<LevelState> levelStates;
    core::PoolList<DelayedStateOp> delayedStateOps;
};

// The level's objects, bound by handle: the scene, its roots, the cameras and the player's ship and gun.
struct LevelBindings {
private:
    friend class CLevelMgr;
    uint32_t sceneHandle_ = 0;
    uint32_t uiRootHandle_ = 0;
    uint32_t containerRootHandle_ = 0;
    uint32_t viewerHandle_ = 0;
    uint32_t mainViewerHandle_ = 0;
    uint32_t playerCtrlOwner_ = 0;    // the object carrying the player controller
    uint32_t playerGunCtrlOwner_ = 0; // the object carrying the player gun controller
};

// The trees a level builds below the root ("/gfx" holds its scene and its two-dimensional windows), which its end
// deletes whole, as it does the pools' entries below "/heap2".
inline constexpr std::array<std::string_view, 6> LevelTrees = {"gfx", "ctrl", "fsm", "heap", "containers", "cnt"};
// The managers the game makes anew for every level, released in this order (CGameManager::ReleaseManagers): what a
// level leaves on them goes with them.
inline constexpr std::array<std::string_view, 6> LevelManagers = {"heapmgr", "objanimmgr", "qodmgr",
                                                                  "collmgr", "vp",         "soundmgr"};

class CLevelMgr : public core::CBase,
                  public core::ILevelExtent,
                  public LevelBindings,
                  public LevelTiming,
                  public LevelRunFlags,
                  public LevelOutcome,
                  public LevelView,
                  public LevelCapture,
                  public LevelMessages,
                  public LevelPause,
                  public LevelStateTable {
public:
    // The most level time one measured frame advances, in seconds, whatever the time scale: the world steps in
    // proportion to it (each body's physics in steps of 0.01 s, every emitter, track and timer by it), so no time scale
    // makes one frame do the work of hundreds. Slow motion never comes near it. The level keeps real time down to 2
    // frames a second, and fast-forward keeps its speed while the frame's real time times the scale stays within it
    // (8 times down to 16 frames a second, 5 times at 10); beyond it the level runs slower than asked, as it does at 1
    // when a frame stalls. A body then takes at most 50 steps a frame, where the physics' own cap is 1000. A captured
    // frame advances the level by its capture's own step, however long; a time scale held back there is held to it.
    static constexpr float MaxFrameLevelSeconds = 0.5f;

    // Claims for the level, by identity, the trees below the root and the managers made anew for it that exist
    // already (what the kernel meets later it claims as it comes, ClaimFor).
    CLevelMgr();
    // The level's claims end with its manager.
    ~CLevelMgr() override;

    // Runs the level's script from its pack, binds the scene, cameras and player; false (after a message box)
    // when the script fails or there is no "/gfx/scene/viewer_000".
    bool LoadLevel(const std::string& levelName);
    // Leaves the level: its subtrees go (those at the trees' names, and every tree it claimed, whatever its name now),
    // the pack closes, one black frame; fires "exit". Then what code from another machine changed of what lasts is put
    // back (core/lastingchanges.h) and what it made outside the level goes (CTclManager::LevelEnd), and a match that
    // ended while the level ran ends with it.
    bool Exit() override;
    // ILevelExtent: this manager and the pools' entries.
    bool EndsWithLevel(const core::CBase& object) const override;
    // ILevelExtent: a tree made below the root under one of LevelTrees' names, a manager made at "/sys/" under one of
    // LevelManagers'.
    core::LevelClaim ClaimFor(const core::CBase& parent, const core::CBase& child) const override;

    // The level's loop; returns when the level ends.
    void Run();
    // Moves and renders one frame with the scaled frame time (0: the world stands still).
    void UpdateFrame(float dt);

    void RequestQuit() { quitRequested = true; }
    // The last frame's length in real seconds, before the time scale.
    float RealFrameTime() const { return realFrameTime; }
    void FinishLevel() { finished = true; }
    // The mission is won: the level's game variables and the next mission go into the player's options, saved at
    // once, whatever ends the level afterwards (the window closed during its last words or its outro). The level
    // runs on. Code from another machine changes none of the player's progress: for it, nothing happens.
    void MissionWon();
    // Won (as far as MissionWon goes), and the level ends after this frame.
    void MissionSuccessful() {
        MissionWon();
        FinishLevel();
    }
    // "setgamevar": code from another machine sets a game variable for the level, never for the player's options
    // (ProfileGameVar), and only until the match or the level ends.
    void SetGameVar(int index, int16_t value);
    // The game variable as the player's options take it: as code from another machine found it, where such code set it.
    int16_t ProfileGameVar(int index) const;
    // Window thread: applied after the current frame.
    void RequestPause(bool pause);
    // Pauses or resumes at once; a resume does nothing while the pause menu is open.
    void SetPause(bool pause);
    void SetTimeScale(float scale);
    void FadeTimeScale(float milliseconds, float target);
    // The level time a frame of `ms` real milliseconds advances at the time scale, in seconds, held within
    // MaxFrameLevelSeconds of 0 (a negative scale too); a captured frame within its own step, when that is longer.
    float ScaledFrameTime(float ms, bool captured = false) const;
    // The time scale the frame under way runs at: timeScale, or less when MaxFrameLevelSeconds held the frame back.
    // What runs on real time (the screen messages, the cockpit, the music) takes a frame's scaled time back to real
    // time by it.
    float FrameTimeScale() const { return heldTimeScale_.value_or(timeScale); }
    void UpdateContainers(float dt);
    // Frame capture: the level steps with a fixed frame time whatever the wall clock does, so the pictures come
    // out evenly spaced; each is saved as "<pack>_NNNN.bmp" and the level ends afterwards. False, with nothing
    // changed, for a rate below MinCaptureRate, a negative time or a frame count that is no number.
    bool CaptureFrames(float framesPerSecond, float seconds);
    static constexpr int CaptureWriteAttempts = 3;
    // Slower rates would make frames longer than the level clock can count.
    static constexpr float MinCaptureRate = 0.001f;

    core::CBase* GetPlayerObject() const;
    void SetView(const std::string& path);
    bool SetPlayer(const std::string& path);

    // ---- state variables and level states (levelmgr_states.cpp) ------------------------------------------
    StateVar* GetStateVar(int32_t id);
    // False when the id exists.
    bool CreateStateVar(int32_t id);
    // Keeps a copy that survives a restart after a failed mission; false when the variable does not exist.
    // Ignored (true) once the mission has failed.
    bool SaveStateVar(int32_t id);
    // Brings the saved copy back; true without a saved copy; false when only the variable is missing.
    bool LoadStateVar(int32_t id);
    // At once, or after the delay (milliseconds, counted in scaled frame time). Ignored once the mission has
    // failed; false when the variable does not exist.
    bool ModifyStateVar(int32_t id, int32_t op, uint32_t delayMs, int32_t value);
    void UpdateDelayedStateOps(float dt);
    void GetSavedStateVars(StateVarMap& out) const { out = savedStateVars; }
    void SetSavedStateVars(const StateVarMap& vars) { savedStateVars = vars; }
    // A count of 0 fires every time; false (nothing added) for a condition text that cannot be read.
    bool CreateLevelState(int32_t count, std::string_view conditions, std::string_view script);
    // While the world is updated: the delayed operations, then the level states.
    void UpdateLevelStates(float dt);
    // Runs the script of every level state that fires now, with the level manager current; then no variable
    // counts as changed any more.
    void CheckLevelStates();

    // ---- screen messages and the message box (levelmgr_messages.cpp) -------------------------------------
    // Text in Windows-1252; x, y on the 640 x 480 layout; seconds the whole text stays after it was typed.
    void ShowMessage(std::string_view text, float x, float y, float seconds, int slot, int32_t drawFlags);
    // Counts the messages down (dt is scaled frame time; they run on real time), draws them, and plays the
    // ticker while they are typed.
    void DrawMessages(float dt);
    // The same counted down by real seconds: a cutscene's loop, which runs while the level stands still.
    void DrawMessagesRealTime(float seconds);
    void SetMessageColor(uint32_t colour, int slot);
    void SetMessageScale(float x, float y, int slot);
    // Closes the open box; a non-empty text opens a new one: with pause it pauses the level and waits for OK,
    // else it closes itself after the seconds (0: never).
    void ShowMessageBox(std::string_view text, std::string_view caption, bool pause, float seconds);

    // ---- input, pause menu, failed mission, real-time sequences (levelmgr_input.cpp) ---------------------
    // The frame's input with the real frame time: keys, message boxes, the failed mission, the sequence, the
    // pause menu, then the level's script events. Always true.
    bool HandleInput(float dt);
    void DrawPauseMenu();
    // The reason (Windows-1252) is shown under "MISSION FAILED"; empty for none.
    void MissionFailure(std::string_view reason);
    void DrawContinueOverlay();
    void SetRealtimeSeq(bool on, bool skippable);
    // "realtimeseq": a sequence of the level's script, which may be skipped. Its start closes an open pause menu
    // (as Continue does) unless a leave was confirmed: the sequence takes the screen, and in a network game the
    // level runs on behind the menu, so a menu left open would stand over what the sequence shows (the score
    // table at the end of a match).
    void RunScriptSequence(bool on);
    // A cutscene played over the level was skipped by a press of start (Escape): that one press skips, and the
    // pause menu waits for the next one.
    void ConsumeSkipPress() { skipPressHeld = true; }
    // A cutscene played over the level has ended, played out or skipped. Its last picture stays until the level's
    // next frame is presented (the first frame after loading can take a second), and a press of start made
    // meanwhile is spent on the cutscene, not taken for the pause menu.
    void CutsceneEnded() { cutscenePictureShown = true; }

    core::CBase* Scene() const;
    core::CBase* Viewer() const;
    core::CBase* MainViewer() const;
    uint32_t LevelTimeMs() const { return static_cast<uint32_t>(levelTimer.ElapsedMs()); }

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

    // The two lines the frame adds under the statistics overlay: the level time and the frame time, then the
    // camera's position ("time:00:01:07.25 [0.02] ", "viewer:[x, y, z]", an empty line).
    static std::string StatisticsLines(uint32_t levelTimeMs, float dt, const math::Vec3& viewer);

    // The run's state: the game manager's, else this level's own.
    LevelRunState& RunState();

private:
    // The level this manager loads or has loaded, as LoadLevel was given it: the mission a win frees the next one of,
    // also while its main script runs (the game manager names its current level only once the load is done).
    std::string levelName_;
    // Scripts that came from another machine (a pack this game downloaded, played here or hosted) cost more than a
    // player bears (the frames, a run, memory): they run no more, and the level cannot go on without them. The level
    // says why in a box and ends once it has been read. A client in a match leaves it instead, as its network client
    // does.
    void EndOnSpentScripts();
    float spentScriptsShown_ = -1.0f; // seconds the box has been up; negative before

    // The keys of a frame that the level's input events report.
    struct FrameKeys {
        bool pageUp = false, pageDown = false, xKey = false;
    };
    // Takes the frame's key events: the open console gets them first and keeps what is typed into it; the rest
    // may cycle the camera, ask for a screenshot or set the keys the input events report, unless a box with
    // buttons or a question is up, which takes them all.
    FrameKeys ReadKeyEvents(app::IInputManager& input, app::CConsole* console);
    // The next camera mode for the view and the player's ship; none in the showroom.
    void CycleViewMode();
    // The pause menu's Enter and arrow keys.
    void HandlePauseMenuKeys(uint32_t current, uint32_t previous);
    void OpenPauseMenu();
    // The level's own picture has replaced the cutscene's: the keys pressed before are read now, so that none
    // counts as new in the next frame, and start still held is the cutscene's.
    void SpendCutscenePresses();
    // The level's pad and key events for the scripts, the statistics events and the camera modes.
    void FireInputEvents(app::IInputManager& input, bool pageDown, bool pageUp, bool xKey);
    // The frame's level message box: drawn, counted down, closed when answered or run out.
    void UpdateMessageBox(ILevelRenderer* renderer, float dt);
    bool NetworkGame() const;
    // Writes the requested screenshot of the finished frame as "screenshot<N>.bmp".
    void SaveScreenshots(ILevelRenderer& renderer);
    // One iteration of Run; false when the loop ends.
    void RunIteration();
    // The milliseconds of the next frame: a captured frame's fixed step (ending the level after the last one),
    // or the level clock's time since the last frame, at least 5 (slept away).
    float NextCaptureFrameMs();
    float NextClockFrameMs();
    // Moves a "fadetimescale" fade on by the frame's real milliseconds.
    void AdvanceTimeScaleFade(float ms);
    // Asks for the mouse to be held while the level is flown, and let go in pauses and the console.
    void UpdateMouseCapture();
    uint32_t FogColor(const IFrameContext& context, const FrameView& view) const;

    std::unique_ptr<LevelRunState> ownRunState_;
    std::unique_ptr<core::ServiceAttachment<LevelRunState>> ownRunStateAttached_;
    std::unique_ptr<IFrameContext> visitContext_;

    // In its slots for its whole life; declared last, so it leaves them before any member goes.
    core::ServiceAttachment<CLevelMgr> attached_{levelManagerSlot, this};
    core::ServiceAttachment<core::ILevelExtent> attachedExtent_{core::levelExtentSlot, this};
};

} // namespace game
