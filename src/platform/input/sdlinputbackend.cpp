#include "platform/input/sdlinputbackend.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "platform/input/scancodes.h"
#include "platform/os/windowsystem.h"

namespace platform::input {
namespace {

bool StartsWith(const char* text, const char* prefix) {
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Runs on the window thread when there is one, else at once.
bool OnWindowThread(WindowSystem* window, const std::function<bool()>& work) {
    return window != nullptr ? window->SendRequest(work) : work();
}

int32_t ClampAxis(int32_t value) {
    return std::clamp(value, -AxisMax, AxisMax);
}

// Where the controller's buttons go in the common pad layout; -1 for the directional pad (hat 0).
int PadButtonIndex(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        return 0;
    case SDL_CONTROLLER_BUTTON_B:
        return 1;
    case SDL_CONTROLLER_BUTTON_X:
        return 2;
    case SDL_CONTROLLER_BUTTON_Y:
        return 3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return 4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return 5;
    case SDL_CONTROLLER_BUTTON_BACK:
        return 6;
    case SDL_CONTROLLER_BUTTON_START:
        return 7;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
        return 8;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
        return 9;
    case SDL_CONTROLLER_BUTTON_GUIDE:
        return 10;
    case SDL_CONTROLLER_BUTTON_MISC1:
        return 11;
    case SDL_CONTROLLER_BUTTON_PADDLE1:
        return 12;
    case SDL_CONTROLLER_BUTTON_PADDLE2:
        return 13;
    case SDL_CONTROLLER_BUTTON_PADDLE3:
        return 14;
    case SDL_CONTROLLER_BUTTON_PADDLE4:
        return 15;
    case SDL_CONTROLLER_BUTTON_TOUCHPAD:
        return 16;
    default:
        return -1;
    }
}

uint8_t DpadBit(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return SDL_HAT_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return SDL_HAT_RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return SDL_HAT_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return SDL_HAT_LEFT;
    default:
        return 0;
    }
}

// SDL's mouse buttons in the system mouse's order: left, right, middle, then the side buttons.
int MouseButtonIndex(int button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return button >= SDL_BUTTON_X1 && button <= 8 ? button - 1 : -1;
    }
}

} // namespace

int32_t SdlInputBackend::HatFromBits(uint8_t bits) {
    switch (bits) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return HatCentred;
    }
}

SdlInputBackend::~SdlInputBackend() {
    // After this no watch call is running or will start.
    if (watching_)
        SDL_DelEventWatch(&SdlInputBackend::Watch, this);
    for (Opened& o : opened_) {
        if (o.controller != nullptr)
            SDL_GameControllerClose(o.controller);
        else
            SDL_JoystickClose(o.joystick);
    }
    opened_.clear();
    if (subsystemStarted_) {
        OnWindowThread(window_, [] {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
            return true;
        });
    }
}

bool SdlInputBackend::Start() {
    if (watching_)
        return true;
    SDL_AddEventWatch(&SdlInputBackend::Watch, this);
    watching_ = true;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        mouseId_ = AddDevice(DeviceKind::Mouse, "Mouse", 5, 0);
    subsystemStarted_ = OnWindowThread(window_, [] {
        // A window that can never have the focus (the offscreen driver) would otherwise never hear its pads.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (StartsWith(driver, "offscreen") || StartsWith(driver, "dummy"))
            SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1", SDL_HINT_DEFAULT);
        return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    });
    Refresh();
    return true;
}

void SdlInputBackend::Refresh() {
    if (!subsystemStarted_)
        return;
    if (rescan_.exchange(false))
        OpenAttached();
    CloseRemoved();
}

void SdlInputBackend::OpenAttached() {
    // Devices that went without the watch seeing it (between opening and listing them) count as removed now.
    {
        std::vector<std::pair<uint32_t, _SDL_Joystick*>> listed;
        {
            std::lock_guard lock(openedMutex_);
            for (const Opened& o : opened_)
                if (!o.removed)
                    listed.emplace_back(o.id, o.joystick);
        }
        for (const auto& [id, joystick] : listed) {
            if (SDL_JoystickGetAttached(joystick))
                continue;
            std::lock_guard lock(openedMutex_);
            for (Opened& o : opened_)
                if (o.id == id && !o.removed) {
                    o.removed = true;
                    RemoveDevice(id);
                }
        }
    }
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        if (instance < 0)
            continue;
        {
            std::lock_guard lock(openedMutex_);
            if (FindLocked(instance) != nullptr)
                continue;
        }
        Opened o;
        o.instance = instance;
        std::string name;
        uint32_t buttons = 0;
        uint32_t hats = 0;
        if (SDL_IsGameController(index)) {
            o.controller = SDL_GameControllerOpen(index);
            if (o.controller == nullptr)
                continue;
            o.joystick = SDL_GameControllerGetJoystick(o.controller);
            const char* n = SDL_GameControllerName(o.controller);
            name = n ? n : "";
            buttons = 10;
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
                auto button = static_cast<SDL_GameControllerButton>(b);
                if (!SDL_GameControllerHasButton(o.controller, button))
                    continue;
                if (int i = PadButtonIndex(b); i >= 0)
                    buttons = std::max(buttons, static_cast<uint32_t>(i + 1));
                else if (DpadBit(b) != 0)
                    hats = 1;
            }
        } else {
            o.joystick = SDL_JoystickOpen(index);
            if (o.joystick == nullptr)
                continue;
            const char* n = SDL_JoystickName(o.joystick);
            name = n ? n : "";
            buttons = static_cast<uint32_t>(std::max(SDL_JoystickNumButtons(o.joystick), 0));
            hats = static_cast<uint32_t>(std::max(SDL_JoystickNumHats(o.joystick), 0));
        }
        if (!SDL_JoystickGetAttached(o.joystick) || SDL_JoystickInstanceID(o.joystick) != instance) {
            if (o.controller != nullptr)
                SDL_GameControllerClose(o.controller);
            else
                SDL_JoystickClose(o.joystick);
            continue;
        }
        std::lock_guard lock(openedMutex_);
        o.id = AddDevice(DeviceKind::Controller, name, buttons, hats);
        opened_.push_back(o);
    }
}

void SdlInputBackend::CloseRemoved() {
    std::vector<Opened> closing;
    {
        std::lock_guard lock(openedMutex_);
        auto gone = std::stable_partition(opened_.begin(), opened_.end(), [](const Opened& o) { return !o.removed; });
        closing.assign(gone, opened_.end());
        opened_.erase(gone, opened_.end());
    }
    for (Opened& o : closing) {
        if (o.controller != nullptr)
            SDL_GameControllerClose(o.controller);
        else
            SDL_JoystickClose(o.joystick);
    }
}

char32_t SdlInputBackend::KeyCharacter(int scanCode) const {
    const int32_t scancode = SdlScancodeFromScanCode(scanCode);
    if (scancode == 0)
        return 0;
    // The layout's character when SDL knows one; keys that type the same on every layout from the table.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
        if (key > 0 && (key & SDLK_SCANCODE_MASK) == 0 && key != SDLK_DELETE)
            return static_cast<char32_t>(key);
    }
    return UsLayoutCharacter(scanCode);
}

int SdlInputBackend::Watch(void* self, SDL_Event* event) {
    static_cast<SdlInputBackend*>(self)->Translate(*event);
    return 1;
}

void SdlInputBackend::PostPointer(uint32_t windowId, int x, int y) {
    // Where the system's pointer now is over the window, so that the game's pointer can sit exactly on it (without
    // relative mode the system moves its pointer by its own acceleration, and it may leave the window and come
    // back elsewhere).
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    if (window == nullptr || SDL_GetRelativeMouseMode() != SDL_FALSE)
        return;
    int left = 0, top = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &left, &top);
    SDL_GetWindowSize(window, &width, &height);
    {
        std::lock_guard lock(pointerMutex_);
        pointer_ = {true, windowId, left + x, top + y};
    }
    if (width > 0 && height > 0) {
        Post(mouseId_, {DeviceObject::PointerX, 0, PointerPart(x, width)});
        Post(mouseId_, {DeviceObject::PointerY, 0, PointerPart(y, height)});
    }
}

void SdlInputBackend::FollowWindow(uint32_t windowId) {
    // A new screen mode moves and sizes the window (the change between full screen and a window, a window centred
    // anew), and the system reports no motion of a pointer that did not move: the game's pointer would stay at its
    // old place in the window, away from the system's, until the mouse moved.
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    if (window == nullptr || SDL_GetRelativeMouseMode() != SDL_FALSE)
        return;
    DesktopPointer pointer;
    {
        std::lock_guard lock(pointerMutex_);
        pointer = pointer_;
    }
    if (!pointer.known || pointer.windowId != windowId)
        return;
    int left = 0, top = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &left, &top);
    SDL_GetWindowSize(window, &width, &height);
    const int x = pointer.x - left, y = pointer.y - top;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    Post(mouseId_, {DeviceObject::PointerX, 0, PointerPart(x, width)});
    Post(mouseId_, {DeviceObject::PointerY, 0, PointerPart(y, height)});
}

SDL_Window* SdlInputBackend::MainWindow() const {
    return window_ != nullptr ? static_cast<SDL_Window*>(window_->NativeWindowHandle()) : nullptr;
}

bool SdlInputBackend::IsMainWindow(uint32_t windowId) const {
    SDL_Window* window = MainWindow();
    return window != nullptr && windowId != 0 && SDL_GetWindowID(window) == windowId;
}

bool SdlInputBackend::SystemPointer(SDL_Window* window, int& x, int& y) {
    // SDL's own record while the pointer is over the window: it holds what came before the game listened (the
    // window shown under the pointer).
    if (SDL_GetMouseFocus() == window) {
        SDL_GetMouseState(&x, &y);
        return true;
    }
    int left = 0, top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    // The place of the last motion or click over the window that the game saw, wherever the window stands now.
    {
        std::lock_guard lock(pointerMutex_);
        if (pointer_.known && pointer_.windowId == SDL_GetWindowID(window)) {
            x = pointer_.x - left;
            y = pointer_.y - top;
            return true;
        }
    }
    // A pointer beside the window: only X tells where it is on the desktop (elsewhere SDL's "global" place is the
    // last one over a window).
    if (StartsWith(SDL_GetCurrentVideoDriver(), "x11")) {
        int desktopX = 0, desktopY = 0;
        SDL_GetGlobalMouseState(&desktopX, &desktopY);
        x = desktopX - left;
        y = desktopY - top;
        return true;
    }
    return false;
}

std::vector<DeviceRecord> SdlInputBackend::StateAtAcquire(uint32_t id) {
    // The game's pointer starts on the system's, so that the drawn arrow and a click agree from the first frame: a
    // pointer beside the window is held to its edge.
    SDL_Window* window = MainWindow();
    if (id != mouseId_ || mouseId_ == 0 || window == nullptr || SDL_GetRelativeMouseMode() != SDL_FALSE)
        return {};
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (width <= 0 || height <= 0 || !SystemPointer(window, x, y))
        return {};
    return {{DeviceObject::PointerX, 0, PointerPart(x, width)}, {DeviceObject::PointerY, 0, PointerPart(y, height)}};
}

SdlInputBackend::Opened* SdlInputBackend::FindLocked(int32_t instance) {
    for (Opened& o : opened_)
        if (o.instance == instance && !o.removed)
            return &o;
    return nullptr;
}

void SdlInputBackend::Translate(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (uint8_t scan = ScanCodeFromSdlScancode(event.key.keysym.scancode))
            SetKey(scan, event.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.xrel != 0)
            Post(mouseId_, {DeviceObject::AxisX, 0, event.motion.xrel}, true);
        if (event.motion.yrel != 0)
            Post(mouseId_, {DeviceObject::AxisY, 0, event.motion.yrel}, true);
        PostPointer(event.motion.windowID, event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEWHEEL: {
        int32_t notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches != 0)
            Post(mouseId_, {DeviceObject::AxisZ, 0, notches * 120}, true);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // A click where the pointer came to rest before the game took up the mouse (a box that appears under it)
        // lands where the system saw it.
        PostPointer(event.button.windowID, event.button.x, event.button.y);
        if (int index = MouseButtonIndex(event.button.button); index >= 0)
            Post(mouseId_, {DeviceObject::Button, static_cast<uint8_t>(index),
                            event.type == SDL_MOUSEBUTTONDOWN ? ButtonDown : 0});
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_MOVED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            FollowWindow(event.window.windowID);
        } else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
            std::lock_guard lock(pointerMutex_);
            if (pointer_.windowId == event.window.windowID)
                pointer_.known = false;
        } else if ((event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                    event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) &&
                   IsMainWindow(event.window.windowID)) {
            // Seen as the system queues it, ahead of the click that came with it.
            FocusChanged(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        }
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_CONTROLLERDEVICEADDED:
        rescan_ = true;
        break;
    case SDL_JOYDEVICEREMOVED: {
        std::lock_guard lock(openedMutex_);
        if (Opened* o = FindLocked(event.jdevice.which)) {
            o->removed = true;
            RemoveDevice(o->id);
        }
        rescan_ = true;
        break;
    }
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        TranslateController(event);
        break;
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION:
        TranslateJoystick(event);
        break;
    default:
        break;
    }
}

void SdlInputBackend::TranslateController(const SDL_Event& event) {
    std::lock_guard lock(openedMutex_);
    if (event.type == SDL_CONTROLLERAXISMOTION) {
        Opened* o = FindLocked(event.caxis.which);
        if (o == nullptr || o->controller == nullptr)
            return;
        const int32_t value = ClampAxis(event.caxis.value);
        switch (event.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            Post(o->id, {DeviceObject::AxisX, 0, value});
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:
            Post(o->id, {DeviceObject::AxisY, 0, value});
            break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            Post(o->id, {DeviceObject::AxisRx, 0, value});
            break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            Post(o->id, {DeviceObject::AxisRy, 0, value});
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? o->leftTrigger : o->rightTrigger) = value;
            Post(o->id, {DeviceObject::AxisZ, 0, ClampAxis(o->leftTrigger - o->rightTrigger)});
            break;
        default:
            break;
        }
        return;
    }
    Opened* o = FindLocked(event.cbutton.which);
    if (o == nullptr || o->controller == nullptr)
        return;
    const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
    if (uint8_t bit = DpadBit(event.cbutton.button)) {
        o->dpad = down ? (o->dpad | bit) : (o->dpad & ~bit);
        Post(o->id, {DeviceObject::Hat, 0, HatFromBits(o->dpad)});
    } else if (int index = PadButtonIndex(event.cbutton.button); index >= 0) {
        Post(o->id, {DeviceObject::Button, static_cast<uint8_t>(index), down ? ButtonDown : 0});
    }
}

void SdlInputBackend::TranslateJoystick(const SDL_Event& event) {
    std::lock_guard lock(openedMutex_);
    // Events of a game controller's joystick come again as controller events.
    switch (event.type) {
    case SDL_JOYAXISMOTION: {
        Opened* o = FindLocked(event.jaxis.which);
        if (o == nullptr || o->controller != nullptr || event.jaxis.axis > 7)
            return;
        auto object = static_cast<DeviceObject>(static_cast<int>(DeviceObject::AxisX) + event.jaxis.axis);
        Post(o->id, {object, 0, ClampAxis(event.jaxis.value)});
        break;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        Opened* o = FindLocked(event.jbutton.which);
        if (o == nullptr || o->controller != nullptr || event.jbutton.button > 127)
            return;
        Post(o->id, {DeviceObject::Button, event.jbutton.button, event.type == SDL_JOYBUTTONDOWN ? ButtonDown : 0});
        break;
    }
    case SDL_JOYHATMOTION: {
        Opened* o = FindLocked(event.jhat.which);
        if (o == nullptr || o->controller != nullptr || event.jhat.hat > 3)
            return;
        Post(o->id, {DeviceObject::Hat, event.jhat.hat, HatFromBits(event.jhat.value)});
        break;
    }
    default:
        break;
    }
}

} // namespace platform::input
