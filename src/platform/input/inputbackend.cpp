/*
 * Collects key and device changes from the platform's threads and hands them to the game in the
 * order they came, all under one mutex. A back end reports through SetKey, Post, AddDevice,
 * RemoveDevice and FocusChanged; the game acquires a device or the keyboard and then reads it.
 * Each device has its own record buffer, while the keyboard has the live states, the states handed
 * out so far and a queue of changes between the two. The focus flag and each device's resumes flag
 * decide whether changes are kept before the engine acquires again.
 */
#include "platform/input/inputbackend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/input/nullinputbackend.h"
#include "platform/input/sdlinputbackend.h"
#include "platform/os/clock.h"
#include "platform/os/windowsystem.h"

namespace platform::input {

namespace {

// One bit per kind of object, not per index: all buttons share a bit, and so do all hats. The
// twelve kinds fit the 32-bit mask.
uint32_t ObjectBit(DeviceObject object) {
    return uint32_t{1} << static_cast<unsigned>(object);
}

} // namespace

InputBackend::~InputBackend() = default;

// The caller must hold mutex_. The pointer goes into devices_, so it must not be used after the
// lock is released: adding or removing a device can move the entries.
InputBackend::Device* InputBackend::FindLocked(uint32_t id) {
    for (Device& device : devices_)
        if (device.desc.id == id)
            return &device;
    return nullptr;
}

std::vector<DeviceDesc> InputBackend::Devices() const {
    std::lock_guard lock(mutex_);
    std::vector<DeviceDesc> out;
    for (const Device& device : devices_)
        if (device.desc.kind == DeviceKind::Mouse)
            out.push_back(device.desc);
    for (const Device& device : devices_)
        if (device.desc.kind != DeviceKind::Mouse)
            out.push_back(device.desc);
    return out;
}

uint64_t InputBackend::DeviceGeneration() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

// Acquiring again while acquired leaves the queue alone, so changes still waiting for a read are
// not lost.
AcquireStatus InputBackend::AcquireKeyboard() {
    std::lock_guard lock(mutex_);
    if (!keyboardAcquired_) {
        readKeys_ = keys_;
        keyChanges_.clear();
    }
    keyboardAcquired_ = true;
    return AcquireStatus::Ok;
}

void InputBackend::UnacquireKeyboard() {
    std::lock_guard lock(mutex_);
    keyboardAcquired_ = false;
    keyChanges_.clear();
}

// Applies queued changes to readKeys_ until a key would change a second time. With A down, A up, B
// down queued, the first read shows A down; the second shows A up and B down. B waits too, so the
// order between keys holds.
bool InputBackend::ReadKeyboard(std::array<uint8_t, KeyCount>& keys) {
    std::lock_guard lock(mutex_);
    if (!keyboardAcquired_)
        return false;
    std::array<bool, KeyCount> changed{};
    while (!keyChanges_.empty()) {
        const KeyChange change = keyChanges_.front();
        if (changed[change.scanCode])
            break;
        changed[change.scanCode] = true;
        readKeys_[change.scanCode] = change.down;
        keyChanges_.pop_front();
    }
    for (size_t i = 0; i < KeyCount; ++i)
        keys[i] = readKeys_[i] ? KeyStateDown : 0;
    return true;
}

// Works whether or not the keyboard is acquired.
std::array<uint8_t, KeyCount> InputBackend::SkipKeyChanges() {
    std::lock_guard lock(mutex_);
    readKeys_ = keys_;
    keyChanges_.clear();
    std::array<uint8_t, KeyCount> now{};
    for (size_t i = 0; i < KeyCount; ++i)
        now[i] = readKeys_[i] ? KeyStateDown : 0;
    return now;
}

// Takes the lock twice, because StateAtAcquire must be called without it. Lost is returned only
// when the id is unknown at the start; a device that goes in between still gives Ok, and the next
// read reports it as lost.
AcquireStatus InputBackend::Acquire(uint32_t id) {
    {
        std::lock_guard lock(mutex_);
        Device* device = FindLocked(id);
        if (device == nullptr)
            return AcquireStatus::Lost;
        if (device->acquired)
            return AcquireStatus::Ok;
        // Must be asked before acquired is set, since KeepsChanges is false for an acquired device
        // and the changes kept since the focus came back would be cleared.
        if (!KeepsChanges(*device)) {
            device->overflow = false;
            device->records.clear();
        }
        device->acquired = true;
        device->resumes = true;
        // Starts the count of new changes at this moment, so records kept from before do not hold
        // back the state records added below.
        device->postedSinceAcquired = 0;
    }
    // Asked once the device is taken up: a change that has come since is at least as new, and goes first.
    std::vector<DeviceRecord> state = StateAtAcquire(id);
    if (state.empty())
        return AcquireStatus::Ok;
    const uint64_t now = platform::NowMs();
    std::lock_guard lock(mutex_);
    Device* device = FindLocked(id);
    // The device may have been removed or let go of while the lock was open.
    if (device == nullptr || !device->acquired)
        return AcquireStatus::Ok;
    for (DeviceRecord& record : state) {
        if ((device->postedSinceAcquired & ObjectBit(record.object)) != 0)
            continue;
        record.timeMs = now;
        PostLocked(*device, record, false);
    }
    return AcquireStatus::Ok;
}

void InputBackend::Unacquire(uint32_t id) {
    std::lock_guard lock(mutex_);
    if (Device* device = FindLocked(id)) {
        device->acquired = false;
        // Let go of while the window has the focus: the engine's own choice, which the focus's return does not undo.
        if (focused_)
            device->resumes = false;
        device->overflow = false;
        device->records.clear();
    }
}

// Gaining the focus needs only the flag, as KeepsChanges reads it. Losing it drops what was kept
// for devices the engine had not yet acquired again; acquired ones keep their records until
// Unacquire.
void InputBackend::FocusChanged(bool focused) {
    std::lock_guard lock(mutex_);
    focused_ = focused;
    if (focused)
        return;
    for (Device& device : devices_)
        if (!device.acquired) {
            device.overflow = false;
            device.records.clear();
        }
}

ReadStatus InputBackend::Read(uint32_t id, std::vector<DeviceRecord>& records) {
    records.clear();
    std::lock_guard lock(mutex_);
    Device* device = FindLocked(id);
    if (device == nullptr)
        return ReadStatus::Lost;
    if (!device->acquired)
        return ReadStatus::NotAcquired;
    // Buttons and hats by index (a controller has up to 128 buttons and 4 hats).
    std::array<bool, 128> buttonChanged{};
    std::array<bool, 4> hatChanged{};
    auto& buffered = device->records;
    while (!buffered.empty()) {
        const DeviceRecord& record = buffered.front();
        bool* changed = nullptr;
        // Axes, pointers and indices beyond the arrays leave the pointer null, so they never end a
        // read early.
        if (record.object == DeviceObject::Button && record.index < buttonChanged.size())
            changed = &buttonChanged[record.index];
        else if (record.object == DeviceObject::Hat && record.index < hatChanged.size())
            changed = &hatChanged[record.index];
        if (changed != nullptr) {
            if (*changed)
                break;
            *changed = true;
        }
        records.push_back(record);
        buffered.pop_front();
    }
    // Overflow is reported once, by the first read after the loss.
    bool overflow = device->overflow;
    device->overflow = false;
    return overflow ? ReadStatus::Overflow : ReadStatus::Ok;
}

void InputBackend::SetKey(int scanCode, bool down) {
    if (scanCode < 1 || scanCode >= static_cast<int>(KeyCount))
        return;
    std::lock_guard lock(mutex_);
    const auto key = static_cast<size_t>(scanCode);
    // A key held down repeats its down events: only a change counts.
    if (keys_[key] == down)
        return;
    // Kept up to date even while not acquired, so that the next acquiring starts from the true key
    // states.
    keys_[key] = down;
    if (!keyboardAcquired_)
        return;
    if (keyChanges_.size() >= MaxKeyChanges) {
        // Far more changes than a player makes between frames: the oldest are handed out at once.
        readKeys_[keyChanges_.front().scanCode] = keyChanges_.front().down;
        keyChanges_.pop_front();
    }
    keyChanges_.push_back({static_cast<uint8_t>(scanCode), down});
}

// A new device starts out not acquired and with resumes false, so nothing is buffered for it until
// the engine first acquires it.
uint32_t InputBackend::AddDevice(DeviceKind kind, std::string name, uint32_t buttonCount, uint32_t hatCount) {
    std::lock_guard lock(mutex_);
    Device device;
    device.desc.id = nextId_++;
    device.desc.kind = kind;
    device.desc.name = std::move(name);
    device.desc.buttonCount = buttonCount;
    device.desc.hatCount = hatCount;
    devices_.push_back(std::move(device));
    ++generation_;
    return devices_.back().desc.id;
}

void InputBackend::RemoveDevice(uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(devices_.begin(), devices_.end(), [id](const Device& d) { return d.desc.id == id; });
    if (it == devices_.end())
        return;
    devices_.erase(it);
    ++generation_;
}

// The time is taken before waiting for the lock, so a busy reader does not make the change look
// later than it was.
void InputBackend::Post(uint32_t id, const DeviceRecord& given, bool movement) {
    DeviceRecord record = given;
    record.timeMs = platform::NowMs();
    std::lock_guard lock(mutex_);
    Device* device = FindLocked(id);
    if (device != nullptr && (device->acquired || KeepsChanges(*device)))
        PostLocked(*device, record, movement);
}

// The caller must hold mutex_. Scans back from the newest record over movements and pointer
// records only: X +3, Y +2, then X +4 becomes X +7, Y +2. A button in between stops the scan, so
// the press keeps its place among the movements.
void InputBackend::PostLocked(Device& device, const DeviceRecord& record, bool movement) {
    device.postedSinceAcquired |= ObjectBit(record.object);
    auto& records = device.records;
    const auto isPointer = [](DeviceObject object) {
        return object == DeviceObject::PointerX || object == DeviceObject::PointerY;
    };
    if (movement || isPointer(record.object)) {
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            bool isMovement = it->object == DeviceObject::AxisX || it->object == DeviceObject::AxisY ||
                              it->object == DeviceObject::AxisZ || isPointer(it->object);
            if (!isMovement)
                break;
            if (it->object == record.object) {
                if (!isPointer(record.object)) {
                    it->value += record.value;
                    return;
                }
                // The new place goes after the movements that came since the old one, as every pointer record comes
                // after the movement that took the pointer there: a read applies it last.
                records.erase(std::next(it).base());
                // The erase has invalidated the iterators, so the scan must end here.
                break;
            }
        }
    }
    // Merged movements have returned already and a replaced pointer record has freed its slot, so
    // only a record that really lengthens the buffer pushes out the oldest.
    if (records.size() >= BufferRecords) {
        records.pop_front();
        device.overflow = true;
    }
    records.push_back(record);
}

// Only the exact value "null" selects the null back end; unset or anything else means SDL.
Backend SelectedBackend() {
    static const Backend chosen = [] {
        const char* value = std::getenv("VARNO_INPUT");
        return value && std::strcmp(value, "null") == 0 ? Backend::Null : Backend::Sdl;
    }();
    return chosen;
}

// Never returns null: without a window or its native handle, even the SDL choice falls back to the
// null back end. The caller still has to call Start.
std::unique_ptr<InputBackend> CreateInputBackend(WindowSystem* window) {
    if (SelectedBackend() == Backend::Sdl && window != nullptr && window->NativeWindowHandle() != nullptr)
        return std::make_unique<SdlInputBackend>(window);
    return std::make_unique<NullInputBackend>();
}

} // namespace platform::input
