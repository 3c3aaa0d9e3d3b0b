/*
 * Stands in for real devices by turning plain calls into the records that mouse and controller
 * input is made of, handed to the base class through Post. Mouse calls post under the id Start
 * obtained, so Start comes first; controller calls take the id PlugController returned.
 */
#include "platform/input/nullinputbackend.h"

#include "platform/input/scancodes.h"

namespace platform::input {

bool NullInputBackend::Start() {
    // A nonzero id means the mouse was added already, so a repeated Start adds no second one.
    if (withMouse_ && mouseId_ == 0)
        mouseId_ = AddDevice(DeviceKind::Mouse, "Mouse", 5, 0);
    return true;
}

char32_t NullInputBackend::KeyCharacter(int scanCode) const {
    return UsLayoutCharacter(scanCode);
}

void NullInputBackend::MoveMouse(int dx, int dy) {
    // A still axis posts no record: MoveMouse(3, 0) gives only an AxisX record of 3.
    if (dx != 0)
        Post(mouseId_, {DeviceObject::AxisX, 0, dx}, true);
    if (dy != 0)
        Post(mouseId_, {DeviceObject::AxisY, 0, dy}, true);
}

void NullInputBackend::PlacePointer(int x, int y, int windowWidth, int windowHeight) {
    if (windowWidth <= 0 || windowHeight <= 0)
        return;
    Post(mouseId_, {DeviceObject::PointerX, 0, PointerPart(x, windowWidth)});
    Post(mouseId_, {DeviceObject::PointerY, 0, PointerPart(y, windowHeight)});
}

void NullInputBackend::TurnWheel(int notches) {
    // One notch counts 120, so TurnWheel(-2) posts -240.
    Post(mouseId_, {DeviceObject::AxisZ, 0, notches * 120}, true);
}

void NullInputBackend::SetMouseButton(int button, bool down) {
    if (button >= 0 && button < 8)
        Post(mouseId_, {DeviceObject::Button, static_cast<uint8_t>(button), down ? ButtonDown : 0});
}

uint32_t NullInputBackend::PlugController(const std::string& name, uint32_t buttonCount, uint32_t hatCount) {
    return AddDevice(DeviceKind::Controller, name, buttonCount, hatCount);
}

void NullInputBackend::MoveAxis(uint32_t id, DeviceObject axis, int32_t position) {
    Post(id, {axis, 0, position});
}

void NullInputBackend::SetButton(uint32_t id, int button, bool down) {
    // Checked before the cast to uint8_t, which would turn 256 into button 0.
    if (button >= 0 && button < 128)
        Post(id, {DeviceObject::Button, static_cast<uint8_t>(button), down ? ButtonDown : 0});
}

void NullInputBackend::SetHat(uint32_t id, int hat, int32_t hundredths) {
    if (hat >= 0 && hat < 4)
        Post(id, {DeviceObject::Hat, static_cast<uint8_t>(hat), hundredths});
}

} // namespace platform::input
