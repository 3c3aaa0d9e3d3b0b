#include "game/levelmgr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/codepage.h"
#include "app/console.h"
#include "app/constants.h"
#include "app/interfaces.h"
#include "app/messagebox.h"
#include "app/messages.h"
#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "core/lastingchanges.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "game/gamemanager.h"
#include "game/levelpack.h"
#include "platform/os/clock.h"

namespace game {
namespace {

uint32_t HandleOf(const char* path) {
    core::CBase* object = core::GetObjManager()->Lookup(path);
    return object ? object->GetHandle() : 0;
}

bool DerivesFrom(core::CBase* object, const char* className) {
    core::CClassDescriptor* descriptor = core::GetObjManager()->GetClass(className);
    return object != nullptr && descriptor != nullptr && object->IsA(descriptor);
}

uint8_t ColorByte(float component) {
    if (component >= 1.0f)
        return 255;
    if (component <= 0.0f)
        return 0;
    return static_cast<uint8_t>(component * 255.0f + 0.5f);
}

} // namespace

const LevelDisplaySwitches& DisplaySwitches() {
    static constexpr LevelDisplaySwitches allOff;
    const LevelRunState* run = GetLevelRunState();
    return run != nullptr ? run->display : allOff;
}

LevelRunState& CLevelMgr::RunState() {
    if (LevelRunState* run = GetLevelRunState())
        return *run;
    if (!ownRunState_) {
        ownRunState_ = std::make_unique<LevelRunState>();
        ownRunStateAttached_ =
            std::make_unique<core::ServiceAttachment<LevelRunState>>(levelRunStateSlot, ownRunState_.get());
    }
    return *ownRunState_;
}

CLevelMgr::CLevelMgr() {
    HoldForEngine();
    if (ILevelWorld* world = GetLevelWorld())
        visitContext_ = world->CreateFrameContext();
    core::CObjManager* kernel = core::GetObjManager();
    core::CBase* root = kernel != nullptr ? kernel->GetRoot() : nullptr;
    if (root == nullptr)
        return;
    // The game made the managers (and a script may have made a tree) before the level's manager: they are the level's
    // from its start.
    for (core::CBase* child : root->GetChildren())
        kernel->ClaimForLevel(child, ClaimFor(*root, *child));
    if (core::CBase* sys = root->FindChild("sys"))
        for (core::CBase* child : sys->GetChildren())
            kernel->ClaimForLevel(child, ClaimFor(*sys, *child));
}

CLevelMgr::~CLevelMgr() {
    core::CObjManager* kernel = core::GetObjManager();
    // A match that ended while this level ran waited for its end; a level that goes without one ends it now.
    if (core::CTclManager* tcl = core::GetTclManager(); tcl != nullptr && core::GetLevelExtent() == this)
        tcl->LevelGone();
    if (kernel != nullptr && core::GetLevelExtent() == this)
        kernel->EndLevelClaims();
}

core::CBase* CLevelMgr::Scene() const {
    return core::Resolve(sceneHandle_);
}
core::CBase* CLevelMgr::Viewer() const {
    return core::Resolve(viewerHandle_);
}
core::CBase* CLevelMgr::MainViewer() const {
    return core::Resolve(mainViewerHandle_);
}

bool CLevelMgr::LoadLevel(const std::string& levelName) {
    levelName_ = levelName;
    core::SeedRand(static_cast<uint32_t>(platform::NowMs()));
    core::CTclManager* tcl = core::GetTclManager();
    // What this machine's code made before the level is its own, whatever the level's code.
    if (tcl != nullptr)
        tcl->LevelBegins();
    FireEvent("init");
    core::GetObjManager()->ClearTimers();
    if (tcl != nullptr) {
        tcl->EvalText("set LEVELMGR /sys/levelmgr");
        tcl->EvalText("set POS_OFF {-10000 -10000 -10000}");
    }
    if (CGameManager* game = GetGameManager())
        for (int i = 0; i < 256; ++i)
            gameVars[i] = game->Options().GetGameVar(i);
    if (tcl != nullptr)
        tcl->EvalText("set MISSION -1");

    files::CFileManager* files = files::GetFileManager();
    bool scriptOk = false;
    // A level pack that is there but cannot be read is what the player must hear of, not the script that was
    // then missing.
    std::string brokenPack;
    // A level that is not there at all is what the player must hear of, named, not the script then missing.
    std::string missing;
    if (files != nullptr && tcl != nullptr) {
        // The pack the join found the level in; without one, the player's own multiplayer pack, and then the
        // level's loose script.
        if (!OpenLevelPack(*files, levelName, &brokenPack))
            files->OpenResourceFile("mp_levels.qrf");
        // A pack this game downloaded from a server, now or in an earlier join, is another machine's wherever it is
        // played: joined, hosted or as a local game, its scripts and all they leave behind in the interpreter run as
        // such, under the same limits, and what they change ends with the level. A player's own copy runs as theirs.
        if (files->GetResourceFileOrigin() == core::Origin::OtherMachine)
            tcl->SetLevelOrigin(core::Origin::OtherMachine);
        files::FileHandle main = files->Open("main.qsc");
        if (main.IsOpen()) {
            scriptOk = tcl->RunScriptFile("main.qsc", core::CTclManager::Uncached);
            files->Close(main);
        } else {
            std::string script = LevelScriptName(levelName);
            if (const files::CResourceFile* pack = files->GetResourceFile())
                if (const files::CResourceNode* entry = pack->FindFile(script, nullptr, true))
                    script = entry->name;
            files::FileHandle found = files->Open(script);
            if (found.IsOpen()) {
                files->Close(found);
                scriptOk = tcl->RunScriptFile(script, core::CTclManager::Uncached);
            } else {
                missing = "The level cannot be loaded: " + MissingLevelText(levelName) + ".";
            }
        }
    }
    if (!scriptOk) {
        app::CMessageBox box;
        box.Setup(0, nullptr, nullptr, 1);
        if (!brokenPack.empty() && tcl != nullptr)
            core::LogPrintf(core::LogLevel::Error, "%s", tcl->GetResultText().c_str());
        const std::string text = !brokenPack.empty() ? brokenPack
                                 : !missing.empty()  ? missing
                                 : tcl               ? tcl->GetResultText()
                                                     : std::string("no interpreter");
        if (brokenPack.empty() && !missing.empty())
            core::LogPrintf(core::LogLevel::Error, "%s", missing.c_str());
        // The interpreter's text is UTF-8; the box shows Windows-1252.
        box.Show(app::Utf8ToWindows1252(text), "ERROR", 1);
        return false;
    }

    ILevelWorld* world = GetLevelWorld();
    sceneHandle_ = HandleOf("/gfx/scene");
    if (core::CBase* scene = Scene(); scene != nullptr && world != nullptr)
        world->ReorderScene(scene);
    containerRootHandle_ = HandleOf("/cnt");
    uiRootHandle_ = HandleOf("/gfx/ui");
    if (viewerHandle_ == 0)
        viewerHandle_ = HandleOf("/gfx/scene/viewer_000");
    if (mainViewerHandle_ == 0)
        mainViewerHandle_ = HandleOf("/gfx/scene/viewer_000");
    if (Viewer() == nullptr) {
        app::ShowMessage(0, "No viewer_000 found!");
        return false;
    }
    if (core::CBase* scene = Scene(); scene != nullptr && world != nullptr) {
        if (uint32_t owner = world->FindControllerOwner(scene, "cplayerctrl2"))
            playerCtrlOwner_ = owner;
        if (uint32_t owner = world->FindControllerOwner(scene, "cplayergunctrl2"))
            playerGunCtrlOwner_ = owner;
        world->UpdateScene(scene, 0.0f, false);
    }
    return true;
}

void CLevelMgr::MissionWon() {
    CGameManager* game = GetGameManager();
    // The player's progress is the player's own: a win that code from another machine declares frees no mission and
    // writes no profile (the level it ends still keeps its game variables, at its end, as every finished level does).
    if (game == nullptr || !core::ScriptMayChangePlayerData())
        return;
    for (int i = 0; i < GameVarCount; ++i)
        game->Options().SetGameVar(i, ProfileGameVar(i));
    // A manager that loaded no level of its own (one made by hand) wins the game's current one.
    game->RecordMissionWon(levelName_.empty() ? game->currentLevel : levelName_);
}

void CLevelMgr::SetGameVar(int index, int16_t value) {
    if (core::RunningOrigin() == core::Origin::OtherMachine && !foundGameVars_.contains(index)) {
        foundGameVars_.emplace(index, gameVars[index]);
        core::KeepAsFound("the level's game variables", [handle = GetHandle()] {
            if (CLevelMgr* level = core::Resolve<CLevelMgr>(handle)) {
                for (const auto& [i, found] : level->foundGameVars_)
                    level->gameVars[i] = found;
                level->foundGameVars_.clear();
            }
        });
    }
    gameVars[index] = value;
}

int16_t CLevelMgr::ProfileGameVar(int index) const {
    const auto found = foundGameVars_.find(index);
    return found != foundGameVars_.end() ? found->second : gameVars[index];
}

bool CLevelMgr::Exit() {
    // The level's own exit events run first, with their authors' rights, and then what code from another machine
    // changed of what lasts goes back, what it made beyond the level goes, and nothing those events did outlives the
    // level. The player's options take the game variables as such code found them.
    core::CTclManager::LevelEnd ending(core::GetTclManager());
    platform::SleepMs(100);
    if (CGameManager* game = GetGameManager(); game != nullptr && finished)
        for (int i = 0; i < 256; ++i)
            game->Options().SetGameVar(i, ProfileGameVar(i));
    if (ILevelPools* pools = GetLevelPools()) {
        pools->ReleaseAll();
        pools->DeleteAllEntries();
    }
    if (ILevelVideo* video = GetLevelVideo())
        video->CloseVideo();
    core::GetObjManager()->ResetCurrent();
    // The candidate pairs go while every object they name still exists.
    if (ILevelCollision* collision = GetLevelCollision())
        collision->ExitLevel();
    sceneHandle_ = uiRootHandle_ = viewerHandle_ = mainViewerHandle_ = 0;
    for (std::string_view tree : LevelTrees) {
        std::string path(1, '/');
        path.append(tree);
        core::GetObjManager()->DeleteObject(path);
    }
    // A tree renamed or given another number is the level's all the same.
    core::GetObjManager()->DeleteLevelTrees();
    containerRootHandle_ = playerCtrlOwner_ = playerGunCtrlOwner_ = 0;
    core::GetObjManager()->ClearTimers();
    if (ILevelRenderer* renderer = GetLevelRenderer())
        renderer->BlackFrame();
    if (files::CFileManager* files = files::GetFileManager())
        files->CloseResourceFile();
    return FireEvent("exit");
}

bool CLevelMgr::EndsWithLevel(const core::CBase& object) const {
    if (&object == this)
        return true;
    const ILevelPools* pools = GetLevelPools();
    return pools != nullptr && pools->IsEntry(object);
}

core::LevelClaim CLevelMgr::ClaimFor(const core::CBase& parent, const core::CBase& child) const {
    const auto named = [&](const auto& names) {
        return std::find(names.begin(), names.end(), child.GetName()) != names.end();
    };
    const core::CBase* root = core::GetObjManager()->GetRoot();
    if (&parent == root)
        return named(LevelTrees) ? core::LevelClaim::Tree : core::LevelClaim::None;
    if (parent.GetParent() == root && parent.GetName() == "sys" && named(LevelManagers))
        return core::LevelClaim::Manager;
    return core::LevelClaim::None;
}

void CLevelMgr::Run() {
    running = true;
    if (core::CBase* machines = core::GetObjManager()->Lookup("/fsm")) {
        std::vector<uint32_t> handles;
        for (core::CBase* child : machines->GetChildren())
            if (DerivesFrom(child, "cfsm"))
                handles.push_back(child->GetHandle());
        IStateMachines* fsm = GetStateMachines();
        for (uint32_t h : handles)
            if (core::CBase* machine = core::Resolve(h); machine != nullptr && fsm != nullptr)
                fsm->InitCurrentState(machine);
    }
    FireEvent("intro");
    levelTimer.Init();
    clock_ = 0;
    previousTime_ = 0;
    previousScaledFrameTime_ = 0;
    previousRealFrameTime_ = 0;
    // The first frame runs without collision tests; every frame switches them on again after it.
    if (ILevelCollision* collision = GetLevelCollision())
        collision->SetCollisionEnabled(false);
    platform::SleepMs(5);
    if (app::CConsole* console = app::GetConsole())
        console->Hide();
    if (!quitRequested) {
        while (!finished) {
            RunIteration();
            if (quitRequested)
                break;
        }
    }
    if (app::IInputManager* input = app::GetInputManager())
        input->SetMouseCapture(false);
    if (ILevelRenderer* renderer = GetLevelRenderer())
        renderer->ClearSubtitle();
    // The keys go back to whoever comes next (the menu), whether or not the console was open.
    if (app::IInputManager* input = app::GetInputManager())
        input->IgnoreKeys(false);
    if (app::IVideoPlayer* video = app::GetVideoPlayer())
        video->Close();
    if (ILevelSound* sound = GetLevelSound()) {
        sound->StopAllSounds();
        sound->StopAllStreams();
    }
    for (ScreenMessage& message : messages)
        message.timeLeft = 0;
    if (finished)
        FireEvent("outro");
    else if (!restart)
        FireEvent("outro2");
    running = false;
}

void CLevelMgr::UpdateMouseCapture() {
    app::IInputManager* input = app::GetInputManager();
    if (input == nullptr)
        return;
    const app::CConsole* console = app::GetConsole();
    const bool consoleOpen = console != nullptr && console->IsVisible();
    // The ship is flown with the mouse held by the window; the pause menu, any pause and the console give the
    // pointer back.
    input->SetMouseCapture(!paused && !pauseMenuOpen && !consoleOpen && !finished && !quitRequested);
}

float CLevelMgr::NextCaptureFrameMs() {
    float m;
    if (clock_ == 0) {
        m = 1.0f;
        clock_ = 1;
    } else if (clock_ == 1) {
        m = captureFrameTime - 1.0f;
        clock_ = static_cast<uint32_t>(captureFrameTime);
    } else {
        m = captureFrameTime;
        clock_ += static_cast<uint32_t>(captureFrameTime);
    }
    if (captureFramesLeft == 0) {
        capturing = false;
        quitRequested = true;
        finished = true;
    } else {
        --captureFramesLeft;
    }
    return m;
}

float CLevelMgr::NextClockFrameMs() {
    clock_ = LevelTimeMs();
    uint32_t elapsed = clock_ - previousTime_;
    previousTime_ = clock_;
    if (elapsed < 5) {
        // The sleep belongs to this frame: counted here, it must not count again in the next frame,
        // or light frames would run the game faster than real time.
        platform::SleepMs(5 - elapsed);
        previousTime_ += 5 - elapsed;
        elapsed = 5;
    }
    return static_cast<float>(elapsed);
}

void CLevelMgr::AdvanceTimeScaleFade(float ms) {
    // Written as "not above 0" so that a fade of no valid length is no fade.
    if (!(timeScaleFadeTotal > 0))
        return;
    timeScaleFadeLeft -= ms;
    if (timeScaleFadeLeft > 0) {
        timeScale = timeScaleStart +
                    (timeScaleTarget - timeScaleStart) * (timeScaleFadeTotal - timeScaleFadeLeft) / timeScaleFadeTotal;
    } else {
        timeScale = timeScaleTarget;
        timeScaleFadeTotal = 0;
        timeScaleFadeLeft = 0;
    }
}

void CLevelMgr::RunIteration() {
    // What waited for a later frame runs first; in a match as a client the frame is measured as a whole.
    core::CTclManager::LevelFrame frame(core::GetTclManager());
    // The input's time is the last frame's real time; with a time scale of 0 the scaled time cannot give it back.
    const float inputMs = timeScale != 0.0f ? previousScaledFrameTime_ / timeScale : previousRealFrameTime_;
    HandleInput(inputMs * 0.001f);
    UpdateMouseCapture();
    const bool networkGame = NetworkGame();
    heldTimeScale_.reset();
    if (paused && !networkGame) {
        { std::lock_guard gate(GameLock()); }
        frameRealTime_ = 0.0f;
        UpdateFrame(0.0f);
        // Nothing moves while paused: more frames than a screen shows would only burn the processor.
        pauseLimiter_.Wait();
    } else {
        pauseLimiter_.Restart();
        const bool captured = capturing;
        const float m = captured ? NextCaptureFrameMs() : NextClockFrameMs();
        AdvanceTimeScaleFade(m);
        realFrameTime = m * 0.001f;
        previousScaledFrameTime_ = m * timeScale;
        previousRealFrameTime_ = m;
        const float dt = ScaledFrameTime(m, captured);
        if (std::fabs(m * timeScale * 0.001f) > std::fabs(dt))
            heldTimeScale_ = dt / realFrameTime;
        // Real time is the frame's milliseconds, never dt divided by the scale, which may be 0.
        frameRealTime_ = realFrameTime;
        IPlayerControls* controls = GetPlayerControls();
        core::CBase* ship = controls != nullptr ? core::Resolve(playerCtrlOwner_) : nullptr;
        // Every frame, so that scripts cannot hand the controls back meanwhile.
        if (!handleInput || missionFailed) {
            if (ship != nullptr)
                controls->SetAllInputChannels(ship, false);
            if (core::CBase* gun = controls != nullptr ? core::Resolve(playerGunCtrlOwner_) : nullptr)
                controls->SetGunControl(gun, false);
        }
        // A paused network game runs on without the player's controls; SetPause gives them back.
        if (paused && ship != nullptr) {
            if (uint32_t mask = controls->GetInputChannelMask(ship); mask != 0) {
                savedInputChannels = mask;
                controls->SetAllInputChannels(ship, false);
            }
        }
        if (INetworkStep* net = GetNetworkStep())
            net->UpdateLevelFrame(dt);
        EndOnSpentScripts();
        if (!missionFailed) {
            UpdateLevelStates(dt);
            core::GetObjManager()->UpdateTimers(dt);
        } else {
            continueCountdown -= realFrameTime;
            if (continueCountdown < 0)
                RequestQuit();
        }
        UpdateFrame(dt);
        if (ILevelCollision* collision = GetLevelCollision())
            collision->SetCollisionEnabled(true);
    }
    if (pauseRequestPending_) {
        std::lock_guard lock(pauseLock_);
        SetPause(pauseRequestValue_);
        pauseRequestPending_ = false;
    }
}

void CLevelMgr::EndOnSpentScripts() {
    // As long as a client's box for a lost link stays: long enough to read two lines.
    constexpr float ShownSeconds = 5.0f;
    if (spentScriptsShown_ >= 0.0f) {
        spentScriptsShown_ += realFrameTime;
        if (spentScriptsShown_ > ShownSeconds)
            RequestQuit();
        return;
    }
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl == nullptr || !tcl->OtherMachineRan() || !tcl->OtherMachineExhausted())
        return;
    if (core::INetworkSink* net = core::GetNetworkSink(); net != nullptr && net->IsMultiplayer() && !net->IsHost())
        return;
    core::LogPrintf(core::LogLevel::Warning,
                    "the level ends: its scripts, which came from another machine, kept this game busy (%s)",
                    tcl->ExhaustedReason().c_str());
    ShowMessageBox(app::FormatLocalizedMessage(app::SpentLevelScriptsMessage, {}), "", false, ShownSeconds);
    spentScriptsShown_ = 0.0f;
}

uint32_t CLevelMgr::FogColor(const IFrameContext& context, const FrameView& view) const {
    math::Vec3 sun{0, 0, 0};
    if (ILevelWorld* world = GetLevelWorld(); world != nullptr && world->FirstLightDirection(context, sun)) {
        float length = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
        if (length > 0)
            sun = {sun.x / length, sun.y / length, sun.z / length};
    }
    const float c0[4] = {fogColor0.x, fogColor0.y, fogColor0.z, fogColor0.w};
    const float c1[4] = {fogColor1.x, fogColor1.y, fogColor1.z, fogColor1.w};
    float t = 0.5f;
    if (!averageFog) {
        float d = view.forward.x * sun.x + view.forward.y * sun.y + view.forward.z * sun.z;
        t = std::acos(std::clamp(d, -1.0f, 1.0f)) / app::Pi;
    }
    uint8_t bytes[4];
    for (int k = 0; k < 4; ++k)
        bytes[k] = ColorByte(averageFog ? (c0[k] + c1[k]) * 0.5f : c0[k] + t * (c1[k] - c0[k]));
    // red, green, blue, alpha in the fields; alpha, red, green, blue from the high byte down
    return (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
}

void CLevelMgr::UpdateFrame(float dt) {
    ILevelRenderer* renderer = GetLevelRenderer();
    ILevelWorld* world = GetLevelWorld();
    if (renderer != nullptr && !renderer->BeginScene(frameRealTime_))
        return;
    core::CBase* scene = Scene();
    if (dt != 0.0f && world != nullptr) {
        if (updateWorld) {
            if (ILevelPools* pools = GetLevelPools())
                pools->Update(dt);
            scene = Scene(); // a pooled object's script may have changed the level
            if (scene != nullptr)
                world->UpdateScene(scene, dt, true);
            UpdateContainers(dt);
            if (ILevelCollision* collision = GetLevelCollision())
                collision->UpdateCollision(dt);
            scene = Scene(); // a contact's script may have changed the level
        } else if (core::CBase* player = core::Resolve(playerCtrlOwner_)) {
            world->StepObject(player, dt);
        }
    }
    core::CBase* viewer = Viewer();
    FrameView view;
    if (world != nullptr && viewer != nullptr && world->IsViewer(viewer)) {
        world->UpdateCamera(viewer, dt);
        view = world->ViewOf(viewer);
    }
    if (world != nullptr && visitContext_ && scene != nullptr)
        world->Collect(*visitContext_, scene, viewer);
    if (renderer != nullptr) {
        if (visitContext_) {
            renderer->SetFrameFog(fogStart, view.farDistance, FogColor(*visitContext_, view));
            renderer->SetLights(*visitContext_);
        }
        renderer->BeginMainView(view);
    }
    // Decoded before the passes, so the cockpit's communication window shows this frame's picture, and again
    // after them; a capture decodes on every second captured frame only.
    ILevelVideo* video = GetLevelVideo();
    const bool decodeVideo = !capturing || captureFrameIndex % 2 == 0;
    if (video != nullptr) {
        video->UpdateVideo(paused ? 0.0f : dt);
        if (decodeVideo)
            video->DecodeVideo();
    }
    if (renderer != nullptr) {
        if (visitContext_) {
            const LevelDisplaySwitches& shown = DisplaySwitches();
            renderer->DrawPasses(*visitContext_, PassSwitches{showLights, showParticles, shown.showTriggers,
                                                              shown.showFeelers, shown.showSoundSources});
            renderer->DrawCockpit(*visitContext_, dt);
        }
        renderer->DrawWindows(core::Resolve(uiRootHandle_), dt);
        if (missionFailed)
            DrawContinueOverlay();
    }
    if (video != nullptr) {
        if (decodeVideo)
            video->DecodeVideo();
        video->DrawCutsceneOverLevel();
        video->DrawVideoInfo();
    }
    if (ILevelSound* sound = GetLevelSound()) {
        sound->UpdateSound(visitContext_.get(), paused ? 0.0f : dt, FrameTimeScale());
        sound->DrawSoundInfo();
    }
    DrawMessages(dt);
    UpdateMessageBox(renderer, dt);
    if (renderer != nullptr) {
        renderer->DrawFade();
        if (pauseMenuOpen)
            DrawPauseMenu();
        if (showroomLeaveBox)
            renderer->DrawMessageBox(*showroomLeaveBox);
        renderer->EndScene();
        SaveScreenshots(*renderer);
        renderer->Present();
    }
    if (cutscenePictureShown)
        SpendCutscenePresses();
    screenshotRequested = false;
    if (renderer != nullptr && renderer->StatisticsShown())
        renderer->AddStatisticsText(StatisticsLines(LevelTimeMs(), dt, view.position));
}

void CLevelMgr::SaveScreenshots(ILevelRenderer& renderer) {
    if (screenshotRequested) {
        // A failed write is not retried and still takes its number.
        int32_t& number = RunState().nextScreenshot;
        const std::string name = "screenshot" + std::to_string(number) + ".bmp";
        if (!renderer.SaveScreenshot(name))
            core::LogPrintf(core::LogLevel::Warning, "%s could not be written", name.c_str());
        ++number;
    }
    if (!capturing)
        return;
    std::string base = "frame";
    if (files::CFileManager* files = files::GetFileManager())
        if (const char* pack = files->GetResourceFileName()) {
            base = pack;
            base = base.substr(0, base.find('.'));
        }
    char number[16];
    std::snprintf(number, sizeof number, "%04d", captureFrameIndex);
    const std::string name = base + "_" + number + ".bmp";
    // A full disk must not hang the level: a few tries, then capture stops and the level goes on.
    bool written = false;
    for (int attempt = 0; attempt < CaptureWriteAttempts && !written; ++attempt)
        written = renderer.SaveScreenshot(name);
    if (!written) {
        core::LogPrintf(core::LogLevel::Error, "%s could not be written; frame capture stops", name.c_str());
        capturing = false;
        captureFramesLeft = 0;
    }
    ++captureFrameIndex;
}

bool CLevelMgr::CaptureFrames(float framesPerSecond, float seconds) {
    // A rate that gives no usable frame time (0, negative, or frames longer than the clock can count) and a
    // negative length would run the capture clock backwards or never end it: refused.
    if (!(framesPerSecond >= MinCaptureRate) || !(seconds >= 0.0f) || !std::isfinite(framesPerSecond * seconds))
        return false;
    captureFrameTime = 1000.0f / framesPerSecond;
    const float frames = framesPerSecond * seconds;
    captureFramesLeft = frames >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(frames);
    capturing = true;
    // The recording takes the running communication sequence from its start.
    if (ILevelVideo* video = GetLevelVideo())
        video->RestartComSeq();
    return true;
}

std::string CLevelMgr::StatisticsLines(uint32_t levelTimeMs, float dt, const math::Vec3& viewer) {
    const uint32_t hours = (levelTimeMs % 216000000u) / 3600000u;
    const uint32_t minutes = (levelTimeMs % 3600000u) / 60000u;
    const double seconds = static_cast<double>(levelTimeMs % 60000u) * 0.001;
    char text[256];
    std::snprintf(text, sizeof text, "time:%02u:%02u:%05.2f [%.2f] \nviewer:[%.2f, %.2f, %.2f]\n\n", hours, minutes,
                  seconds, static_cast<double>(dt), static_cast<double>(viewer.x), static_cast<double>(viewer.y),
                  static_cast<double>(viewer.z));
    return text;
}

void CLevelMgr::RequestPause(bool pause) {
    std::lock_guard lock(pauseLock_);
    pauseRequestValue_ = pause;
    pauseRequestPending_ = true;
}

void CLevelMgr::SetPause(bool pause) {
    // The pause menu keeps the level paused until it is left.
    if (!pause && pauseMenuOpen)
        return;
    if (paused == pause)
        return;
    paused = pause;
    if (app::IVideoPlayer* video = app::GetVideoPlayer())
        video->PauseComSeq(pause);
    if (ILevelSound* sound = GetLevelSound()) {
        sound->Silence3DVoices(pause);
        sound->PauseStreams(pause);
    }
    const bool networkGame = NetworkGame();
    IPlayerControls* controls = GetPlayerControls();
    core::CBase* ship = controls != nullptr ? core::Resolve(playerCtrlOwner_) : nullptr;
    if (ILevelVideo* video = GetLevelVideo())
        video->PauseVideo(pause);
    if (pause) {
        pauseStartTime_ = LevelTimeMs();
        if (networkGame && ship != nullptr) {
            savedInputChannels = controls->GetInputChannelMask(ship);
            controls->SetAllInputChannels(ship, false);
        }
        return;
    }
    if (!networkGame) {
        // The level's clock stands still while paused.
        int32_t pausedFor = static_cast<int32_t>(LevelTimeMs() - pauseStartTime_);
        levelTimer.startTick += static_cast<int64_t>(pausedFor);
    } else if (ship != nullptr) {
        controls->SetInputChannelMask(ship, savedInputChannels);
    }
    if (ship != nullptr)
        controls->ResetSteering(ship);
    platform::SleepMs(5);
}

float CLevelMgr::ScaledFrameTime(float ms, bool captured) const {
    // A captured frame is the step its capture chose, however long: only a time scale beyond 1 is held back.
    const float bound = captured ? std::max(MaxFrameLevelSeconds, ms * 0.001f) : MaxFrameLevelSeconds;
    return std::clamp(ms * timeScale * 0.001f, -bound, bound);
}

void CLevelMgr::SetTimeScale(float scale) {
    timeScaleTarget = timeScale = timeScaleStart = scale;
    timeScaleFadeTotal = timeScaleFadeLeft = 0;
}

void CLevelMgr::FadeTimeScale(float milliseconds, float target) {
    if (NetworkGame())
        return;
    timeScaleFadeTotal = timeScaleFadeLeft = milliseconds;
    timeScaleTarget = target;
    timeScaleStart = timeScale;
}

void CLevelMgr::UpdateContainers(float dt) {
    bool wasRunning = running;
    running = true;
    core::CBase* root = core::Resolve(containerRootHandle_);
    if (root == nullptr) {
        containerRootHandle_ = HandleOf("/cnt");
        root = core::Resolve(containerRootHandle_);
    }
    if (root != nullptr) {
        std::vector<uint32_t> handles;
        const core::CClassDescriptor* containers = core::GetObjManager()->GetClass("cobjcontainer");
        for (core::CBase* child : root->GetChildren())
            if (containers != nullptr && child->IsA(containers))
                handles.push_back(child->GetHandle());
        for (uint32_t h : handles)
            if (auto* container = dynamic_cast<IObjectContainer*>(core::Resolve(h)))
                container->UpdateContainer(dt);
    }
    running = wasRunning;
}

core::CBase* CLevelMgr::GetPlayerObject() const {
    if (core::CBase* player = core::Resolve(playerCtrlOwner_))
        return player;
    return core::Resolve(playerGunCtrlOwner_);
}

void CLevelMgr::SetView(const std::string& path) {
    if (core::CBase* object = core::LookupArgument(path))
        viewerHandle_ = object->GetHandle();
}

bool CLevelMgr::SetPlayer(const std::string& path) {
    core::CBase* object = core::LookupArgument(path);
    ILevelWorld* world = GetLevelWorld();
    if (object == nullptr || world == nullptr)
        return false;
    if (DerivesFrom(object, "cplayer")) {
        if (!world->HasController(object, "cplayerctrl2"))
            return false;
        playerCtrlOwner_ = object->GetHandle();
        return true;
    }
    if (DerivesFrom(object, "cobj")) {
        if (!world->HasController(object, "cplayergunctrl2"))
            return false;
        playerGunCtrlOwner_ = object->GetHandle();
        return true;
    }
    return false;
}

} // namespace game
