#pragma once
// CInputDevice: the input manager's hold on the platform's input (platform/input): the list of devices, the
// current pointing device (the mouse or one game controller) and the state merged from the keyboard and that
// device once a frame. Owned by the input manager.
//
// The device list follows the system while the game runs: a controller plugged in is added at the end, one
// unplugged is dropped; when the current device goes, the mouse becomes current again (the first controller
// without a mouse). The input manager's "oninputdeviceremoved" event fires (while a menu manager exists) in every
// frame in which reading the current device fails as lost: the frame it goes, and each frame after it while
// nothing has taken its place.
//
// Threads: the game thread does everything; the window thread only acquires and unacquires through the input
// manager, under its queue lock, which also guards every change of the current device and of the list.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/inputcodes.h"
#include "platform/input/inputbackend.h"

namespace media {

class CInputMgr;

enum class InputDeviceKind : uint8_t { Mouse = 2, Controller = 3 };

struct InputDeviceInfo {
    uint32_t buttonCount = 0;
    uint32_t povCount = 0; // hats
    InputDeviceKind kind = InputDeviceKind::Mouse;
    std::string name; // "Mouse", or the controller's product name made safe for a file name
    uint32_t platformId = 0;
};

class CInputDevice {
public:
    // Button words: pressed buttons and the active direction of each hat.
    static constexpr int16_t ButtonPressed = 32767;
    static constexpr int16_t HatActive = 1;
    static constexpr int MouseButtonCount = 8;

    CInputDevice(CInputMgr& owner, std::unique_ptr<platform::input::InputBackend> backend);
    ~CInputDevice();
    CInputDevice(const CInputDevice&) = delete;
    CInputDevice& operator=(const CInputDevice&) = delete;

    // Starts the platform's input, takes up the keyboard and lists the devices; the mouse (else the first
    // controller) becomes current.
    void SetUpDevices();
    // One frame: keeps the button words as the previous ones, follows the devices that came or went, reads the
    // keyboard and the current device.
    void Poll();

    // Switches to the listed device of exactly that name, keeping the cursor; an unknown name changes nothing.
    // True either way.
    bool ChangeDevice(const std::string& name);
    // Clears the axes, the cursor and the button words (this frame's and the previous ones); keys stay.
    void ResetState();
    // Hat k's direction from its position in hundredths of a degree (any other value: centred).
    void SetHat(int k, int32_t hundredths);
    // The input-binding probe: -2 while selection is off or nothing is pressed, -1 for Escape (the keys and the
    // key queue are cleared), else the first key down (unless F11 or F12 is held; the keys and the key queue
    // are cleared), axis pushed beyond 30000 or button down.
    int DetectInput();
    // Every listed device's name followed by a line feed.
    std::string GetDeviceList() const;
    // Key presses made until now that no frame has seen yet are dropped, so that a probe started now (by a key
    // press the menu took from the key queue) takes only keys pressed after it began. Returns the keys as they are
    // now (bit 7 set while down).
    std::array<uint8_t, KeyCodeCount> SkipPendingKeys() { return backend_->SkipKeyChanges(); }

    // Axis codes 4096..4103; 0 for any other code.
    int16_t GetAxis(int code) const;
    // 4096 the cursor's x, 4097 its y (the menus' pointer); 0 otherwise.
    int16_t GetCursorAxis(int code) const;

    const InputDeviceInfo* Current() const { return current_; }
    const std::list<InputDeviceInfo>& Devices() const { return devices_; }
    platform::input::InputBackend& Backend() { return *backend_; }
    const platform::input::InputBackend& Backend() const { return *backend_; }

    // Window thread, under the input manager's queue lock: take up or let go of the keyboard and the current
    // device.
    void AcquireLocked();
    void UnacquireLocked();

    // The merged state, read directly by the consumers.
    std::array<int16_t, AxisCount> axes{}; // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
    int16_t cursorX = 0;
    int16_t cursorY = 0;
    std::array<int16_t, ButtonWordCount> buttons{};
    std::array<int16_t, ButtonWordCount> prevButtons{};
    std::array<uint8_t, KeyCodeCount> keys{}; // bit 7 set while down
    bool selectionActive = false;
    // When the mouse button's last change that a read handed out was made (the engine clock's milliseconds; 0
    // before any): the read of a frame may come well after the press.
    uint64_t ButtonChangeMs(int button) const {
        return button >= 0 && button < static_cast<int>(buttonChangeMs_.size())
                   ? buttonChangeMs_[static_cast<size_t>(button)]
                   : 0;
    }

private:
    // Follows the platform's list; true when the current device went (and no read has reported it yet).
    bool SyncDevices();
    void MakeCurrent(InputDeviceInfo* device);
    void PollKeyboard();
    // Each true when the device was found lost.
    bool PollMouse();
    bool PollController();
    // After a failed read: take the device up again; when that fails for another reason than the device having
    // gone, the device's state is cleared. True when the device has gone.
    bool Recover();
    void FireRemoved();
    void AppendMouseStatistics(int xRecords, int yRecords, int32_t rawX, int32_t rawY, int32_t scaledX,
                               int32_t scaledY);

    CInputMgr& owner_;
    std::unique_ptr<platform::input::InputBackend> backend_;
    bool started_ = false;
    std::list<InputDeviceInfo> devices_;
    InputDeviceInfo* current_ = nullptr;
    uint64_t generation_ = ~uint64_t{0};
    // The current device went and nothing took its place; a read of the last frame found it lost.
    bool currentLost_ = false;
    bool readLost_ = false;
    std::vector<platform::input::DeviceRecord> records_;
    std::array<uint64_t, MouseButtonCount> buttonChangeMs_{};
    // The back buffer's size the cursor was last placed on (0 before the first mouse read).
    int cursorWidth_ = 0;
    int cursorHeight_ = 0;
    // Where the system's pointer last stood over the window, in shares of its width and height; none while the
    // cursor moves by the mouse's movements alone.
    std::optional<double> pointerShareX_;
    std::optional<double> pointerShareY_;
    // The largest mouse movements seen, for the statistics overlay.
    int32_t largestRawX_ = 0;
    int32_t largestRawY_ = 0;
    int32_t largestScaledX_ = 0;
    int32_t largestScaledY_ = 0;
};

// A controller's product name as the device list shows it: leading and trailing blanks dropped, and each of
// / \ : * ? " < > | and line feed replaced by "_" (the name may become part of a file name).
std::string DeviceListName(const std::string& productName);

} // namespace media
