#pragma once
// An SDL virtual joystick standing in for a real pad: plugged in by the constructor, unplugged by Unplug or the
// destructor. Moving it only records the new position; SDL reports the change at its next event pump (on the
// window thread). Header-only, for the test programs that link SDL. Any thread may use it.
#include <SDL.h>

namespace testsupport {

class VirtualPad {
public:
    // A game controller has SDL's standard layout: axes left x, left y, right x, right y, left trigger, right
    // trigger, then buttons A, B, X, Y, Back, Guide, Start, the stick presses, the shoulders, the directional pad.
    explicit VirtualPad(const char* name, bool controller = true, int axes = 6, int buttons = 15, int hats = 0) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN);
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.nhats = static_cast<Uint16>(hats);
        desc.name = name;
        int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0)
            instance_ = SDL_JoystickGetDeviceInstanceID(index);
    }
    ~VirtualPad() { Unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool Plugged() const { return instance_ >= 0; }
    SDL_JoystickID Instance() const { return instance_; }

    void SetAxis(int axis, int value) { SDL_JoystickSetVirtualAxis(Handle(), axis, static_cast<Sint16>(value)); }
    void SetButton(int button, bool down) { SDL_JoystickSetVirtualButton(Handle(), button, down ? 1 : 0); }
    void SetHat(int hat, Uint8 bits) { SDL_JoystickSetVirtualHat(Handle(), hat, bits); }

    void Unplug() {
        if (joystick_ != nullptr)
            SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        if (int index = Index(); index >= 0)
            SDL_JoystickDetachVirtual(index);
        instance_ = -1;
    }

private:
    int Index() const {
        for (int i = 0; instance_ >= 0 && i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance_)
                return i;
        return -1;
    }
    // The test's own handle on the device, opened on first use.
    SDL_Joystick* Handle() {
        if (joystick_ == nullptr && Index() >= 0)
            joystick_ = SDL_JoystickOpen(Index());
        return joystick_;
    }

    SDL_JoystickID instance_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

} // namespace testsupport
