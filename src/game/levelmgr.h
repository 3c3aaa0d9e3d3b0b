#pragma once
// CLevelMgr ("clevelmgr", the one object "/sys/levelmgr"): owns a running level. The game manager creates it
// for every level it loads, calls LoadLevel, then Run (frame after frame until the level ends), then Exit, reads
// the outcome (finished, restart, missionFailed) and deletes it. While it exists it is reached through
// GetLevelManager().
//
// The level's objects are bound by handle, not by pointer: scripts may delete any of them while the level runs,
// and a deleted scene, camera or player simply counts as none from then on.
//
// Threads: the game thread runs everything; the window thread calls RequestPause (under the pause lock) and
// RequestQuit (a flag).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/timer.h"
#include "core/base.h"
#include "game/interfaces.h"
#include "game/services.h"

namespace game {

class CLevelMgr : public core::CBase {
public:
    CLevelMgr();
    ~CLevelMgr() override;

    // Runs the level's script from its pack, binds the scene, cameras and player; false (after a message box)
    // when the script fails or there is no "/gfx/scene/viewer_000".
    bool LoadLevel(const std::string& levelName);
    // Leaves the level: its subtrees go, the pack closes, one black frame; fires "exit".
    bool Exit() override;

    // The level's loop; returns when the level ends.
    void Run();
    // Moves and renders one frame with the scaled frame time (0: the world stands still).
    void UpdateFrame(float dt);

    void RequestQuit() { quitRequested = true; }
    void FinishLevel() { finished = true; }
    // Window thread: applied after the current frame.
    void RequestPause(bool pause);
    void SetPause(bool pause);
    void SetTimeScale(float scale);
    void FadeTimeScale(float milliseconds, float target);
    void UpdateContainers(float dt);
    // Runs the level with a fixed frame time and writes every frame as "<pack>_NNNN.bmp", then ends it.
    void CaptureFrames(float framesPerSecond, float seconds);
    static constexpr int CaptureWriteAttempts = 3;

    core::CBase* GetPlayerObject() const;
    void SetView(const std::string& path);
    bool SetPlayer(const std::string& path);

    core::CBase* Scene() const;
    core::CBase* Viewer() const;
    core::CBase* MainViewer() const;
    uint32_t LevelTimeMs() const { return static_cast<uint32_t>(levelTimer.ElapsedMs()); }

    app::CTimer levelTimer;
    float realFrameTime = 0;
    float timeScaleTarget = 0;
    float timeScale = 1.0f;
    float timeScaleStart = 0;
    float timeScaleFadeTotal = 0;
    float timeScaleFadeLeft = 0;
    std::atomic<bool> quitRequested{false};
    bool paused = false;
    bool handleInput = true;
    bool running = false;
    bool screenshotRequested = false;
    bool showroom = false;
    math::Vec4 fogColor0{0, 0, 0, 1};
    math::Vec4 fogColor1{0, 0, 0, 1};
    float fogStart = 0;
    bool averageFog = false;
    bool showLights = false;
    bool showParticles = true;
    float captureFrameTime = 33.333334f;
    int32_t captureFramesLeft = 0;
    bool capturing = false;
    int32_t captureFrameIndex = 0;
    bool updateWorld = true;
    float continueCountdown = 15.0f;
    bool missionFailed = false;
    bool finished = false;
    bool restart = false;
    int16_t gameVars[256] = {};

    static bool ClassInit(core::CClassDescriptor* descriptor, core::CObjManager* kernel);
    static core::CBase* ClassFactory(core::CClassDescriptor* descriptor);
    static void RegisterCommands(core::CClassDescriptor* descriptor);
    static core::CClassDescriptor* Descriptor;

    // The two lines the frame adds under the statistics overlay: the level time and the frame time, then the
    // camera's position ("time:00:01:07.25 [0.02] ", "viewer:[x, y, z]", an empty line).
    static std::string StatisticsLines(uint32_t levelTimeMs, float dt, const math::Vec3& viewer);

private:
    // The level's input step: one input update, then the key presses of the window thread go to the console (it
    // toggles on '^' and edits while open).
    void PumpConsoleKeys();
    // Writes the requested screenshot of the finished frame as "screenshot<N>.bmp".
    void SaveScreenshots(ILevelRenderer& renderer);
    // One iteration of Run; false when the loop ends.
    void RunIteration();
    uint32_t FogColor(const IFrameContext& context, const FrameView& view) const;

    uint32_t sceneHandle_ = 0;
    uint32_t uiRootHandle_ = 0;
    uint32_t containerRootHandle_ = 0;
    uint32_t viewerHandle_ = 0;
    uint32_t mainViewerHandle_ = 0;
    uint32_t playerCtrlOwner_ = 0;    // the object carrying the player controller
    uint32_t playerGunCtrlOwner_ = 0; // the object carrying the player gun controller
    std::unique_ptr<IFrameContext> visitContext_;

    // Between iterations of Run.
    uint32_t clock_ = 0;
    uint32_t previousTime_ = 0;
    float previousScaledFrameTime_ = 0;
    float frameRealTime_ = 0; // the real time of the frame being drawn: 0 in a pause frame

    std::mutex pauseLock_;
    bool pauseRequestPending_ = false;
    bool pauseRequestValue_ = false;
    uint32_t pauseStartTime_ = 0;
};

} // namespace game
