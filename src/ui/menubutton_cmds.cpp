// The script commands of "cmenubutton", "cmenutogglebutton" and "cmenuinputselector".
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "ui/menubutton.h"
#include "ui/menucommands.h"

namespace ui {
namespace menubutton_cmds {

// Copies one way only: previousInput is left as it was, so a repeated call gives the same result.
// With nothing recorded yet it holds its initial -1, and that is what gets attached.
bool RestoreOldInput(core::CBase* o, core::CCommandPrototype*) {
    CMenuInputSelector* selector = core::Self<CMenuInputSelector>(o);
    selector->attachedInput = selector->previousInput;
    return true;
}

} // namespace menubutton_cmds

core::CommandTable CMenuButton::Commands() {
    using enum core::Mark;
    // The signature's one string and four floats are the five arguments that TexRectFromArgs
    // reads. The rows are static, so they are built on the first call and shared by later ones.
    static const core::CommandDef rows[] = {
        {"setclicktex", "v:sffff", "STCT", SetTexRectField<&CMenuButton::clickTexture>,
         "setclicktex 'string' 'float' 'float' 'float' 'float'", LevelObjects},
    };
    return rows;
}

core::CommandTable CMenuToggleButton::Commands() {
    using T = CMenuToggleButton;
    using enum core::Mark;
    // "settoggle" goes through RequestToggle instead of writing the field, so the veto applies to
    // it. "setallowtoggle" writes its flag directly and toggles nothing by itself.
    static const core::CommandDef rows[] = {
        {"settoggle", "v:b", "STOG", core::Call<&T::RequestToggle>, "settoggle 'bool'", LevelObjects},
        {"istoggled", "b:v", "GTOG", core::Get<&T::toggled>, "istoggled", LevelObjects},
        {"setallowtoggle", "v:b", "STAT", core::Set<&T::allowToggle>, "setallowtoggle 'bool'", LevelObjects},
    };
    return rows;
}

core::CommandTable CMenuInputSelector::Commands() {
    using S = CMenuInputSelector;
    using enum core::Mark;
    // The setters here write their fields directly: "setattachedinput" stores the number without
    // starting a detection or firing an event.
    static const core::CommandDef rows[] = {
        {"setattachedinput", "v:i", "STAI", core::Set<&S::attachedInput>, "setattachedinput 'int'", LevelObjects},
        {"getattachedinput", "i:v", "GTAI", core::Get<&S::attachedInput>, "getattachedinput", LevelObjects},
        {"setgameaction", "v:i", "STGA", core::Set<&S::gameAction>, "setgameaction 'int'", LevelObjects},
        {"getgameaction", "i:v", "GTGA", core::Get<&S::gameAction>, "getgameaction", LevelObjects},
        {"setaxisallowed", "v:b", "STAA", core::Set<&S::axisAllowed>, "setaxisallowed 'bool'", LevelObjects},
        {"restoreoldinput", "v:v", "RSOI", menubutton_cmds::RestoreOldInput, "restoreoldinput", LevelObjects},
        {"getattachedkeyname", "s:v", "GAKN", core::Get<&S::keyName>, "getattachedkeyname", LevelObjects},
    };
    return rows;
}

} // namespace ui
