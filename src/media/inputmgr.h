#pragma once
// CInputMgr ("cinputmgr", the one object "/sys/inputmgr"): the game's keyboard, mouse and game controllers. Once
// a frame, on the game thread, Update reads the keyboard and the current pointing device (the mouse or one game
// controller, CInputDevice) and turns them and the CFG_IPT_* bindings into four stick axes, the action mask,
// the chat mask and eight analog buttons, each kept with its previous frame's copy; the player, the level, the
// menus, the cockpit and the chat read these. Besides, the window thread pushes key presses into a locked queue
// that the console, the menus and the level take on the game thread.
//
// A key press thus comes twice: as a change of the key's state, which the input back end sees the moment it is
// made, and as an entry of the queue, which the window thread adds when its loop gets to the press. A box that
// waits for its answer reads the states; it takes both ways for itself while it is up (KeysForBox), so that neither
// its answer nor a key it ignores is met again by whoever reads after it.
//
// Reached through GetInputMgr() (media/services.h), and by the core through app::GetInputManager(), from its
// constructor until its destructor.
//
// Threads: the window thread calls PushKeyEvent, Acquire, Unacquire and SetInactive (holding
// core::ServiceLock()); the game thread does everything else. The queue lock is held for every push, pop and
// clear, for acquiring and unacquiring, and for every change of the current device. The masks, axes and states
// are the game thread's alone and are not locked.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "app/interfaces.h"
#include "app/services.h"
#include "core/base.h"
#include "core/commandprototype.h"
#include "media/inputcodes.h"
#include "media/inputdevice.h"
#include "media/services.h"

namespace platform::input {
class InputBackend;
}

namespace media {

class CInputMgr final : public core::CBase, public app::IInputManager {
public:
    // Key presses that the game thread has not taken yet are kept up to this many (a long load must not let a
    // held key grow the queue without end).
    static constexpr size_t MaxQueuedKeys = 256;

    CInputMgr();
    ~CInputMgr() override;

    // Creates the device with the platform's back end for the window (platform/input) and starts it; true.
    bool InitInput(platform::WindowSystem* window) override;
    // The same with a back end of the caller's (tests and tools); a second call changes nothing.
    bool InitWith(std::unique_ptr<platform::input::InputBackend> backend);

    int Update(float frameTime) override;
    void SetInactive(bool inactive) override { inputSuspended = inactive; }
    void Acquire() override;
    void Unacquire() override;
    bool ChangeDevice(const std::string& deviceName) override;
    uint32_t CurrentActions() const override { return actionMask; }
    uint32_t PreviousActions() const override { return prevActionMask; }
    void PushKeyEvent(const app::KeyEvent& event) override;
    bool PopKeyEvent(app::KeyEvent& event) override;
    void ClearKeyQueue();
    char32_t ScanCodeToAscii(int scanCode) const override;
    float GetStickAxis(int axis) const override;
    int GetDeviceAxis(int inputCode) const override { return GetAxis(inputCode); }
    bool AnalogButtonPressed(int button) const override;
    bool DeviceButtonWentDown(int button) const override;
    bool DeviceButtonDown(int button) const override;
    bool PointerPosition(int& x, int& y) const override;
    bool CanBePressed() const override { return !withoutDevices_; }
    // Passed on to the window given to InitInput, as false while a game controller is the current device.
    void SetMouseCapture(bool wanted) override;
    void IgnoreKeys(bool on) override;
    // Taken: the key queue is emptied, the keys down now count only once let go, and an input step is taken from
    // there. Given back: the same, once the window thread has queued every key press made until then (at most
    // ReportedInputWaitMs); then, while a key held at that moment stays down, the queue drops what comes (the held
    // key's repeats).
    void KeysForBox(bool taken) override;
    static constexpr uint32_t ReportedInputWaitMs = 500;

    // The current state of an axis code (4096..4103); 0 for every other code and without a device.
    int GetAxis(int inputCode) const;
    // Keys by their state byte, buttons and hat directions by their word; false for 0, the rest of the key
    // range and everything else.
    bool IsPressed(int inputCode) const;

    CInputDevice* Device() { return device_.get(); }
    const CInputDevice* Device() const { return device_.get(); }
    std::mutex& QueueLock() { return queueLock_; }

    int16_t deadZone = 3276;
    std::array<uint8_t, AnalogButtonCount> buttonThresholds;
    uint32_t actionMask = 0;
    uint32_t prevActionMask = 0;
    uint32_t chatMask = 0;
    uint32_t prevChatMask = 0;
    std::array<uint8_t, AnalogButtonCount> analogButtons{};
    std::array<uint8_t, AnalogButtonCount> prevAnalogButtons{};
    std::array<int16_t, 4> stickAxes{};
    // Bit 0 the keyboard, bit 1 the mouse; only "setinputdevice" changes it.
    uint32_t deviceMask = 1;
    // Written by the window thread: set while the application is inactive.
    std::atomic<bool> inputSuspended{false};

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    // After the keyboard was read: while the keys are ignored every key reads as up, and so does a key held back
    // from then until it is let go.
    void HoldBackTypedKeys();
    // Drops what no read has handed out yet and holds back every key that is down now; true when one is.
    bool HoldBackKeysDownNow();
    bool EitherPressed(int firstSetting) const;
    int16_t StrongerAxis(int firstSetting, bool negate) const;

    std::mutex queueLock_;
    std::deque<app::KeyEvent> keyQueue_;
    std::unique_ptr<CInputDevice> device_;
    bool withoutDevices_ = false;
    platform::WindowSystem* window_ = nullptr;
    bool keysIgnored_ = false;
    // Keys down while the keys were ignored or as they were handed back (typed into the console), until let go.
    std::array<bool, KeyCodeCount> keysHeldBack_{};
    // The keys were handed back: the next read holds back every key that is down.
    bool holdBackHeldKeys_ = false;
    // A box has the keyboard (KeysForBox); whether the keys were ignored when it took it.
    bool boxHasKeys_ = false;
    bool keysIgnoredBeforeBox_ = false;
    // Keys down when a box gave the keyboard back, until let go; while one is, the key queue takes nothing.
    std::array<bool, KeyCodeCount> heldSinceBox_{};
    bool dropQueuedKeys_ = false;
};

} // namespace media
