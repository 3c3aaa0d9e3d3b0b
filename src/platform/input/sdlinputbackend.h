#pragma once
// The real input back end on SDL2: the keyboard and the system mouse of the SDL window system, and every game
// controller and joystick through SDL's game-controller and joystick APIs. Created through CreateInputBackend;
// platform code only.
//
// Threads. SDL's events come from its event pump, which runs on the window thread (the thread that started SDL's
// video system), and from SDL_PushEvent on any thread. An event watch sees each event as it is queued and turns
// it into key states and device records at once, under the back end's lock, so the window thread's own loop
// may take the events off the queue afterwards as usual. Key states follow the key-down and key-up events, not
// SDL's polled keyboard array, which pushed events do not change.
//
// The joystick and game-controller subsystems are started and stopped on the window thread (through
// WindowSystem::SendRequest), because SDL's event pump there updates them. Devices are opened and closed on the
// game thread in Refresh, after the watch has seen them come or go; SDL locks its joystick API for that. A device
// that SDL knows as a game controller is read through the game-controller API and laid out as a common pad:
// X and Y the left stick, Rx and Ry the right stick, Z both triggers (left positive, right negative), buttons
// A, B, X, Y, left and right shoulder, Back, Start, left and right stick press, Guide, then the extra buttons;
// the directional pad is hat 0. Any other joystick gives its axes, buttons and hats in SDL's order.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/input/inputbackend.h"

union SDL_Event;
struct _SDL_GameController;
struct _SDL_Joystick;
struct SDL_Window;

namespace platform::input {

class SdlInputBackend final : public InputBackend {
public:
    // The window system must outlive the back end.
    explicit SdlInputBackend(WindowSystem* window) : window_(window) {}
    ~SdlInputBackend() override;

    bool Start() override;
    void Refresh() override;
    char32_t KeyCharacter(int scanCode) const override;

    // The hat position (hundredths of a degree, or HatCentred) of SDL's hat bits (up 1, right 2, down 4, left 8).
    static int32_t HatFromBits(uint8_t bits);

private:
    struct Opened {
        int32_t instance = -1; // SDL's joystick instance id
        uint32_t id = 0;
        _SDL_GameController* controller = nullptr; // null for a plain joystick
        _SDL_Joystick* joystick = nullptr;
        int32_t leftTrigger = 0;
        int32_t rightTrigger = 0;
        uint8_t dpad = 0;
        bool removed = false;
    };

    // The system pointer's place over the main window.
    std::vector<DeviceRecord> StateAtAcquire(uint32_t id) override;

    static int Watch(void* self, SDL_Event* event);
    void Translate(const SDL_Event& event);
    // The main window (null without one) and whether an event's window id is its.
    SDL_Window* MainWindow() const;
    bool IsMainWindow(uint32_t windowId) const;
    // Where the system's pointer is in the window's coordinates (beyond its edges when it stands beside it); false
    // where the system cannot tell.
    bool SystemPointer(SDL_Window* window, int& x, int& y);
    // The system pointer's place over the window, unless the window holds the mouse (relative mode).
    void PostPointer(uint32_t windowId, int x, int y);
    // The window moved or changed its size under a pointer that stood still: its new place over the window.
    void FollowWindow(uint32_t windowId);
    void TranslateController(const SDL_Event& event);
    void TranslateJoystick(const SDL_Event& event);
    Opened* FindLocked(int32_t instance);
    void OpenAttached();
    void CloseRemoved();

    WindowSystem* window_;
    bool watching_ = false;
    bool subsystemStarted_ = false;
    uint32_t mouseId_ = 0;
    std::atomic<bool> rescan_{true};
    // Guards opened_ (what the watch reads of it); taken before the base's lock, never after it.
    std::mutex openedMutex_;
    std::vector<Opened> opened_;
    // Where the system pointer was on the desktop at the last motion or click over a window (that window's place
    // then, plus the pointer's place in it); forgotten when it leaves the window.
    struct DesktopPointer {
        bool known = false;
        uint32_t windowId = 0;
        int x = 0;
        int y = 0;
    };
    std::mutex pointerMutex_;
    DesktopPointer pointer_;
};

} // namespace platform::input
