#include "media/inputdevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>

#include "app/configinfo.h"
#include "app/services.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "media/inputmgr.h"
#include "platform/gfx/gfxdevice.h"
#include "platform/gfx/gfxtypes.h"
#include "platform/input/scancodes.h"
#include "render/renderdevice.h"
#include "render/services.h"

namespace media {

namespace pin = platform::input;

namespace {

// 32768 / 3: a mouse movement of 3 units at sensitivity 1 is a full deflection.
constexpr float MouseScale = 10922.667f;
constexpr int32_t DetectAxisThreshold = 30000;

int16_t Clamp16(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, -32768, 32767));
}

// A pointer record's value as a share of the window's width or height.
double PointerShare(int32_t part) {
    return static_cast<double>(std::clamp<int32_t>(part, 0, pin::PointerScale)) / pin::PointerScale;
}

// A share of the picture's width or height as a cursor coordinate on a picture of that extent, rounded.
int16_t CursorAt(double share, int extent) {
    const long on = std::lround(share * std::max(extent, 0));
    return static_cast<int16_t>(std::clamp<long>(on, 0, 32767));
}

// A cursor coordinate on a screen of extent `from` at the same place of a screen of extent `to`, rounded.
int16_t CursorOnNewScreen(int16_t cursor, int from, int to) {
    if (from <= 0 || to <= 0)
        return cursor;
    const int64_t on = (int64_t{cursor} * to + from / 2) / from;
    return static_cast<int16_t>(std::clamp<int64_t>(on, 0, std::min(to, 32767)));
}

bool MenuManagerExists() {
    core::CObjManager* objects = core::GetObjManager();
    return objects != nullptr && objects->Lookup("/sys/menumgr2") != nullptr;
}

} // namespace

std::string DeviceListName(const std::string& productName) {
    size_t first = productName.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    size_t last = productName.find_last_not_of(' ');
    std::string name = productName.substr(first, last - first + 1);
    for (char& c : name)
        if (std::string_view("/\\:*?\"<>|\n").find(c) != std::string_view::npos)
            c = '_';
    return name;
}

CInputDevice::CInputDevice(CInputMgr& owner, std::unique_ptr<pin::InputBackend> backend)
    : owner_(owner), backend_(std::move(backend)) {
    records_.reserve(pin::BufferRecords);
}

CInputDevice::~CInputDevice() = default;

void CInputDevice::SetUpDevices() {
    if (started_)
        return;
    started_ = backend_->Start();
    {
        std::lock_guard lock(owner_.QueueLock());
        backend_->AcquireKeyboard();
    }
    keys.fill(0);
    SyncDevices();
}

bool CInputDevice::SyncDevices() {
    backend_->Refresh();
    // A read that found the current device lost has reported it already; the list now only confirms it.
    const bool reportedByRead = readLost_;
    readLost_ = false;
    const uint64_t generation = backend_->DeviceGeneration();
    if (generation == generation_)
        return false;
    generation_ = generation;
    const std::vector<pin::DeviceDesc> attached = backend_->Devices();
    bool currentGone = false;
    {
        std::lock_guard lock(owner_.QueueLock());
        for (auto it = devices_.begin(); it != devices_.end();) {
            bool present = std::any_of(attached.begin(), attached.end(),
                                       [&](const pin::DeviceDesc& d) { return d.id == it->platformId; });
            if (present) {
                ++it;
                continue;
            }
            if (&*it == current_) {
                current_ = nullptr;
                currentGone = true;
            }
            it = devices_.erase(it);
        }
        for (const pin::DeviceDesc& d : attached) {
            bool listed = std::any_of(devices_.begin(), devices_.end(),
                                      [&](const InputDeviceInfo& info) { return info.platformId == d.id; });
            if (listed)
                continue;
            InputDeviceInfo info;
            info.buttonCount = d.buttonCount;
            info.povCount = d.hatCount;
            info.platformId = d.id;
            if (d.kind == pin::DeviceKind::Mouse) {
                info.kind = InputDeviceKind::Mouse;
                info.name = "Mouse";
                devices_.push_front(info);
            } else {
                info.kind = InputDeviceKind::Controller;
                info.name = DeviceListName(d.name);
                devices_.push_back(info);
            }
        }
    }
    if (currentGone)
        currentLost_ = true;
    if (current_ == nullptr && !devices_.empty()) {
        // The mouse when there is one, as at start-up; the cursor stays where it was.
        int16_t x = cursorX, y = cursorY;
        if (currentGone)
            ResetState();
        MakeCurrent(&devices_.front());
        cursorX = x;
        cursorY = y;
        currentLost_ = false;
    } else if (currentGone) {
        ResetState();
    }
    return currentGone && !reportedByRead;
}

void CInputDevice::MakeCurrent(InputDeviceInfo* device) {
    std::lock_guard lock(owner_.QueueLock());
    if (current_ != nullptr)
        backend_->Unacquire(current_->platformId);
    current_ = device;
    if (current_ != nullptr)
        backend_->Acquire(current_->platformId);
}

bool CInputDevice::ChangeDevice(const std::string& name) {
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const InputDeviceInfo& d) { return d.name == name; });
    if (it == devices_.end())
        return true;
    int16_t x = cursorX, y = cursorY;
    ResetState();
    MakeCurrent(&*it);
    cursorX = x;
    cursorY = y;
    return true;
}

void CInputDevice::AcquireLocked() {
    backend_->AcquireKeyboard();
    if (current_ != nullptr)
        backend_->Acquire(current_->platformId);
}

void CInputDevice::UnacquireLocked() {
    backend_->UnacquireKeyboard();
    if (current_ != nullptr)
        backend_->Unacquire(current_->platformId);
}

void CInputDevice::ResetState() {
    axes.fill(0);
    cursorX = 0;
    cursorY = 0;
    buttons.fill(0);
    prevButtons.fill(0);
}

void CInputDevice::Poll() {
    prevButtons = buttons;
    // Reading the current device fails as lost in the frame it goes, and in every frame after while nothing
    // has taken its place (no mouse, no other controller).
    bool lost = SyncDevices();
    PollKeyboard();
    if (current_ == nullptr)
        lost = lost || currentLost_;
    else if (current_->kind == InputDeviceKind::Mouse)
        lost = PollMouse() || lost;
    else
        lost = PollController() || lost;
    if (lost)
        FireRemoved();
}

void CInputDevice::PollKeyboard() {
    keys.fill(0);
    if (!backend_->ReadKeyboard(keys)) {
        // The keys stay released for this frame whatever the re-acquiring reports.
        keys.fill(0);
        std::lock_guard lock(owner_.QueueLock());
        backend_->AcquireKeyboard();
    }
}

void CInputDevice::FireRemoved() {
    if (MenuManagerExists())
        owner_.FireEvent("oninputdeviceremoved");
}

bool CInputDevice::Recover() {
    pin::AcquireStatus status;
    {
        std::lock_guard lock(owner_.QueueLock());
        status = current_ != nullptr ? backend_->Acquire(current_->platformId) : pin::AcquireStatus::Lost;
    }
    if (status == pin::AcquireStatus::Failed)
        ResetState();
    // A lost device has also left the platform's list: the next frame's look at the list drops it and makes the
    // mouse current, without reporting it again.
    readLost_ = status == pin::AcquireStatus::Lost;
    return readLost_;
}

bool CInputDevice::PollMouse() {
    // Anything but a plain read (an overflow too) leaves this frame's mouse values as they were.
    if (backend_->Read(current_->platformId, records_) != pin::ReadStatus::Ok)
        return Recover();
    int width = 800, height = 600;
    const platform::gfx::GfxDevice* gfx = nullptr;
    if (render::CRenderDevice* device = render::GetRenderDevice()) {
        width = device->GetWidth();
        height = device->GetHeight();
        gfx = device->Gfx();
    }
    // Where the picture stands on the window: on a screen of another shape (full screen at a size of another shape)
    // it keeps its own between bars, and the pointer's place over the window is first taken onto it. Asked of the
    // device only in a frame that has the pointer's place to map.
    std::optional<platform::gfx::PicturePlace> place;
    const auto onPicture = [&](platform::gfx::Share onScreen) {
        if (!place)
            place = gfx != nullptr ? gfx->PictureOnScreen() : platform::gfx::PicturePlace{};
        return platform::gfx::ShareOfPicture(*place, onScreen);
    };
    // A new screen mode: the cursor goes at once where the system's pointer stands over the new picture, which may lie
    // between other bars than the old one (a full screen that stays one reports no change of the window, so nothing
    // else would tell). Without a system pointer to follow (the game holds the mouse) it keeps its place on the
    // picture. Left in the old mode's pixels it would stand (and hover) elsewhere until the mouse moved.
    if (cursorWidth_ > 0 && width != cursorWidth_)
        cursorX = pointerShareX_ ? CursorAt(onPicture({*pointerShareX_, 0}).x, width)
                                 : CursorOnNewScreen(cursorX, cursorWidth_, width);
    if (cursorHeight_ > 0 && height != cursorHeight_)
        cursorY = pointerShareY_ ? CursorAt(onPicture({0, *pointerShareY_}).y, height)
                                 : CursorOnNewScreen(cursorY, cursorHeight_, height);
    cursorWidth_ = width;
    cursorHeight_ = height;
    int64_t x = 0, y = 0, z = 0;
    int xRecords = 0, yRecords = 0;
    bool pointed = false;
    for (const pin::DeviceRecord& r : records_) {
        switch (r.object) {
        case pin::DeviceObject::AxisX:
            cursorX = static_cast<int16_t>(std::clamp<int64_t>(int64_t{cursorX} + r.value, 0, std::max(width, 0)));
            x += r.value;
            ++xRecords;
            break;
        case pin::DeviceObject::AxisY:
            cursorY = static_cast<int16_t>(std::clamp<int64_t>(int64_t{cursorY} + r.value, 0, std::max(height, 0)));
            y += r.value;
            ++yRecords;
            break;
        case pin::DeviceObject::AxisZ:
            z += r.value;
            break;
        // The system's own pointer over a window: the cursor sits where it is, on the back buffer's scale.
        case pin::DeviceObject::PointerX:
            pointerShareX_ = PointerShare(r.value);
            cursorX = CursorAt(onPicture({*pointerShareX_, 0}).x, width);
            pointed = true;
            break;
        case pin::DeviceObject::PointerY:
            pointerShareY_ = PointerShare(r.value);
            cursorY = CursorAt(onPicture({0, *pointerShareY_}).y, height);
            pointed = true;
            break;
        case pin::DeviceObject::Button:
            if (r.index < MouseButtonCount) {
                buttons[r.index] = r.value == pin::ButtonDown ? ButtonPressed : 0;
                buttonChangeMs_[r.index] = r.timeMs;
            }
            break;
        default:
            break;
        }
    }
    // Moved by its movements alone, the cursor no longer follows a system pointer.
    if (!pointed && xRecords + yRecords > 0) {
        pointerShareX_.reset();
        pointerShareY_.reset();
    }
    const int16_t rawX = Clamp16(x), rawY = Clamp16(y), rawZ = Clamp16(z);
    app::CConfigInfo* config = app::GetConfigInfo();
    const float sensitivity = config ? config->GetFloat(app::CFG_IPT_MOUSESENS) : 0.55f;
    const float factor = sensitivity * MouseScale;
    const auto scaledX = static_cast<int32_t>(std::clamp(rawX * factor, -1.0e9f, 1.0e9f));
    const auto scaledY = static_cast<int32_t>(std::clamp(rawY * factor, -1.0e9f, 1.0e9f));
    const auto scaledZ = static_cast<int32_t>(std::clamp(rawZ * factor, -1.0e9f, 1.0e9f));
    axes[0] = Clamp16(scaledX);
    axes[1] = Clamp16(scaledY);
    axes[2] = Clamp16(scaledZ);
    AppendMouseStatistics(xRecords, yRecords, rawX, rawY, scaledX, scaledY);
    return false;
}

void CInputDevice::AppendMouseStatistics(int xRecords, int yRecords, int32_t rawX, int32_t rawY, int32_t scaledX,
                                         int32_t scaledY) {
    largestRawX_ = std::max(largestRawX_, rawX);
    largestRawY_ = std::max(largestRawY_, rawY);
    largestScaledX_ = std::max(largestScaledX_, scaledX);
    largestScaledY_ = std::max(largestScaledY_, scaledY);
    render::CRenderDevice* device = render::GetRenderDevice();
    // Added only while the overlay shows it: nothing else empties the text between frames that are not drawn.
    if (device == nullptr || !device->Overlays().StatisticsShown())
        return;
    app::CConfigInfo* config = app::GetConfigInfo();
    const float sensitivity = config ? config->GetFloat(app::CFG_IPT_MOUSESENS) : 0.55f;
    char text[320];
    std::snprintf(text, sizeof text,
                  "Sens: %g, Buffer X: %d , Buffer Y: %d\n"
                  "Mouse x: %d [%d], y:%d [%d]\n"
                  "Mouse x: %d [%d], y:%d [%d]\n"
                  "Mouse x: %d, y:%d\n",
                  static_cast<double>(sensitivity), std::max(xRecords, 1), std::max(yRecords, 1), rawX, largestRawX_,
                  rawY, largestRawY_, scaledX, largestScaledX_, scaledY, largestScaledY_, axes[0], axes[1]);
    device->Overlays().AppendStatsText(text);
}

bool CInputDevice::PollController() {
    const pin::ReadStatus status = backend_->Read(current_->platformId, records_);
    if (status == pin::ReadStatus::NotAcquired || status == pin::ReadStatus::Lost)
        return Recover();
    const uint32_t buttonLimit = std::min<uint32_t>(current_->buttonCount, DeviceButtonCount);
    const uint32_t hatLimit = std::min<uint32_t>(current_->povCount, HatCount);
    for (const pin::DeviceRecord& r : records_) {
        switch (r.object) {
        case pin::DeviceObject::Button:
            if (r.index < buttonLimit)
                buttons[r.index] = r.value == pin::ButtonDown ? ButtonPressed : 0;
            break;
        case pin::DeviceObject::Hat:
            if (r.index < hatLimit)
                SetHat(r.index, r.value);
            break;
        default:
            axes[static_cast<size_t>(r.object) - static_cast<size_t>(pin::DeviceObject::AxisX)] = Clamp16(r.value);
            break;
        }
    }
    return false;
}

void CInputDevice::SetHat(int k, int32_t hundredths) {
    if (k < 0 || k >= HatCount)
        return;
    const int first = DeviceButtonCount + 8 * k;
    for (int i = 0; i < 8; ++i)
        buttons[static_cast<size_t>(first + i)] = 0;
    if (hundredths >= 0 && hundredths <= 31500 && hundredths % 4500 == 0)
        buttons[static_cast<size_t>(first + hundredths / 4500)] = HatActive;
}

int CInputDevice::DetectInput() {
    if (!selectionActive)
        return -2;
    if (keys[pin::KeyEscape] != 0) {
        keys.fill(0);
        owner_.ClearKeyQueue();
        return -1;
    }
    if (keys[pin::KeyF11] == 0 && keys[pin::KeyF12] == 0) {
        for (int key = 0; key < KeyCodeCount; ++key) {
            if (keys[static_cast<size_t>(key)] == 0)
                continue;
            keys.fill(0);
            owner_.ClearKeyQueue();
            return key;
        }
    }
    for (int axis = 0; axis < AxisCount; ++axis)
        if (std::abs(static_cast<int>(axes[static_cast<size_t>(axis)])) > DetectAxisThreshold)
            return AxisCodeFirst + axis;
    for (int word = 0; word < ButtonWordCount; ++word)
        if (buttons[static_cast<size_t>(word)] != 0)
            return ButtonCodeFirst + word;
    return -2;
}

std::string CInputDevice::GetDeviceList() const {
    std::string list;
    for (const InputDeviceInfo& d : devices_) {
        list += d.name;
        list += '\n';
    }
    return list;
}

int16_t CInputDevice::GetAxis(int code) const {
    if (code < AxisCodeFirst || code >= AxisCodeFirst + AxisCount)
        return 0;
    return axes[static_cast<size_t>(code - AxisCodeFirst)];
}

int16_t CInputDevice::GetCursorAxis(int code) const {
    if (code == AxisCodeFirst)
        return cursorX;
    if (code == AxisCodeFirst + 1)
        return cursorY;
    return 0;
}

} // namespace media
