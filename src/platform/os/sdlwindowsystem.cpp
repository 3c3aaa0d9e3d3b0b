#include "platform/os/sdlwindowsystem.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/common/asciistring.h"
#include "platform/os/keymap.h"
#include "platform/os/oslog.h"

namespace platform {
namespace {

bool NonEmpty(const char* s) {
    return s && *s;
}

// A system box blocks until someone answers it, so it is shown only where someone can: not with the
// offscreen or dummy video driver (chosen or running), and not without an X11 or Wayland display.
bool SomeoneCanSeeABox() {
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!driver)
        driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (NonEmpty(driver) &&
        (StartsWithIgnoringAsciiCase(driver, "offscreen") || StartsWithIgnoringAsciiCase(driver, "dummy")))
        return false;
    return NonEmpty(std::getenv("DISPLAY")) || NonEmpty(std::getenv("WAYLAND_DISPLAY"));
}

// The code of a wake event that carries a mark of WaitForReportedInput; a plain wake has 0.
constexpr Sint32 InputMarkCode = 1;

} // namespace

bool VideoDriverCanCaptureMouse(std::string_view driver) {
    return !StartsWithIgnoringAsciiCase(driver, "offscreen") && !StartsWithIgnoringAsciiCase(driver, "dummy");
}

WindowPlace CentredInside(int areaX, int areaY, int areaWidth, int areaHeight, int width, int height) {
    return {areaX + std::max(0, (areaWidth - width) / 2), areaY + std::max(0, (areaHeight - height) / 2)};
}

SdlWindowSystem::~SdlWindowSystem() {
    if (MouseCaptured())
        SDL_SetRelativeMouseMode(SDL_FALSE);
    if (window_)
        SDL_DestroyWindow(window_);
    if (videoStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }
}

bool SdlWindowSystem::CreateMainWindow(const MainWindowDesc& desc) {
    if (window_) {
        lastError_ = "the main window exists already";
        return false;
    }
    if (!videoStarted_) {
        // Closing the one window is a Close event like any other; SDL must not turn it into a quit of its own.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // The click that gives the window the focus is the player's first click too (the menu's button under it);
        // SDL would drop it on X11.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            lastError_ = std::string("cannot start the video system: ") + SDL_GetError();
            OsLog(lastError_);
            return false;
        }
        Uint32 wakeType = SDL_RegisterEvents(1);
        if (wakeType == static_cast<Uint32>(-1))
            wakeType = SDL_USEREVENT; // all user types taken: any event wakes the loop just as well
        wakeEventType_.store(wakeType, std::memory_order_relaxed);
        videoStarted_.store(true, std::memory_order_release);
    }
    if (desc.beforeCreate)
        desc.beforeCreate();
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    if (desc.openGL)
        flags |= SDL_WINDOW_OPENGL;
    window_ = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desc.width,
                               desc.height, flags);
    if (!window_) {
        lastError_ = std::string("cannot create the main window: ") + SDL_GetError();
        OsLog(lastError_);
        return false;
    }
    SDL_StartTextInput();
    return true;
}

void SdlWindowSystem::ShowNative() {
    if (!window_)
        return;
    SDL_ShowWindow(window_);
    SDL_ShowCursor(SDL_DISABLE);
}

bool SdlWindowSystem::SetClientSizeNative(int width, int height) {
    if (!window_)
        return false;
    SDL_SetWindowSize(window_, width, height);
    // A window that grows where it stands would leave its right and bottom edges (and what the game shows there)
    // off the screen: it is centred on its display again, inside the part of the desktop that windows may use.
    if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) == 0) {
        SDL_Rect area;
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display >= 0 && SDL_GetDisplayUsableBounds(display, &area) == 0) {
            const WindowPlace place = CentredInside(area.x, area.y, area.w, area.h, width, height);
            SDL_SetWindowPosition(window_, place.x, place.y);
        }
    }
    return true;
}

bool SdlWindowSystem::SetMouseCaptureNative(bool on) {
    if (!window_)
        return false;
    if (on) {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || !VideoDriverCanCaptureMouse(driver))
            return false;
    }
    // Relative mode hides the pointer, keeps it in the window and reports motion without the window's edges.
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0) {
        if (on)
            OsLog(std::string("cannot capture the mouse: ") + SDL_GetError());
        return false;
    }
    return true;
}

void SdlWindowSystem::Wake() {
    // The window thread posts only while it is awake; waking it then would only cost a turn of the loop.
    if (!videoStarted_.load(std::memory_order_acquire) || IsWindowThread())
        return;
    SDL_Event wake{};
    wake.type = wakeEventType_.load(std::memory_order_relaxed);
    SDL_PushEvent(&wake);
}

void SdlWindowSystem::QueueInputMark(uint64_t serial) {
    if (!videoStarted_.load(std::memory_order_acquire)) {
        PostInputMark(serial);
        return;
    }
    SDL_Event mark{};
    mark.type = wakeEventType_.load(std::memory_order_relaxed);
    mark.user.code = InputMarkCode;
    mark.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(serial));
    // A full queue takes no mark: the waiter then has what has been posted, which is the best there is.
    if (SDL_PushEvent(&mark) != 1)
        PostInputMark(serial);
}

void SdlWindowSystem::CollectInput(bool block) {
    if (!videoStarted_) {
        if (block)
            WaitForQueued();
        return;
    }
    SDL_Event event;
    if (block) {
        if (SDL_WaitEvent(&event))
            Translate(event);
    }
    while (SDL_PollEvent(&event))
        Translate(event);
}

void SdlWindowSystem::Translate(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: // the desktop asks the program to quit (or a signal reached SDL): close as the window's close does
        PostEvent(WindowEvent::MakeClose());
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event);
        break;
    case SDL_KEYDOWN:
        TranslateKeyDown(event);
        break;
    default:
        if (event.type == wakeEventType_.load(std::memory_order_relaxed) && event.user.code == InputMarkCode)
            PostInputMark(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(event.user.data1)));
        break;
    }
}

void SdlWindowSystem::TranslateWindowEvent(const SDL_Event& event) {
    if (!window_ || event.window.windowID != SDL_GetWindowID(window_))
        return;
    int width = 0;
    int height = 0;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        PostEvent(WindowEvent::MakeClose());
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        PostEvent(WindowEvent::MakeSize(SizeKind::Minimized, 0, 0));
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        PostEvent(WindowEvent::MakeExpose());
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        SDL_GetWindowSize(window_, &width, &height);
        PostEvent(WindowEvent::MakeSize(SizeKind::Maximized, width, height));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        SDL_GetWindowSize(window_, &width, &height);
        PostEvent(WindowEvent::MakeSize(SizeKind::Restored, width, height));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        Uint32 flags = SDL_GetWindowFlags(window_);
        if (flags & SDL_WINDOW_MINIMIZED)
            break;
        SizeKind kind = (flags & SDL_WINDOW_MAXIMIZED) ? SizeKind::Maximized : SizeKind::Restored;
        PostEvent(WindowEvent::MakeSize(kind, event.window.data1, event.window.data2));
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
        // The engine hears of activation changes only, as the system reports the application's activation.
        int active = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0;
        if (active != lastActive_) {
            lastActive_ = active;
            PostEvent(WindowEvent::MakeActivate(active != 0));
        }
        break;
    }
    default:
        break;
    }
}

void SdlWindowSystem::TranslateKeyDown(const SDL_Event& event) {
    const SDL_Keysym& key = event.key.keysym;
    uint8_t vk = VirtualKeyFromSdl(key.sym, key.scancode, key.mod);
    if (vk == 0)
        return;
    // SDL reports the typed text as a separate event that follows its key at once; it belongs to this key.
    uint8_t character = 0;
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        character = CharacterFromUtf8(next.text.text);
    } else {
        character = ControlCharacter(vk, key.mod);
    }
    PostKeyDown(vk, character, IsSystemKey(vk, key.mod), key.scancode == SDL_SCANCODE_GRAVE);
}

MessageBoxAnswer SdlWindowSystem::ShowMessageBox(std::string_view text, std::string_view caption, MessageBoxType type) {
    MessageBoxAnswer first = DefaultAnswer(type);
    if (!SomeoneCanSeeABox()) {
        OsLog(UnseenMessageBoxLine(caption, text, first));
        return first;
    }
    std::string textZ(text);
    std::string captionZ(caption);
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    switch (type) {
    case MessageBoxType::OkCancel:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "Cancel"};
        count = 2;
        break;
    case MessageBoxType::YesNo:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "No"};
        count = 2;
        break;
    default:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
        count = 1;
        break;
    }
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = nullptr;
    data.title = captionZ.c_str();
    data.message = textZ.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        OsLog(std::string("cannot show a message box: ") + SDL_GetError());
        OsLog(UnseenMessageBoxLine(caption, text, first));
        return first;
    }
    if (pressed == 0)
        return first;
    if (pressed == 1)
        return type == MessageBoxType::YesNo ? MessageBoxAnswer::No : MessageBoxAnswer::Cancel;
    return DismissedAnswer(type);
}

} // namespace platform
