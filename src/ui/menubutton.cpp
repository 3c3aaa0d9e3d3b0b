#include "ui/menubutton.h"

#include "core/objmanager.h"
#include "media/inputcodes.h"
#include "media/inputdevice.h"
#include "media/inputmgr.h"
#include "media/services.h"
#include "ui/menumgr2.h"
#include "ui/services.h"

namespace ui {

// The interactive element's Draw chooses the texture and then draws; the buttons choose their own texture and run
// the element's base draw directly.
namespace {

void DrawWithTexture(CMenuIElement* element, const TexRect* texture, const MenuFrame& parent) {
    element->currentTexture = texture;
    element->CMenuElement::Draw(parent);
}

} // namespace

// ---- CMenuButton -------------------------------------------------------------------------------------------------

CMenuButton::CMenuButton() {
    labelDrawFlags = 6;
}

void CMenuButton::Draw(const MenuFrame& parent) {
    DrawWithTexture(this, pressed ? &clickTexture : InteractiveTexture(), parent);
}

// The element's own events (and its children's) run on the way and may delete it: each override goes on only while
// it lives.
void CMenuButton::OnLButtonDown(math::Vec2 point) {
    const uint32_t self = GetHandle();
    CMenuIElement::OnLButtonDown(point);
    if (core::IsAlive(this, self) && active) {
        currentTexture = &clickTexture;
        pressed = true;
    }
}

void CMenuButton::OnLButtonUp(math::Vec2 point) {
    if (active) {
        currentTexture = overTexture.index != 0 ? &overTexture : &passiveTexture;
        pressed = false;
    }
    CMenuIElement::OnLButtonUp(point);
}

void CMenuButton::OnMouseMove(math::Vec2 point) {
    const uint32_t self = GetHandle();
    CMenuIElement::OnMouseMove(point);
    if (core::IsAlive(this, self) && pressed && active)
        currentTexture = &clickTexture;
}

void CMenuButton::OnMouseLeave() {
    const uint32_t self = GetHandle();
    CMenuIElement::OnMouseLeave();
    if (core::IsAlive(this, self) && active)
        pressed = false;
}

// ---- CMenuToggleButton -------------------------------------------------------------------------------------------

void CMenuToggleButton::Draw(const MenuFrame& parent) {
    DrawWithTexture(this, toggled || pressed ? &clickTexture : InteractiveTexture(), parent);
}

bool CMenuToggleButton::Toggle(bool value) {
    const uint32_t self = GetHandle();
    if (!FireEventSurvives(value ? "beforetoggle" : "beforeuntoggle"))
        return false;
    if (allowToggle) {
        toggled = value;
        if (value)
            OnToggled();
        else
            OnUntoggled();
        if (!core::IsAlive(this, self))
            return false;
    }
    allowToggle = true;
    return true;
}

void CMenuToggleButton::OnLButtonUp(math::Vec2 point) {
    if (active && pressed && !Toggle(!toggled))
        return;
    CMenuButton::OnLButtonUp(point);
}

void CMenuToggleButton::RequestToggle(bool value) {
    if (!active || value == toggled)
        return;
    Toggle(value);
}

// ---- CMenuInputSelector ------------------------------------------------------------------------------------------

void CMenuInputSelector::StartDetection() {
    if (!active)
        return;
    detecting = true;
    pressed = true;
    armed = false;
    // The key presses that led here (the arrows that moved the focus, taken from the key queue at once) may not all
    // have been seen as held keys yet; none of them may bind itself.
    if (media::CInputMgr* input = media::GetInputMgr(); input != nullptr && input->Device() != nullptr)
        input->Device()->SkipPendingKeys();
}

void CMenuInputSelector::OnLButtonDblClk() {
    const uint32_t self = GetHandle();
    CMenuIElement::OnLButtonDblClk();
    if (core::IsAlive(this, self))
        StartDetection();
}

void CMenuInputSelector::OnKeyEnter() {
    if (detecting)
        return;
    const uint32_t self = GetHandle();
    CMenuIElement::OnKeyEnter();
    if (core::IsAlive(this, self))
        StartDetection();
}

void CMenuInputSelector::OnKeyTab() {
    if (!detecting)
        CMenuIElement::OnKeyTab();
}

void CMenuInputSelector::OnKeyUp() {
    if (!detecting)
        CMenuIElement::OnKeyUp();
}

void CMenuInputSelector::OnKeyDown() {
    if (!detecting)
        CMenuIElement::OnKeyDown();
}

void CMenuInputSelector::OnKeyLeft() {
    if (!detecting)
        CMenuIElement::OnKeyLeft();
}

void CMenuInputSelector::OnKeyRight() {
    if (!detecting)
        CMenuIElement::OnKeyRight();
}

void CMenuInputSelector::OnKeyChar(const app::KeyEvent& event) {
    if (!detecting)
        CMenuIElement::OnKeyChar(event);
}

void CMenuInputSelector::OnLButtonUp(math::Vec2 point) {
    const uint32_t self = GetHandle();
    CMenuToggleButton::OnLButtonUp(point);
    if (core::IsAlive(this, self) && active)
        SetFocus();
}

void CMenuInputSelector::Finish(const char* event) {
    detecting = false;
    pressed = false;
    FireEvent(event);
}

void CMenuInputSelector::PollInput() {
    media::CInputMgr* input = media::GetInputMgr();
    media::CInputDevice* device = input != nullptr ? input->Device() : nullptr;
    const int r = device != nullptr ? device->DetectInput() : -2;
    // The button of the double click (or the Enter) that started detection is still held in that frame: it
    // would bind itself. Inputs count once everything has been released.
    if (!armed && r != -1) {
        armed = r < -1;
        return;
    }
    if (r == -1) {
        // The Escape that cancels must not reach the menu as well.
        input->ClearKeyQueue();
        device->keys.fill(0);
        Finish("oninputchangecancel");
    } else if (r < -1) {
        return;
    } else if (r == attachedInput) {
        Finish("oninputnotchanged");
    } else if (axisAllowed || r < media::AxisCodeFirst) {
        previousInput = attachedInput;
        attachedInput = r;
        Finish("oninputchanged");
    } else {
        Finish("onaxisnotallowed");
    }
}

void CMenuInputSelector::Draw(const MenuFrame& parent) {
    const uint32_t self = GetHandle();
    // Behind a message box the keys are the box's.
    const CMenuMgr2* manager = GetMenuMgr();
    if (detecting && (manager == nullptr || !manager->DrawingBehindMessageBox()))
        PollInput();
    if (!core::IsAlive(this, self))
        return;
    DrawWithTexture(this, pressed || detecting || toggled ? &clickTexture : InteractiveTexture(), parent);
}

void CMenuInputSelector::DrawLabel(const MenuFrame& parent, const WorldFrame& world) {
    DrawLabelScaled(parent, world, {1, 1});
}

} // namespace ui
