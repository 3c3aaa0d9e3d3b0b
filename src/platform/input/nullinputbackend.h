#pragma once
// The input back end without a platform: for tests and for runs without a window. Nothing is pressed until a test
// says so; a test (from any thread) presses keys, moves the mouse, and plugs in, moves and unplugs controllers,
// and the game thread reads all of it as it would read the real devices. Keys type what they type on a US layout.
#include <string>

#include "platform/input/inputbackend.h"

namespace platform::input {

class NullInputBackend final : public InputBackend {
public:
    // withMouse: whether the system has a mouse (it is taken up by Start).
    explicit NullInputBackend(bool withMouse = true) : withMouse_(withMouse) {}

    bool Start() override;
    char32_t KeyCharacter(int scanCode) const override;

    // Any thread.
    void PressKey(int scanCode) { SetKey(scanCode, true); }
    void ReleaseKey(int scanCode) { SetKey(scanCode, false); }
    // 0 before Start or without a mouse.
    uint32_t MouseId() const { return mouseId_; }
    void MoveMouse(int dx, int dy);
    // The system pointer at (x, y) over a window of that size, as a window that shows the system's pointer
    // reports it (after the movement that took it there).
    void PlacePointer(int x, int y, int windowWidth, int windowHeight);
    void TurnWheel(int notches);
    void SetMouseButton(int button, bool down);
    // A controller with that many buttons and hats; returns its id.
    uint32_t PlugController(const std::string& name, uint32_t buttonCount = 10, uint32_t hatCount = 1);
    void UnplugController(uint32_t id) { RemoveDevice(id); }
    void MoveAxis(uint32_t id, DeviceObject axis, int32_t position);
    void SetButton(uint32_t id, int button, bool down);
    // Hundredths of a degree clockwise from up, or HatCentred.
    void SetHat(uint32_t id, int hat, int32_t hundredths);
    // Any record as it is.
    void PostRecord(uint32_t id, const DeviceRecord& record) { Post(id, record); }

private:
    bool withMouse_;
    uint32_t mouseId_ = 0;
};

} // namespace platform::input
