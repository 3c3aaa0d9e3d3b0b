// The level manager's input: who gets the keys and the pad each frame (an open message box, the showroom's
// question, the failed mission, a real-time sequence, the pause menu, or the level's scripts as events), the
// pause menu, the failed mission and the real-time sequences.
#include <algorithm>

#include "app/codepage.h"
#include "app/console.h"
#include "app/interfaces.h"
#include "app/messages.h"
#include "app/services.h"
#include "core/interfaces.h"
#include "core/objmanager.h"
#include "game/levelmgr.h"
#include "platform/os/virtualkeys.h"

namespace game {
namespace {

// System sounds of the pause menu.
constexpr int MoveSound = 0;
constexpr int ConfirmSound = 1;
constexpr int OpenSound = 5;

// Messages.
constexpr int RestartQuestion = 15;
constexpr int LeaveQuestion = 16;
constexpr int MissionFailedText = 31;
constexpr int ShowroomLeaveQuestion = 35;
constexpr int LeaveMatchQuestion = 53;

constexpr int YesNoBox = 3;
constexpr uint8_t VkF11 = platform::VK_F1 + 10;
constexpr uint8_t VkF12 = platform::VK_F1 + 11;
constexpr uint8_t VkZ = 0x5A;

// Pause-menu entries.
constexpr int32_t EntryContinue = 1;
constexpr int32_t EntryRestart = 2;
constexpr int32_t EntryLeave = 3;

// View modes the pad chooses while back is held.
constexpr int32_t ViewHooked = 2;
constexpr int32_t ViewFlyby = 3;
constexpr int32_t ViewSmart = 4;
constexpr int32_t ViewTurn = 5;

constexpr float MenuRepeatSeconds = 0.125f;

void PlaySound(int index) {
    if (app::ISoundManager* sound = app::GetSoundManager())
        sound->PlaySystemSound(index, 0.0f, false);
}

std::unique_ptr<app::CMessageBox> Question(int message) {
    auto box = std::make_unique<app::CMessageBox>();
    box->Setup(message, "", nullptr, YesNoBox);
    return box;
}

// The sixteen pad events in the order they fire.
enum PadEvent {
    StickLeft,
    StickRight,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    BtnStart,
    BtnBack,
    BtnA,
    BtnB,
    BtnX,
    BtnY,
    BtnBlack,
    BtnWhite,
    TrgLeft,
    TrgRight,
    PadEventCount
};

constexpr const char* PadEventNames[PadEventCount] = {
    "stick_left", "stick_right", "dpad_up", "dpad_down", "dpad_left", "dpad_right", "btn_start", "btn_back",
    "btn_a",      "btn_b",       "btn_x",   "btn_y",     "btn_black", "btn_white",  "trg_left",  "trg_right"};

} // namespace

bool CLevelMgr::NetworkGame() const {
    core::INetworkSink* net = core::GetNetworkSink();
    return net != nullptr && net->IsMultiplayer();
}

void CLevelMgr::CycleViewMode() {
    core::CBase* viewer = Viewer();
    if (viewer == nullptr || showroom)
        return;
    if (ILevelWorld* world = GetLevelWorld()) {
        const int32_t mode = world->CycleViewMode(viewer);
        IPlayerControls* controls = GetPlayerControls();
        if (core::CBase* ship = core::Resolve(playerCtrlOwner_); ship != nullptr && controls != nullptr)
            controls->SetViewMode(ship, mode);
    }
}

CLevelMgr::FrameKeys CLevelMgr::ReadKeyEvents(app::IInputManager& input, app::CConsole* console) {
    auto typing = [console] { return console != nullptr && console->IsVisible(); };
    // A question on the screen has the keys: those it ignores (a function key, the console's key) do nothing, then
    // or later. Only a console open before it keeps what is typed into it.
    const bool asking = (messageBox && messageBox->type != 0) || pauseConfirmBox || showroomLeaveBox;
    FrameKeys keys;
    app::KeyEvent event;
    while (input.PopKeyEvent(event)) {
        const bool typed = typing();
        if (asking && !typed)
            continue;
        if (console != nullptr)
            console->HandleKeyEvent(event);
        // Closed now: the keys typed into it until this one stay its own, also those this frame has not read.
        if (typed && !typing())
            input.IgnoreKeys(false);
        if (typed || typing())
            continue;
        switch (event.virtualKey) {
        case platform::VK_PRIOR:
            keys.pageUp = true;
            break;
        case platform::VK_NEXT:
            keys.pageDown = true;
            break;
        case VkZ:
            keys.xKey = true;
            break;
        case VkF11:
            CycleViewMode();
            break;
        case VkF12:
            screenshotRequested = true;
            break;
        default:
            break;
        }
    }
    return keys;
}

bool CLevelMgr::HandleInput(float dt) {
    menuRepeatTimer += dt != 0.0f ? dt : 0.033333f;
    app::IInputManager* input = app::GetInputManager();
    if (input == nullptr)
        return true;
    // What is typed into the open console must not fly the ship, pause the level or answer its questions.
    app::CConsole* console = app::GetConsole();
    auto typing = [console] { return console != nullptr && console->IsVisible(); };
    input->IgnoreKeys(typing());
    input->Update(dt);

    const FrameKeys keys = ReadKeyEvents(*input, console);

    // A box with buttons takes every key; the frame asks it for its answer.
    if (messageBox && messageBox->type != 0)
        return true;

    const uint32_t current = input->CurrentActions();
    const uint32_t previous = input->PreviousActions();
    auto held = [&](uint32_t bit) { return (current & bit) != 0; };
    auto pressed = [&](uint32_t bit) { return (current & bit) != 0 && (previous & bit) == 0; };
    // However the press that skipped reaches this frame again (held from the cutscene's last read, taken up anew
    // by the keyboard after a pause), it has had its effect: only a press after a release opens the menu.
    if (skipPressHeld && !held(app::ActionStart))
        skipPressHeld = false;
    if (cutscenePictureShown && pressed(app::ActionStart))
        skipPressHeld = true;
    auto startPressed = [&] { return !skipPressHeld && pressed(app::ActionStart); };

    // A cutscene over the frames of a match is skipped as one that holds them is: by start, which then opens no menu.
    if (ILevelVideo* video = GetLevelVideo();
        video != nullptr && video->CutscenePlaysOverLevel() && !pauseMenuOpen && !pauseConfirmBox && startPressed()) {
        video->SkipCutscene();
        skipPressHeld = true;
        return true;
    }

    if (showroom) {
        if (showroomLeaveBox) {
            const int answer = showroomLeaveBox->UpdateInput(current, previous);
            if (answer == 0)
                return true;
            if (answer == 1) {
                FireEvent("leaveshowroom");
                inputEvents = false;
            }
            showroomLeaveBox.reset();
            return true;
        }
        if (input->AnalogButtonPressed(app::PadB) || pressed(app::ActionBack) || held(app::ActionEscape))
            showroomLeaveBox = Question(ShowroomLeaveQuestion);
    }

    if (missionFailed) {
        if (!failedPromptArmed) {
            failedPromptArmed = !held(app::ActionEscape) && !held(app::ActionEnter);
            return true;
        }
        if (pressed(app::ActionEscape)) {
            restart = false;
            RequestQuit();
        }
        // Enter is tested second, so it wins when both are pressed.
        if (pressed(app::ActionEnter)) {
            restart = true;
            RequestQuit();
        }
        return true;
    }
    // A real-time sequence holds the player's controls, but never the pause: a sequence that does not end (the
    // return flight from outside the play area, a script that never ends its sequence) must leave a way out.
    if (realtimeSeq && !pauseMenuOpen && !pauseConfirmBox) {
        bool skip = realtimeSeqSkippable && input->AnalogButtonPressed(app::PadA);
        if (startPressed()) {
            if (realtimeSeqSkippable && !realtimeSeqSkipAsked) {
                realtimeSeqSkipAsked = true;
                skipPressHeld = true;
                skip = true;
            } else if (!showroom) {
                OpenPauseMenu();
            }
        }
        if (skip)
            FireEvent("skiprealtimeseq");
        return true;
    }
    if (pauseConfirmBox) {
        const int answer = pauseConfirmBox->UpdateInput(current, previous);
        if (answer == 1) {
            // The answered box stays until the level manager goes.
            missionFailed = false;
            restart = pauseSelection == EntryRestart;
            RequestQuit();
        } else if (answer == 2) {
            pauseConfirmBox.reset();
        }
    } else if (!showroom) {
        if (pauseMenuOpen || paused) {
            HandlePauseMenuKeys(current, previous);
            return true;
        }
        if (startPressed()) {
            OpenPauseMenu();
            return true;
        }
    }
    // The level's scripts hear nothing of the keys that answer the pause menu's question during a sequence.
    if (!realtimeSeq)
        FireInputEvents(*input, keys.pageDown, keys.pageUp, keys.xKey);
    return true;
}

void CLevelMgr::SpendCutscenePresses() {
    cutscenePictureShown = false;
    app::IInputManager* input = app::GetInputManager();
    if (input == nullptr)
        return;
    input->Update(0.0f);
    if ((input->CurrentActions() & app::ActionStart) != 0)
        skipPressHeld = true;
}

void CLevelMgr::OpenPauseMenu() {
    SetPause(true);
    pauseMenuOpen = true;
    PlaySound(OpenSound);
}

void CLevelMgr::HandlePauseMenuKeys(uint32_t current, uint32_t previous) {
    const bool network = NetworkGame();
    if ((current & app::ActionEnter) != 0 && (previous & app::ActionEnter) == 0) {
        switch (pauseSelection) {
        case EntryContinue:
            pauseMenuOpen = false;
            SetPause(false);
            pauseSelection = EntryContinue;
            PlaySound(ConfirmSound);
            break;
        case EntryRestart:
            pauseConfirmBox = Question(RestartQuestion);
            break;
        case EntryLeave:
            pauseConfirmBox = Question(network ? LeaveMatchQuestion : LeaveQuestion);
            break;
        default:
            break;
        }
        return;
    }
    // A press moves the selection at once, a held arrow about eight times a second.
    const bool repeat = menuRepeatTimer > MenuRepeatSeconds;
    auto moves = [&](uint32_t bit) { return (current & bit) != 0 && ((previous & bit) == 0 || repeat); };
    if (moves(app::ActionUp)) {
        const int32_t before = pauseSelection--;
        menuRepeatTimer = 0;
        if (before != EntryContinue)
            PlaySound(MoveSound);
        if (network && pauseSelection == EntryRestart)
            pauseSelection = EntryContinue;
    }
    if (moves(app::ActionDown)) {
        ++pauseSelection;
        menuRepeatTimer = 0;
        if (pauseSelection < 4)
            PlaySound(MoveSound);
        if (network && pauseSelection == EntryRestart)
            pauseSelection = EntryLeave;
    }
    pauseSelection = std::clamp(pauseSelection, EntryContinue, EntryLeave);
}

void CLevelMgr::FireInputEvents(app::IInputManager& input, bool pageDown, bool pageUp, bool xKey) {
    const uint32_t current = input.CurrentActions();
    const uint32_t previous = input.PreviousActions();
    auto held = [&](uint32_t bit) { return (current & bit) != 0; };
    auto pressed = [&](uint32_t bit) { return (current & bit) != 0 && (previous & bit) == 0; };

    core::CObjManager* kernel = core::GetObjManager();
    if (kernel != nullptr)
        kernel->PushCurrent(this);

    bool& statsEventOn = RunState().display.statsEventOn;
    if (!statsEventOn && held(app::ActionShowStats)) {
        FireEvent("stats_on");
        statsEventOn = true;
    } else if (statsEventOn && !held(app::ActionShowStats)) {
        FireEvent("stats_off");
        statsEventOn = false;
    }

    bool fire[PadEventCount] = {};
    if (!showroom) {
        fire[DpadUp] = pressed(app::ActionPadUp);
        fire[DpadDown] = pressed(app::ActionPadDown);
        fire[DpadLeft] = pressed(app::ActionPadLeft);
        fire[DpadRight] = pressed(app::ActionPadRight);
        fire[BtnStart] = pressed(app::ActionStart);
        fire[BtnBack] = pressed(app::ActionBack);
        const PadEvent buttons[] = {BtnA, BtnB, BtnX, BtnY, BtnBlack, BtnWhite, TrgLeft, TrgRight};
        for (int i = 0; i < 8; ++i)
            fire[buttons[i]] = input.AnalogButtonPressed(i);
        fire[StickLeft] = input.GetStickAxis(0) != 0.0f || input.GetStickAxis(1) != 0.0f;
        fire[StickRight] = input.GetStickAxis(2) != 0.0f || input.GetStickAxis(3) != 0.0f;
    } else {
        // In a showroom the keyboard and the pointing device stand in for the pad.
        fire[DpadUp] = pressed(app::ActionUp);
        fire[DpadDown] = pressed(app::ActionDown);
        fire[DpadLeft] = pressed(app::ActionLeft);
        fire[DpadRight] = pressed(app::ActionRight);
        fire[BtnA] = input.DeviceButtonWentDown(0) || pressed(app::ActionEnter);
        fire[BtnX] = xKey;
        fire[BtnY] = input.DeviceButtonWentDown(1) || pressed(app::ActionSpace);
        fire[BtnWhite] = pressed(app::ActionTab);
        fire[StickLeft] = input.GetDeviceAxis(4096) != 0 || input.GetDeviceAxis(4097) != 0;
        fire[StickRight] = input.GetDeviceAxis(4098) != 0;
        if (pageDown)
            FireEvent("pagedown");
        if (pageUp)
            FireEvent("pageup");
    }
    if (inputEvents)
        for (int i = 0; i < PadEventCount; ++i)
            if (fire[i])
                FireEvent(PadEventNames[i]);

    if (held(app::ActionBack)) {
        ILevelWorld* world = GetLevelWorld();
        core::CBase* viewer = Viewer();
        if (world != nullptr && viewer != nullptr) {
            if (fire[DpadUp])
                world->SetViewMode(viewer, ViewHooked);
            if (fire[DpadDown])
                world->SetViewMode(viewer, ViewSmart);
            if (!fire[DpadUp] && !fire[DpadDown]) {
                if (fire[DpadLeft])
                    world->SetViewMode(viewer, ViewTurn);
                if (fire[DpadRight])
                    world->SetViewMode(viewer, ViewFlyby);
            }
        }
    }
    if (kernel != nullptr)
        kernel->PopCurrent();
}

void CLevelMgr::DrawPauseMenu() {
    menuBlink += 1.0f / 30.0f;
    while (menuBlink > 2.0f)
        menuBlink -= 2.0f;
    if (ILevelRenderer* renderer = GetLevelRenderer())
        renderer->DrawPauseMenu(PauseMenuView{pauseSelection, menuBlink, NetworkGame(), pauseConfirmBox.get()});
}

void CLevelMgr::MissionFailure(std::string_view reason) {
    missionFailed = true;
    failedPromptArmed = false;
    std::string text(app::GetLocalizedMessage(MissionFailedText));
    if (!reason.empty()) {
        text += '\n';
        text.append(reason);
    }
    // The middle of the 640 x 480 layout of the screen messages, centred there.
    ShowMessage(text, 320.0f, 240.0f, 30.0f, 0, 6);
    if (app::IVideoPlayer* video = app::GetVideoPlayer())
        video->ClearMessageQueue();
}

void CLevelMgr::DrawContinueOverlay() {
    if (ILevelRenderer* renderer = GetLevelRenderer())
        renderer->DrawContinueOverlay(continueCountdown);
}

void CLevelMgr::RunScriptSequence(bool on) {
    if (on && pauseMenuOpen && !quitRequested) {
        pauseConfirmBox.reset();
        pauseMenuOpen = false;
        pauseSelection = EntryContinue;
        SetPause(false);
    }
    SetRealtimeSeq(on, true);
}

void CLevelMgr::SetRealtimeSeq(bool on, bool skippable) {
    realtimeSeq = on;
    IPlayerControls* controls = GetPlayerControls();
    core::CBase* ship = controls != nullptr ? core::Resolve(playerCtrlOwner_) : nullptr;
    core::CBase* gun = controls != nullptr ? core::Resolve(playerGunCtrlOwner_) : nullptr;
    if (on) {
        if (ship != nullptr) {
            controls->SetAllInputChannels(ship, false);
            controls->HoldForSequence(ship, true);
        }
        if (gun != nullptr)
            controls->SetGunControl(gun, false);
        SetTimeScale(1.0f);
        realtimeSeqSkippable = skippable;
        realtimeSeqSkipAsked = false;
        FireEvent("beginrealtimeseq");
        return;
    }
    FireEvent("endrealtimeseq");
    if (core::CBase* viewer = MainViewer())
        if (ILevelWorld* world = GetLevelWorld())
            world->RestoreDefaultFov(viewer);
    // The presses made during the sequence are used up here.
    if (app::IInputManager* input = app::GetInputManager())
        input->Update(0.0f);
    // The event's script may have ended the level's objects: look the ship up again.
    ship = controls != nullptr ? core::Resolve(playerCtrlOwner_) : nullptr;
    gun = controls != nullptr ? core::Resolve(playerGunCtrlOwner_) : nullptr;
    if (ship != nullptr) {
        controls->SetAllInputChannels(ship, true);
        controls->HoldForSequence(ship, false);
        controls->ResetSteering(ship);
    }
    if (gun != nullptr)
        controls->SetGunControl(gun, true);
    realtimeSeqSkippable = false;
}

} // namespace game
