#pragma once
// The push buttons of the menus and what derives from them:
//   - CMenuButton ("cmenubutton"): shows its click texture while the left button is held on it; moving off the
//     button cancels the press.
//   - CMenuToggleButton ("cmenutogglebutton"): a toggled state that flips on each completed click (and on
//     "settoggle"), each flip announced by "beforetoggle" or "beforeuntoggle", in which the script may veto it
//     with "setallowtoggle 0".
//   - CMenuInputSelector ("cmenuinputselector"): binds a key, a controller button or an axis. A double click,
//     or Enter while it has the key focus (so keys and the pad can rebind too), starts detection; every drawn
//     frame asks the input device for the first active input until one answers. Detection first waits until
//     nothing is held, so the click or the Enter that started it is never taken for the new binding.
// Game thread only.
#include <string>

#include "ui/menuelement.h"

namespace ui {

class CMenuButton : public CMenuIElement {
public:
    CMenuButton();
    void Draw(const MenuFrame& parent) override;
    void OnMouseMove(math::Vec2 point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(math::Vec2 point) override;
    void OnLButtonUp(math::Vec2 point) override;

    TexRect clickTexture;
    bool pressed = false;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

class CMenuToggleButton : public CMenuButton {
public:
    void Draw(const MenuFrame& parent) override;
    // The interactive element's, not the button's: a toggled button keeps its click texture.
    void OnMouseMove(math::Vec2 point) override { CMenuIElement::OnMouseMove(point); }
    void OnLButtonUp(math::Vec2 point) override;
    virtual void OnToggled() { FireEvent("onbuttontoggled"); }
    virtual void OnUntoggled() { FireEvent("onbuttonuntoggled"); }
    // "settoggle": a request from a script, vetoable like a click.
    void RequestToggle(bool value);

    bool toggled = false;
    bool allowToggle = true;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

protected:
    // The veto-guarded change toward `value`, then allow toggle armed again.
    // False when the element did not live through its events.
    bool Toggle(bool value);
};

class CMenuInputSelector final : public CMenuToggleButton {
public:
    void Draw(const MenuFrame& parent) override;
    void OnLButtonUp(math::Vec2 point) override;
    void OnLButtonDblClk() override;
    void DrawLabel(const MenuFrame& parent, const WorldFrame& world) override;
    // While detecting, the keys are for the binding: they neither move the focus nor reach the script.
    void OnKeyEnter() override;
    void OnKeyTab() override;
    void OnKeyUp() override;
    void OnKeyDown() override;
    void OnKeyLeft() override;
    void OnKeyRight() override;
    void OnKeyChar(const app::KeyEvent& event) override;
    // One detection step.
    void PollInput();

    int32_t gameAction = -1;
    int32_t attachedInput = -1;
    int32_t previousInput = -1;
    bool axisAllowed = false;
    bool detecting = false;
    // Set once detection has seen nothing held; only then does an input count.
    bool armed = false;
    std::string keyName = "none";

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    void StartDetection();
    void Finish(const char* event);
};

} // namespace ui
