#pragma once
// Our layer in place of the system's keyboard, mouse and game-controller input. The keyboard reads as 256 key
// states (by scan code, scancodes.h); every other device (the system mouse, each game controller) as a buffer of
// the changes made since the last read, which the game takes once a frame.
//
// Threads. Input is collected on whatever thread the platform delivers it: the window thread, which pumps SDL's
// events, or a test's thread injecting it. The game thread reads it. One lock guards what is collected; it is
// held only for copying, never while calling the platform or waiting for another thread. The operations marked
// "game thread" must all be called from the one thread that reads input; Acquire and Unacquire may also come
// from the window thread.
//
// Devices. Every device has an id of its own, never reused, valid while it stays attached. Its changes are kept
// only while it is acquired, at most BufferRecords of them: the oldest give way, and the next read says so. A
// device that has gone reads and acquires as lost.
//
// The focus. The engine lets go of its devices when the window loses the focus and takes them up again when it
// comes back, a step after the system has said so (the window thread hands the activation on in its own turn).
// Meanwhile the player already acts: the click that gives a window the focus comes with it. So a device that was
// let go of because the focus went keeps its changes from the moment the back end sees the focus come back, and
// the engine's acquiring then hands them on instead of starting empty. Acquiring anew also gives where the device
// stands now, unless a change has said it first (the mouse: the system pointer's place over the window).
//
// Presses between reads. The game reads once a frame, and a key or button can go down and up again between two
// frames (a tap at a low frame rate is an ordinary one). So a read hands over the changes in the order they came
// only up to the second change of any one key, button or hat; the rest waits for the next read. A tap then reads
// as down in one read and up in the next, two taps as four reads, and what is held reads as held in every read.
//
// Back ends: SDL (sdlinputbackend.h) and null (nullinputbackend.h, whose input a test injects); CreateInputBackend
// picks one at start-up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class WindowSystem;
}

namespace platform::input {

inline constexpr size_t KeyCount = 256;
inline constexpr size_t BufferRecords = 64;
// Key changes kept for the reads: beyond these the oldest count at once.
inline constexpr size_t MaxKeyChanges = 256;
inline constexpr uint8_t KeyStateDown = 0x80;
// The value of a button record while the button is down (0 when up).
inline constexpr int32_t ButtonDown = 0x80;
// The value of a hat record while the hat is centred; otherwise hundredths of a degree clockwise from up.
inline constexpr int32_t HatCentred = -1;
// The range of a game controller's axes.
inline constexpr int32_t AxisMax = 32767;
// Pointer records give the system pointer's place over the window in this many parts of the window's width or
// height (0 at the left or top edge, PointerScale at the right or bottom one).
inline constexpr int32_t PointerScale = 65536;

// A position on a window of that extent (pixels, both) as a pointer record's value; held to the window.
inline int32_t PointerPart(int position, int extent) {
    if (extent <= 0)
        return 0;
    const int64_t held = position < 0 ? 0 : position > extent ? extent : position;
    return static_cast<int32_t>(held * PointerScale / extent);
}

enum class DeviceKind : uint8_t { Mouse = 2, Controller = 3 };

// What one buffered record changes.
enum class DeviceObject : uint8_t {
    AxisX,
    AxisY,
    AxisZ, // the mouse wheel
    AxisRx,
    AxisRy,
    AxisRz,
    Slider0,
    Slider1,
    Hat,    // index: the hat
    Button, // index: the button
    // The mouse only, where the system draws a pointer of its own over the window (a window that does not take
    // the mouse for itself): where that pointer is, in PointerScale parts of the window's extent. They come
    // after the movement that took the pointer there, and when the window moves or changes its size under it.
    PointerX,
    PointerY,
};

struct DeviceRecord {
    DeviceObject object = DeviceObject::AxisX;
    uint8_t index = 0;
    // Mouse axes: the movement (the wheel: 120 per notch); controller axes: the position, -32767..32767; hats and
    // buttons: see HatCentred and ButtonDown.
    int32_t value = 0;
    // When the change came (the engine clock's milliseconds), set as it is buffered: a reader that goes by the
    // time between two presses (a double click) measures the player's hand, not its own frames.
    uint64_t timeMs = 0;
};

struct DeviceDesc {
    uint32_t id = 0;
    DeviceKind kind = DeviceKind::Mouse;
    std::string name; // the product name as the system gives it
    uint32_t buttonCount = 0;
    uint32_t hatCount = 0;
};

enum class ReadStatus : uint8_t {
    Ok,
    Overflow,    // the records are given, but older ones were lost
    NotAcquired, // nothing given
    Lost,        // the device has gone
};

enum class AcquireStatus : uint8_t { Ok, Lost, Failed };

class InputBackend {
public:
    InputBackend(const InputBackend&) = delete;
    InputBackend& operator=(const InputBackend&) = delete;
    // Game thread.
    virtual ~InputBackend();

    // Game thread, once, before anything else: starts the platform's input and takes up the devices attached now.
    // False when it cannot start; nothing reads as pressed then.
    virtual bool Start() = 0;
    // Game thread, once a frame before the reads: takes up devices that have come and lets go of those that went.
    virtual void Refresh() {}
    // Any thread: the character that the key types in the current keyboard layout without modifiers (a Unicode
    // code point, control characters included); 0 when it types none.
    virtual char32_t KeyCharacter(int scanCode) const = 0;

    // The devices attached now: the mouse first when there is one, then the controllers in the order they came.
    std::vector<DeviceDesc> Devices() const;
    // Changes whenever a device comes or goes.
    uint64_t DeviceGeneration() const;

    // Acquiring starts from the keys as they are now; changes are kept for the reads only while acquired.
    AcquireStatus AcquireKeyboard();
    void UnacquireKeyboard();
    // Game thread: the key states (KeyStateDown set while down) after the changes of this read (see "Presses
    // between reads"); false, with nothing read, while not acquired.
    bool ReadKeyboard(std::array<uint8_t, KeyCount>& keys);
    // Game thread: the next read gives the keys as they are now; the changes no read has handed out are dropped
    // (for a reader that wants only what is pressed from now on). Returns those key states (KeyStateDown set while
    // down), taken in the same step, so that no change falls between them and the next read.
    std::array<uint8_t, KeyCount> SkipKeyChanges();

    // Acquiring an acquired device changes nothing; acquiring anew starts with an empty buffer (but for what came
    // since the focus came back, see "The focus"), followed by what StateAtAcquire gives.
    AcquireStatus Acquire(uint32_t id);
    void Unacquire(uint32_t id);
    // Game thread: moves the buffered records, oldest first, into `records` (replacing its content), up to the
    // second record of any one button or hat (see "Presses between reads").
    ReadStatus Read(uint32_t id, std::vector<DeviceRecord>& records);

protected:
    InputBackend() = default;

    // For the back ends, from any thread.
    void SetKey(int scanCode, bool down);
    uint32_t AddDevice(DeviceKind kind, std::string name, uint32_t buttonCount, uint32_t hatCount);
    void RemoveDevice(uint32_t id);
    // Buffers the change while the device is acquired. A movement (mouse axes) adds to the newest record of its
    // axis, and a pointer record replaces the newest one of its axis (and goes last), when nothing but movements
    // and pointer records came after that one, so a fast mouse does not fill the buffer.
    void Post(uint32_t id, const DeviceRecord& record, bool movement = false);
    // For the back ends, from any thread, as the system reports it: the main window lost or gained the focus.
    void FocusChanged(bool focused);
    // Any thread, without the back end's lock: records that say where a device that has just been acquired anew
    // stands now (none by default). One is dropped when a change of its object has come since the acquiring.
    virtual std::vector<DeviceRecord> StateAtAcquire(uint32_t id) {
        (void)id;
        return {};
    }

private:
    struct Device {
        DeviceDesc desc;
        bool acquired = false;
        bool overflow = false;
        // Acquired by the engine, and let go of since only because the focus went: the focus's return keeps its
        // changes for the engine's next acquiring.
        bool resumes = false;
        // The objects (a bit each) that changes have come for since the device was last acquired.
        uint32_t postedSinceAcquired = 0;
        std::deque<DeviceRecord> records;
    };
    Device* FindLocked(uint32_t id);
    // The focus has come back to a device let go of only because it went, and the engine has not acquired it yet:
    // its changes are kept.
    bool KeepsChanges(const Device& device) const { return focused_ && device.resumes && !device.acquired; }
    void PostLocked(Device& device, const DeviceRecord& record, bool movement);

    struct KeyChange {
        uint8_t scanCode;
        bool down;
    };

    mutable std::mutex mutex_;
    std::array<bool, KeyCount> keys_{};
    // What the reads have handed out so far, and the changes they have not handed out yet (kept while acquired).
    std::array<bool, KeyCount> readKeys_{};
    std::deque<KeyChange> keyChanges_;
    bool keyboardAcquired_ = false;
    bool focused_ = true; // until the system says otherwise
    std::vector<Device> devices_;
    uint32_t nextId_ = 1;
    uint64_t generation_ = 0;
};

enum class Backend : uint8_t { Sdl, Null };

// The back end asked for by VARNO_INPUT ("sdl", the default, or "null"), read once.
Backend SelectedBackend();

// Game thread: the back end for this run. SDL needs the SDL window system (it starts its joystick and controller
// subsystems on that window's thread); without one, or when null is asked for, the null back end.
std::unique_ptr<InputBackend> CreateInputBackend(WindowSystem* window);

} // namespace platform::input
