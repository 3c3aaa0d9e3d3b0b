#pragma once
// What the engine core and the game loop ask of the managers of later areas (render device, input, sound, video,
// menu). Each manager class implements its interface and attaches itself to the interface's slot in
// app/services.h from its constructor to its destructor (core/services.h has the rule); callers skip the call
// while a slot is empty. The network manager's interface is the core's network sink (core/interfaces.h).
//
// Threads: the game thread creates and destroys managers. The window thread calls the operations marked
// "window thread", holding core::ServiceLock() around each call. Such operations must not wait for the game
// thread.
#include <cstdint>
#include <string>

#include "app/keyevent.h"

namespace platform {
class WindowSystem;
}

namespace app {

class IRenderDevice {
public:
    virtual ~IRenderDevice() = default;
    // Creates the device for the window (or re-initialises it with its current mode when width, height and
    // depth are 0). False when the device cannot be made; the device reports its own error.
    virtual bool InitDevice(platform::WindowSystem* window, int width, int height, int bitDepth) = 0;
    // Whether the display can show the mode; false with the reason.
    virtual bool CheckMode(int width, int height, int bitDepth, std::string& why) = 0;
    // The mode that always works: the desktop's size, else 800 x 600.
    virtual void GetFallbackMode(int& width, int& height) = 0;
    // The reason the last operation failed.
    virtual std::string DeviceErrorText() const = 0;
    virtual bool Clear() = 0;
    virtual bool Present() = 0;
    // The device object and the graphics device both exist.
    virtual bool IsReady() const = 0;
    virtual bool IsWindowed() const = 0;
    // Window thread: the client area has a new size (both above 0).
    virtual bool Resize(int width, int height) = 0;
    virtual void ClearTextureAnimSlots() = 0;
    virtual void ReleaseTextures() = 0;
    virtual void SetAnisotropicFiltering(bool on) = 0;
    virtual void EnableSubtitles(bool on) = 0;
    virtual bool SubtitlesEnabled() const = 0;
    virtual void SetStatisticsDisplay(bool on) = 0;
    // Any thread: the picture on the screen was lost (the window was uncovered) and must be drawn again.
    virtual void InvalidateFrame() {}
};

// The input manager's action-mask bits that the core reads: each is set while its key or binding is down.
enum InputAction : uint32_t {
    ActionPadUp = 0x1,
    ActionPadDown = 0x2,
    ActionPadLeft = 0x4,
    ActionPadRight = 0x8,
    ActionStart = 0x10, // also while Escape is down
    ActionBack = 0x20,
    ActionUp = 0x100,
    ActionDown = 0x200,
    ActionLeft = 0x400,
    ActionRight = 0x800,
    ActionEnter = 0x1000,
    ActionEscape = 0x2000,
    ActionTab = 0x4000,
    ActionSpace = 0x8000,
    ActionShowStats = 0x800000,
};

// The analog pad buttons, in the order the input manager keeps them.
enum PadButton : int {
    PadA = 0,
    PadB = 1,
    PadX = 2,
    PadY = 3,
    PadBlack = 4,
    PadWhite = 5,
    PadLeftTrigger = 6,
    PadRightTrigger = 7,
};

class IInputManager {
public:
    virtual ~IInputManager() = default;
    // Takes up the keyboard, the mouse and the game controllers of the window's system (none but injected ones
    // without a window). False when the manager cannot work at all.
    virtual bool InitInput(platform::WindowSystem* window) = 0;
    // One input step on the game thread: reads the devices and rebuilds this step's masks and axes, keeping the
    // previous step's; returns 0. Nothing changes while the application is inactive.
    virtual int Update(float frameTime) = 0;
    // Window thread: set while the application is inactive.
    virtual void SetInactive(bool inactive) = 0;
    // Window thread (through the game manager's pause): let go of the devices and take them up again.
    virtual void Acquire() = 0;
    virtual void Unacquire() = 0;
    virtual bool ChangeDevice(const std::string& deviceName) = 0;
    // The action masks of the last step and of the one before it; a press is set now and clear before.
    virtual uint32_t CurrentActions() const = 0;
    virtual uint32_t PreviousActions() const = 0;
    // Window thread: queues a key press for the game thread.
    virtual void PushKeyEvent(const KeyEvent& event) = 0;
    // Game thread: takes the oldest queued key press; false (event untouched) when there is none.
    virtual bool PopKeyEvent(KeyEvent& event) = 0;
    // The character (a Unicode code point) that the key of this scan code types in the current keyboard layout
    // without modifiers; 0 when it types none or the code is no key.
    virtual char32_t ScanCodeToAscii(int scanCode) const = 0;
    // Stick axis 0 to 3 in -1..1, with the dead zone and the response curve applied; 0 for other numbers.
    virtual float GetStickAxis(int axis) const = 0;
    // The current device's raw axis of an input code 4096 to 4103 (-32768..32767); 0 for other codes.
    virtual int GetDeviceAxis(int inputCode) const = 0;
    // Analog pad button 0..7 (PadButton) was pressed in the last step: above its threshold now and below it in
    // the step before. False for other numbers.
    virtual bool AnalogButtonPressed(int button) const = 0;
    // Button 0..15 of the current device went down in the last step (down now, up in the step before).
    virtual bool DeviceButtonWentDown(int button) const = 0;
    // Button 0..15 of the current device is down in the last step.
    virtual bool DeviceButtonDown(int /*button*/) const { return false; }
    // Where the current device's pointer is, in the back buffer's pixels (the pointer the menus follow); false
    // while the current device has none (a game controller).
    virtual bool PointerPosition(int& /*x*/, int& /*y*/) const { return false; }
    // False when no key, button or stick can reach the game in this run (a run without input devices): nothing
    // may wait for a press then.
    virtual bool CanBePressed() const { return true; }
    // Game thread, every frame: whether the mouse should be held by the window (a level is being flown) or let go
    // (menus, the console, pauses). It is held only while the mouse is the current device.
    virtual void SetMouseCapture(bool /*wanted*/) {}
    // Game thread: while set, the input steps see every key of the keyboard up (the keys are someone else's,
    // such as the open console's); the mouse and the game controllers count as before. Clearing it hands the
    // keyboard back as it is at that moment: what was pressed before never counts as a press, and a key still held
    // counts only once it has been let go.
    virtual void IgnoreKeys(bool) {}
    // Game thread: a box that waits for its answer takes the keyboard (true) until it gives it back (false). A key
    // pressed before the box was shown never answers it, and nothing pressed while it was up (its answer, the keys
    // it ignores) reaches anyone after it: not as a key press in the queue, nor as a press of the next input step;
    // a key still held when it closes counts only once it has been let go. No effect on the window thread.
    virtual void KeysForBox(bool /*taken*/) {}
};

class ISoundManager {
public:
    virtual ~ISoundManager() = default;
    virtual void SetSfxVolume(float volume) = 0;
    virtual void SetMusicVolume(float volume) = 0;
    virtual float SfxVolume() const = 0;
    virtual float MusicVolume() const = 0;
    virtual void SetHeadphones(bool on) = 0;
    virtual bool Headphones() const = 0;
    // Plays a built-in system sound picked by index: "beep_5_1_l" = 0, "sfx_beep_yes" = 1, "sfx_beep_no" = 2,
    // "sfx_ticker" = 3, "sfx_ticker_1" = 4, "sfx_msg_2" = 5. Returns the sound's entry index, or -1 on failure.
    virtual int PlaySystemSound(int index, float volumeOffset, bool loop) = 0;
};

class IVideoPlayer {
public:
    virtual ~IVideoPlayer() = default;
    virtual void SetComSeqVolume(float volume) = 0;
    virtual float ComSeqVolume() const = 0;
    // Window thread (through the quit request): a running cutscene ends, and no later one starts.
    virtual void RequestSkip() = 0;
    // The in-game communication sequence stops and goes on with the level's pause.
    virtual void PauseComSeq(bool pause) = 0;
    // The messages waiting to be shown are dropped (a failed mission shows no more of them).
    virtual void ClearMessageQueue() = 0;
    // The open video closes (the end of a level).
    virtual void Close() = 0;
};

class IMenuManager {
public:
    virtual ~IMenuManager() = default;
    // One complete menu frame.
    virtual void Tick() = 0;
    // The list of servers found on the local network changed; the menu tells its scripts in its next frame.
    virtual void ServerListChanged() {}
    // Draws the menu as its frames show it, but without its own pointer and advancing nothing, into the scene the
    // caller began: the picture a message box stands over, drawn anew for each of the box's frames, which draw the
    // one pointer there is while the box is up. False, with nothing drawn, while the menu has nothing to show or is
    // drawing itself (a box that one of its elements raised from its drawing).
    virtual bool DrawBehindMessageBox() { return false; }
};

} // namespace app
