// The script commands of "cmenubutton", "cmenutogglebutton" and "cmenuinputselector".
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "ui/menubutton.h"

namespace ui {
namespace menubutton_cmds {

CMenuToggleButton* T(core::CBase* o) {
    return static_cast<CMenuToggleButton*>(o);
}
CMenuInputSelector* S(core::CBase* o) {
    return static_cast<CMenuInputSelector*>(o);
}

bool SetClickTex(core::CBase* o, core::CCommandPrototype* p) {
    static_cast<CMenuButton*>(o)->clickTexture =
        CMenuElement::LoadTexRect(p->ArgString(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3), p->ArgFloat(4));
    return true;
}

const core::CommandDef ButtonCommands[] = {
    {"setclicktex", "v:sffff", "STCT", SetClickTex, "setclicktex 'string' 'float' 'float' 'float' 'float'"},
};

bool SetToggle(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->RequestToggle(p->ArgBool(0));
    return true;
}
bool IsToggled(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, T(o)->toggled);
    return true;
}
bool SetAllowToggle(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->allowToggle = p->ArgBool(0);
    return true;
}

const core::CommandDef ToggleCommands[] = {
    {"settoggle", "v:b", "STOG", SetToggle, "settoggle 'bool'"},
    {"istoggled", "b:v", "GTOG", IsToggled, "istoggled"},
    {"setallowtoggle", "v:b", "STAT", SetAllowToggle, "setallowtoggle 'bool'"},
};

bool SetAttachedInput(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->attachedInput = p->ArgInt(0);
    return true;
}
bool GetAttachedInput(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, S(o)->attachedInput);
    return true;
}
bool SetGameAction(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->gameAction = p->ArgInt(0);
    return true;
}
bool GetGameAction(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, S(o)->gameAction);
    return true;
}
bool SetAxisAllowed(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->axisAllowed = p->ArgBool(0);
    return true;
}
bool RestoreOldInput(core::CBase* o, core::CCommandPrototype*) {
    S(o)->attachedInput = S(o)->previousInput;
    return true;
}
bool GetAttachedKeyName(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultString(0, S(o)->keyName);
    return true;
}

const core::CommandDef SelectorCommands[] = {
    {"setattachedinput", "v:i", "STAI", SetAttachedInput, "setattachedinput 'int'"},
    {"getattachedinput", "i:v", "GTAI", GetAttachedInput, "getattachedinput"},
    {"setgameaction", "v:i", "STGA", SetGameAction, "setgameaction 'int'"},
    {"getgameaction", "i:v", "GTGA", GetGameAction, "getgameaction"},
    {"setaxisallowed", "v:b", "STAA", SetAxisAllowed, "setaxisallowed 'bool'"},
    {"restoreoldinput", "v:v", "RSOI", RestoreOldInput, "restoreoldinput"},
    {"getattachedkeyname", "s:v", "GAKN", GetAttachedKeyName, "getattachedkeyname"},
};

} // namespace menubutton_cmds

core::CommandTable CMenuButton::Commands() {
    return menubutton_cmds::ButtonCommands;
}

core::CommandTable CMenuToggleButton::Commands() {
    return menubutton_cmds::ToggleCommands;
}

core::CommandTable CMenuInputSelector::Commands() {
    return menubutton_cmds::SelectorCommands;
}

} // namespace ui
