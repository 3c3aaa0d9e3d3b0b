#pragma once
// What a running level asks of the areas built above the game loop: the world (scene tree, cameras, lights, the
// object pools), the rendering of a frame, the sound, the network, the collision switch, and the player's
// controls and state machines of the actors. Each area implements its interface and attaches it to its slot in
// game/services.h (core/services.h has the rule); a missing one leaves its steps of the frame out. The level
// manager keeps the frame's order; the areas do the work.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "math/types.h"

namespace app {
class CMessageBox;
}

namespace core {
class CBase;
}

namespace game {

// The per-frame collector of a level (the frame visit context), opaque to the level manager.
class IFrameContext {
public:
    virtual ~IFrameContext() = default;
};

// What the frame needs of its camera.
struct FrameView {
    math::Mat4 view; // with the billboard update
    math::Mat4 projection;
    math::Vec3 position;
    math::Vec3 forward;    // the viewing direction
    float farDistance = 0; // view distance times range factor
};

class ILevelWorld {
public:
    virtual ~ILevelWorld() = default;
    virtual std::unique_ptr<IFrameContext> CreateFrameContext() = 0;
    // Moves the scene's children that carry the player's controllers to the end of its child list.
    virtual void ReorderScene(core::CBase* scene) = 0;
    // The tick of the world: previous positions, controllers (when asked), updates, children.
    virtual void UpdateScene(core::CBase* scene, float dt, bool runControllers) = 0;
    virtual bool IsViewer(core::CBase* object) const = 0;
    virtual void UpdateCamera(core::CBase* viewer, float dt) = 0;
    virtual FrameView ViewOf(core::CBase* viewer) const = 0;
    // The first direct child of the scene (a scene object) carrying an instance of the controller class, or 0.
    virtual uint32_t FindControllerOwner(core::CBase* scene, std::string_view controllerClass) const = 0;
    virtual bool HasController(core::CBase* object, std::string_view controllerClass) const = 0;
    // One object's own step: its previous position (which runs its controllers) and its bounding sphere.
    virtual void StepObject(core::CBase* object, float dt) = 0;
    // Empties the context, makes the viewer its camera and lets the scene's children visit it.
    virtual void Collect(IFrameContext& context, core::CBase* scene, core::CBase* viewer) = 0;
    // The direction of the first collected light; false when none was collected.
    virtual bool FirstLightDirection(const IFrameContext& context, math::Vec3& direction) const = 0;
    // The camera's view mode (2 hooked, 3 flyby, 4 smart, 5 turn, ...).
    virtual void SetViewMode(core::CBase* viewer, int32_t mode) = 0;
    // The next view mode in the cycle observer, external, hooked, flyby, smart, turn, observer; the new mode.
    virtual int32_t CycleViewMode(core::CBase* viewer) = 0;
    // The field of view (current, target and stored) back to the camera's default.
    virtual void RestoreDefaultFov(core::CBase* viewer) = 0;
};

// The switches of the draw passes that the level owns, handed to the passes with every frame.
struct PassSwitches {
    bool showLights = false;
    bool showParticles = true;
    // The debug displays: trigger volumes, feelers, sound sources.
    bool showTriggers = false;
    bool showFeelers = false;
    bool showSoundSources = false;
};

// A screen message of the level, laid out on a 640 x 480 screen and scaled to the real one.
struct ScreenText {
    std::string_view text; // Windows-1252
    float x = 0, y = 0;
    uint32_t colour = 0;   // ARGB
    int32_t drawFlags = 0; // the font's: left 0, right 1, x-centred 2, y-centred 4
    float scaleX = 1, scaleY = 1;
    uint32_t characterLimit = 0xFFFFFFFFu; // at most this many characters; all bits: no limit
};

// What the pause panel shows.
struct PauseMenuView {
    int32_t selection = 1; // 1 continue, 2 restart, 3 leave
    float blink = 0;       // the highlight's phase, 0..2
    bool networkGame = false;
    app::CMessageBox* confirmBox = nullptr; // drawn above the panel
};

class ILevelRenderer {
public:
    virtual ~ILevelRenderer() = default;
    // Begins a frame with the real frame time; false when the device cannot draw (the frame is skipped).
    virtual bool BeginScene(float realFrameTime) = 0;
    virtual void EndScene() = 0;
    virtual bool Present() = 0;
    // Fog from `start` to `end`, the far fade ending at `end`, and the fog and clear colour (ARGB).
    virtual void SetFrameFog(float start, float end, uint32_t color) = 0;
    virtual void SetLights(IFrameContext& context) = 0;
    // Render mode 0, identity world, the camera's view and projection, depth range 0.05..1, and a clear.
    virtual void BeginMainView(const FrameView& view) = 0;
    // The main passes over the collected lists, in their fixed order.
    virtual void DrawPasses(IFrameContext& context, const PassSwitches& switches) = 0;
    // The near range (depth 0..0.05) and the cockpit.
    virtual void DrawCockpit(IFrameContext& context, float dt) = 0;
    virtual void DrawFade() = 0;
    // Ends a level's picture: no fade, a black clear and one presented frame.
    virtual void BlackFrame() = 0;
    // The picture shown while a level loads (searched under "loadscreens/" in "menu.qrf"), faded in over one
    // second of frames and left on screen; one black frame when the name is empty or it cannot be loaded.
    virtual void ShowLoadingScreen(const std::string& picture) = 0;
    // Draws every shown text window among the node's children, each clipped to its rectangle.
    virtual void DrawWindows(core::CBase* uiRoot, float dt) = 0;
    // Writes the finished frame (after EndScene, before Present) as a BMP file below the working directory.
    virtual bool SaveScreenshot(const std::string& fileName) = 0;
    // While the statistics overlay is on, the frame adds its own lines under it.
    virtual bool StatisticsShown() const = 0;
    virtual void AddStatisticsText(std::string_view text) = 0;
    // A screen message with the system font; nothing without one.
    virtual void DrawScreenText(const ScreenText& text) = 0;
    // A message box drawn into the frame (its sound plays with its first frame).
    virtual void DrawMessageBox(app::CMessageBox& box) = 0;
    // The pause panel with its three entries, and the confirmation box above it.
    virtual void DrawPauseMenu(const PauseMenuView& view) = 0;
    // The failed mission's darkening and its continue prompt with the seconds left.
    virtual void DrawContinueOverlay(float countdown) = 0;
    // Takes the subtitle away (the end of a level).
    virtual void ClearSubtitle() = 0;
    // The process-wide shadow switch.
    virtual void SetShadows(bool on) = 0;
};

// The sound manager's part in a running level: the frame's sound step and overlay, the pause and the level end.
class ILevelSound {
public:
    virtual ~ILevelSound() = default;
    // Hands the 3D voices to the nearest sound sources collected in the context (none: only the music goes on)
    // with the frame time (0 while paused) and the time scale, then runs the music channels.
    virtual void UpdateSound(IFrameContext* context, float frameTime, float timeScale) = 0;
    // The sound overlays, when switched on.
    virtual void DrawSoundInfo() = 0;
    // true silences every 3D voice until the next update; false does nothing.
    virtual void Silence3DVoices(bool silence) = 0;
    // true stops the music channels' output, false plays it again.
    virtual void PauseStreams(bool pause) = 0;
    virtual void StopAllSounds() = 0;
    virtual void StopAllStreams() = 0;
};

// The video player's part in a running level: the communication clips' step (queue, subtitles and the decoding
// of due frames) with the frame time (0 while paused), its overlay, the level's pause and the level's end.
class ILevelVideo {
public:
    virtual ~ILevelVideo() = default;
    // The frame's step of the communication sequence: its queue and subtitles (scaled seconds; 0 while paused).
    virtual void UpdateVideo(float frameTime) = 0;
    // Decodes the video frame that is due into the video texture (the frame does it before its passes, so the
    // cockpit shows this frame's picture, and again after them).
    virtual void DecodeVideo() = 0;
    // Opens the current communication sequence again from its start, without its sound: frame capture records
    // it from the beginning.
    virtual void RestartComSeq() = 0;
    virtual void DrawVideoInfo() = 0;
    virtual void PauseVideo(bool pause) = 0;
    virtual void CloseVideo() = 0;
    // A cutscene started in a network game plays over the level's frames, which go on for the other players: whether
    // one plays now, its picture over the frame's (after the cockpit and the windows, before the screen messages and
    // the pause menu), and the player's skip.
    virtual bool CutscenePlaysOverLevel() const = 0;
    virtual void DrawCutsceneOverLevel() = 0;
    virtual void SkipCutscene() = 0;
};

// The network's share of the game thread, filled by the network manager. The network has no threads of its
// own: its sockets are polled here, once per frame of the level or of the menu.
class INetworkStep {
public:
    virtual ~INetworkStep() = default;
    // A level frame, after its frame time is known and before the level's logic runs (dt in scaled seconds):
    // in a network game the server's or the client's step.
    virtual void UpdateLevelFrame(float dt) = 0;
    // An iteration of the main loop without a level (the menu): the server search.
    virtual void UpdateIdle() = 0;
};

// The game client as the join driver uses it, filled by the network's game client "/sys/netclt". The waits are
// the driver's: it polls UpdateJoin until the client joined, finished its download or synchronised its clock.
class IGameClient {
public:
    virtual ~IGameClient() = default;
    // Opens the connection to the located server `index`, or (index -1) to the address and port, and asks to
    // join; false when that fails.
    virtual bool Connect(int32_t index, uint32_t address, uint16_t port) = 0;
    virtual void Disconnect() = 0;
    // One step of the client without a level.
    virtual void UpdateJoin() = 0;
    virtual bool IsJoined() const = 0;
    virtual bool IsServerFull() const = 0;
    // The server's join answer named a level this game cannot follow (its level manager's handle lies beyond the
    // highest handle), and the client left.
    virtual bool IsJoinAnswerRefused() const = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsDownloading() const = 0;
    // Asks the server for its level file (true), or ends a download (false; an incomplete file is removed).
    virtual void RequestLevelDownload(bool start) = 0;
    virtual uint32_t GetDownloadPercent() const = 0;
    // Synchronises the network clock with the server's; false when an exchange went unanswered.
    virtual bool SyncClock() = 0;
    virtual void StartSearch() = 0;
    virtual void StopSearch() = 0;
};

// The object pools, filled by the pool manager "/sys/heapmgr" while it exists.
class ILevelPools {
public:
    virtual ~ILevelPools() = default;
    // Counts the taken objects' lifetimes and the delayed takes down (dt in scaled seconds).
    virtual void Update(float dt) = 0;
    // Every taken object goes back to its pool.
    virtual void ReleaseAll() = 0;
    // Every pool goes, with the objects waiting in it.
    virtual void DeleteAllEntries() = 0;
    // Whether the object is a pool's entry: a child of the pools' folder, which is known by handle.
    virtual bool IsEntry(const core::CBase& object) const = 0;
};

// The local player's ship and gun, as the level steers them; filled by the actors' player controllers. The
// ship is the object carrying the player controller, the gun the one carrying the player gun controller.
class IPlayerControls {
public:
    virtual ~IPlayerControls() = default;
    // Every input channel of the ship's controller on or off.
    virtual void SetAllInputChannels(core::CBase* ship, bool on) = 0;
    virtual uint32_t GetInputChannelMask(core::CBase* ship) const = 0;
    virtual void SetInputChannelMask(core::CBase* ship, uint32_t mask) = 0;
    // The steering inputs at rest: both axes 0, nothing held, both released.
    virtual void ResetSteering(core::CBase* ship) = 0;
    // A real-time sequence holds the ship: its height-band flag cleared and its collision response off; false
    // sets the flag and switches the response on again.
    virtual void HoldForSequence(core::CBase* ship, bool hold) = 0;
    // The view mode the controller follows; its hooked-view flag is set exactly for mode 2.
    virtual void SetViewMode(core::CBase* ship, int32_t mode) = 0;
    // The gun controller's control flag.
    virtual void SetGunControl(core::CBase* gun, bool on) = 0;
};

// The level's state machines under "/fsm", filled by the AI.
class IStateMachines {
public:
    virtual ~IStateMachines() = default;
    // Fires "init" on the current state of the state machine (a "cfsm" object).
    virtual void InitCurrentState(core::CBase* fsm) = 0;
};

// The collision manager's switch and pass, filled by the simulation: off before a level's first frame, on after
// every frame.
class ILevelCollision {
public:
    virtual ~ILevelCollision() = default;
    virtual void SetCollisionEnabled(bool on) = 0;
    // The frame's collision pass, after the scene tick and the containers.
    virtual void UpdateCollision(float dt) = 0;
    // The level ends: the candidate pairs go, before the scene is torn down.
    virtual void ExitLevel() = 0;
};

// An object container ("cobjcontainer" and below): updated once per frame while the level runs.
class IObjectContainer {
public:
    virtual ~IObjectContainer() = default;
    virtual void UpdateContainer(float dt) = 0;
};

} // namespace game
