#include "media/inputmgr.h"

#include <algorithm>
#include <cmath>

#include "app/configinfo.h"
#include "platform/input/inputbackend.h"
#include "platform/input/scancodes.h"
#include "platform/os/windowsystem.h"

namespace media {

namespace pin = platform::input;

namespace {

constexpr int16_t StickMin = -32768;
constexpr int16_t StickMax = 32767;
constexpr uint8_t AnalogOn = 255;

// The action bits set by a pair of bindings (the setting and the one after it), in the order of their bits.
struct ActionBinding {
    uint32_t bit;
    int setting;
    int axisSign; // NEXTWPN and PREVWPN: also while a binding's axis is above (1) or below (-1) 0
};
constexpr ActionBinding ActionBindings[] = {
    {IPT_VIEWCHANGENEXT, app::CFG_IPT_VIEWCHANGENEXT1, 0},
    {IPT_VIEWCHANGEPREV, app::CFG_IPT_VIEWCHANGEPREV1, 0},
    {IPT_VIEWLEFT, app::CFG_IPT_VIEWLEFT1, 0},
    {IPT_VIEWRIGHT, app::CFG_IPT_VIEWRIGHT1, 0},
    {IPT_PAUSE, app::CFG_IPT_PAUSE1, 0},
    {IPT_BRAKE, app::CFG_IPT_BRAKE1, 0},
    {IPT_SWITCHFLIGHTMODE, app::CFG_IPT_SWITCHFLIGHTMODE1, 0},
    {IPT_NEXTWPN, app::CFG_IPT_NEXTWPN1, 1},
    {IPT_PREVWPN, app::CFG_IPT_PREVWPN1, -1},
    {IPT_WPNONE, app::CFG_IPT_WPNONE1, 0},
    {IPT_WPNTWO, app::CFG_IPT_WPNTWO1, 0},
    {IPT_WPNTHREE, app::CFG_IPT_WPNTHREE1, 0},
    {IPT_WPNFOUR, app::CFG_IPT_WPNFOUR1, 0},
    {IPT_WPNFIVE, app::CFG_IPT_WPNFIVE1, 0},
    {IPT_SHOWSTATS, app::CFG_IPT_SHOWSTATS1, 0},
};

constexpr int ChatBindings[] = {
    app::CFG_IPT_CHATMSGZERO1,  app::CFG_IPT_CHATMSGONE1,  app::CFG_IPT_CHATMSGTWO1, app::CFG_IPT_CHATMSGTHREE1,
    app::CFG_IPT_CHATMSGFOUR1,  app::CFG_IPT_CHATMSGFIVE1, app::CFG_IPT_CHATMSGSIX1, app::CFG_IPT_CHATMSGSEVEN1,
    app::CFG_IPT_CHATMSGEIGHT1, app::CFG_IPT_CHATMSGNINE1,
};

// By analog button; -1: never set.
constexpr int AnalogBindings[AnalogButtonCount] = {
    app::CFG_IPT_SCNDFIRE1, app::CFG_IPT_LOCKENEMY1, app::CFG_IPT_ZOOM1,   -1,
    app::CFG_IPT_ACTION1,   app::CFG_IPT_SHOWMAP1,   app::CFG_IPT_THRUST1, app::CFG_IPT_PRIMFIRE1,
};

// A stick axis: its analog pair, and the two key pairs that override it (the first that is pressed wins).
struct StickBinding {
    int analog;
    bool negate;
    int firstKeys;
    int16_t firstValue;
    int secondKeys;
    int16_t secondValue;
};
constexpr StickBinding StickBindings[4] = {
    {app::CFG_IPT_NOSELEFT1, false, app::CFG_IPT_NOSELEFT1, StickMin, app::CFG_IPT_NOSERIGHT1, StickMax},
    {app::CFG_IPT_NOSEDOWN1, false, app::CFG_IPT_NOSEDOWN1, StickMax, app::CFG_IPT_NOSEUP1, StickMin},
    {app::CFG_IPT_STRAFELEFT1, false, app::CFG_IPT_STRAFELEFT1, StickMin, app::CFG_IPT_STRAFERIGHT1, StickMax},
    {app::CFG_IPT_RAISE1, true, app::CFG_IPT_SINK1, StickMin, app::CFG_IPT_RAISE1, StickMax},
};

int Binding(int setting) {
    app::CConfigInfo* config = app::GetConfigInfo();
    return config ? config->GetInt(setting) : InputCodeNone;
}

float FloatSetting(int setting, float fallback) {
    app::CConfigInfo* config = app::GetConfigInfo();
    return config ? config->GetFloat(setting) : fallback;
}

} // namespace

CInputMgr::CInputMgr() {
    HoldForEngine();
    buttonThresholds.fill(AnalogButtonThreshold);
    if (app::CConfigInfo* config = app::GetConfigInfo(); config && config->GetString(app::CFG_IPT_DEVICE) == "mouse")
        deviceMask = 3;
    inputMgrSlot.Attach(this);
    app::inputManagerSlot.Attach(this);
}

CInputMgr::~CInputMgr() {
    // The window thread can no longer reach the manager once it is detached; only then do the devices go.
    app::inputManagerSlot.Detach(this);
    inputMgrSlot.Detach(this);
    device_.reset();
}

bool CInputMgr::InitInput(platform::WindowSystem* window) {
    if (device_ != nullptr)
        return true;
    window_ = window;
    // The null back end chosen for the run (VARNO_INPUT=null): no one can press anything. A back end handed in
    // through InitWith is driven by its caller and counts as pressable.
    withoutDevices_ = pin::SelectedBackend() == pin::Backend::Null;
    return InitWith(pin::CreateInputBackend(window));
}

bool CInputMgr::InitWith(std::unique_ptr<pin::InputBackend> backend) {
    if (device_ != nullptr || backend == nullptr)
        return true;
    auto device = std::make_unique<CInputDevice>(*this, std::move(backend));
    {
        // The window thread may acquire from now on.
        std::lock_guard lock(queueLock_);
        device_ = std::move(device);
    }
    device_->SetUpDevices();
    return true;
}

void CInputMgr::SetMouseCapture(bool wanted) {
    if (window_ == nullptr)
        return;
    const InputDeviceInfo* current = device_ != nullptr ? device_->Current() : nullptr;
    window_->SetMouseCapture(wanted && current != nullptr && current->kind == InputDeviceKind::Mouse);
}

int CInputMgr::GetAxis(int inputCode) const {
    return device_ ? device_->GetAxis(inputCode) : 0;
}

bool CInputMgr::IsPressed(int inputCode) const {
    if (device_ == nullptr || inputCode <= InputCodeNone)
        return false;
    if (inputCode < KeyCodeCount)
        return device_->keys[static_cast<size_t>(inputCode)] != 0;
    if (inputCode < ButtonCodeFirst || inputCode >= ButtonCodeFirst + ButtonWordCount)
        return false;
    return device_->buttons[static_cast<size_t>(inputCode - ButtonCodeFirst)] != 0;
}

bool CInputMgr::EitherPressed(int firstSetting) const {
    return IsPressed(Binding(firstSetting)) || IsPressed(Binding(firstSetting + 1));
}

int16_t CInputMgr::StrongerAxis(int firstSetting, bool negate) const {
    auto value = [&](int setting) {
        auto v = static_cast<int16_t>(GetAxis(Binding(setting)));
        // Negated in 16 bits: -32768 stays -32768.
        return negate ? static_cast<int16_t>(-static_cast<uint16_t>(v)) : v;
    };
    const int16_t first = value(firstSetting);
    const int16_t second = value(firstSetting + 1);
    return std::abs(int{first}) > std::abs(int{second}) ? first : second;
}

int CInputMgr::Update(float) {
    if (inputSuspended)
        return 0;
    deadZone = static_cast<int16_t>(
        std::clamp(static_cast<double>(FloatSetting(app::CFG_IPT_DEATHZONE, 15.0f)) * 327.67, -32768.0, 32767.0));
    prevAnalogButtons = analogButtons;
    analogButtons.fill(0);
    prevActionMask = actionMask;
    prevChatMask = chatMask;
    actionMask = 0;
    chatMask = 0;
    stickAxes.fill(0);
    if (device_ == nullptr)
        return 0;
    // Typing runs ahead of the frames: the changes a read hands out are bounded, and those of a fast typist must
    // not wait in line to reach the game once the typing ends. Each read while ignored takes the keys as they are.
    if (keysIgnored_)
        device_->SkipPendingKeys();
    device_->Poll();
    HoldBackTypedKeys();

    for (size_t axis = 0; axis < stickAxes.size(); ++axis) {
        const StickBinding& b = StickBindings[axis];
        stickAxes[axis] = StrongerAxis(b.analog, b.negate);
        if (EitherPressed(b.firstKeys))
            stickAxes[axis] = b.firstValue;
        else if (EitherPressed(b.secondKeys))
            stickAxes[axis] = b.secondValue;
    }

    const auto& keys = device_->keys;
    auto down = [&](int scanCode) { return keys[static_cast<size_t>(scanCode)] != 0; };
    if (down(pin::KeyUp))
        actionMask |= IPT_KEYUP;
    if (down(pin::KeyDown))
        actionMask |= IPT_KEYDOWN;
    if (down(pin::KeyLeft))
        actionMask |= IPT_KEYLEFT;
    if (down(pin::KeyRight))
        actionMask |= IPT_KEYRIGHT;
    if (down(pin::KeyReturn) || down(pin::KeyKeypadEnter))
        actionMask |= IPT_KEYENTER;
    if (down(pin::KeyEscape))
        actionMask |= IPT_KEYESCAPE | IPT_PAUSE;
    if (down(pin::KeyTab))
        actionMask |= IPT_KEYTAB;
    if (down(pin::KeySpace))
        actionMask |= IPT_KEYSPACE;

    for (const ActionBinding& b : ActionBindings) {
        bool set = EitherPressed(b.setting);
        if (!set && b.axisSign != 0) {
            for (int setting : {b.setting, b.setting + 1}) {
                const int value = GetAxis(Binding(setting));
                set = set || (b.axisSign > 0 ? value > 0 : value < 0);
            }
        }
        if (set)
            actionMask |= b.bit;
    }
    for (size_t i = 0; i < std::size(ChatBindings); ++i)
        if (EitherPressed(ChatBindings[i]))
            chatMask |= IPT_CHATMSG0 << i;
    for (size_t i = 0; i < AnalogButtonCount; ++i)
        if (AnalogBindings[i] >= 0 && EitherPressed(AnalogBindings[i]))
            analogButtons[i] = AnalogOn;
    return 0;
}

void CInputMgr::IgnoreKeys(bool on) {
    if (keysIgnored_ && !on && device_ != nullptr) {
        // Everything typed until now was the console's, up to the key that closed it.
        device_->SkipPendingKeys();
        holdBackHeldKeys_ = true;
    }
    keysIgnored_ = on;
}

void CInputMgr::KeysForBox(bool taken) {
    if (device_ == nullptr || (window_ != nullptr && window_->IsWindowThread()) || taken == boxHasKeys_)
        return;
    boxHasKeys_ = taken;
    if (taken) {
        // The box is answered with keys even over the open console, whose keys they are again afterwards.
        keysIgnoredBeforeBox_ = keysIgnored_;
        keysIgnored_ = false;
        // What was pressed before the box showed was meant for what was there before it. The step taken now
        // starts the box's from the keys as they are: a key the last step saw down, let go and pressed again
        // since, is a press for the box.
        ClearKeyQueue();
        HoldBackKeysDownNow();
        Update(0.0f);
        return;
    }
    // The window thread queues a key press some time after the back end has seen it: the presses the box read
    // may still be on their way into the queue.
    if (window_ != nullptr)
        window_->WaitForReportedInput(ReportedInputWaitMs);
    ClearKeyQueue();
    keysIgnored_ = keysIgnoredBeforeBox_;
    dropQueuedKeys_ = HoldBackKeysDownNow();
    heldSinceBox_ = keysHeldBack_;
    // Whoever reads next compares with a step that saw none of the box's keys.
    Update(0.0f);
}

bool CInputMgr::HoldBackKeysDownNow() {
    const auto now = device_->SkipPendingKeys();
    bool any = false;
    for (size_t k = 0; k < now.size(); ++k) {
        keysHeldBack_[k] = now[k] != 0;
        any = any || keysHeldBack_[k];
    }
    holdBackHeldKeys_ = false;
    return any;
}

void CInputMgr::HoldBackTypedKeys() {
    auto& keys = device_->keys;
    bool heldSinceBox = false;
    for (size_t k = 0; k < keys.size(); ++k) {
        const bool down = keys[k] != 0;
        if (keysIgnored_ || holdBackHeldKeys_)
            keysHeldBack_[k] = down;
        else if (!down)
            keysHeldBack_[k] = false;
        heldSinceBox_[k] = heldSinceBox_[k] && down;
        heldSinceBox = heldSinceBox || heldSinceBox_[k];
        if (keysIgnored_ || keysHeldBack_[k])
            keys[k] = 0;
    }
    holdBackHeldKeys_ = false;
    dropQueuedKeys_ = heldSinceBox;
}

float CInputMgr::GetStickAxis(int axis) const {
    if (axis < 0 || axis >= static_cast<int>(stickAxes.size()))
        return 0.0f;
    const float a = stickAxes[static_cast<size_t>(axis)];
    const CInputDevice* device = device_.get();
    const bool controller =
        device != nullptr && device->Current() != nullptr && device->Current()->kind == InputDeviceKind::Controller;
    const float dz = controller ? deadZone : 0.0f;
    if (std::abs(a) <= dz)
        return 0.0f;
    const float d = a < 0 ? (a + dz) / (32768.0f - dz) : (a - dz) / (32767.0f - dz);
    if (d == 0.0f)
        return 0.0f;
    const float magnitude = std::pow(std::abs(d), FloatSetting(app::CFG_IPT_MOUSECURVE, 1.0f));
    return d < 0 ? -magnitude : magnitude;
}

bool CInputMgr::AnalogButtonPressed(int button) const {
    if (button < 0 || button >= AnalogButtonCount)
        return false;
    const auto i = static_cast<size_t>(button);
    // A previous value equal to the threshold gives no press.
    return analogButtons[i] > buttonThresholds[i] && prevAnalogButtons[i] < buttonThresholds[i];
}

bool CInputMgr::DeviceButtonWentDown(int button) const {
    if (device_ == nullptr || button < 0 || button >= DeviceButtonCount)
        return false;
    const auto i = static_cast<size_t>(button);
    return device_->buttons[i] != 0 && device_->prevButtons[i] == 0;
}

bool CInputMgr::DeviceButtonDown(int button) const {
    if (device_ == nullptr || button < 0 || button >= DeviceButtonCount)
        return false;
    return device_->buttons[static_cast<size_t>(button)] != 0;
}

bool CInputMgr::PointerPosition(int& x, int& y) const {
    const InputDeviceInfo* current = device_ != nullptr ? device_->Current() : nullptr;
    if (current == nullptr || current->kind != InputDeviceKind::Mouse)
        return false;
    x = device_->cursorX;
    y = device_->cursorY;
    return true;
}

void CInputMgr::Acquire() {
    std::lock_guard lock(queueLock_);
    if (device_)
        device_->AcquireLocked();
}

void CInputMgr::Unacquire() {
    std::lock_guard lock(queueLock_);
    if (device_)
        device_->UnacquireLocked();
}

bool CInputMgr::ChangeDevice(const std::string& deviceName) {
    return device_ ? device_->ChangeDevice(deviceName) : true;
}

void CInputMgr::PushKeyEvent(const app::KeyEvent& event) {
    std::lock_guard lock(queueLock_);
    if (keyQueue_.size() < MaxQueuedKeys)
        keyQueue_.push_back(event);
}

bool CInputMgr::PopKeyEvent(app::KeyEvent& event) {
    std::lock_guard lock(queueLock_);
    // A key that answered a box and is still held repeats its press: the box had it.
    if (dropQueuedKeys_)
        keyQueue_.clear();
    if (keyQueue_.empty())
        return false;
    event = keyQueue_.front();
    keyQueue_.pop_front();
    return true;
}

void CInputMgr::ClearKeyQueue() {
    std::lock_guard lock(queueLock_);
    keyQueue_.clear();
}

char32_t CInputMgr::ScanCodeToAscii(int scanCode) const {
    if (device_ == nullptr || scanCode < 1 || scanCode >= KeyCodeCount)
        return 0;
    return device_->Backend().KeyCharacter(scanCode);
}

} // namespace media
