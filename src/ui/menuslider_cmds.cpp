// The script commands of "cmenuslider".
#include <cmath>
#include <vector>

#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "ui/menucommands.h"
#include "ui/menuslider.h"

namespace ui {
namespace menuslider_cmds {

// Slider values are whole numbers: given and reported rounded half up.
struct RoundedHalfUp {
    // Halves go towards positive infinity: 2.5 becomes 3 and -2.5 becomes -2, where std::round
    // would give -3.
    static float Apply(float value) { return std::floor(value + 0.5f); }
};

// Only a change raises "onsliderchange".
bool SetCurrent(core::CBase* o, core::CCommandPrototype* p) {
    CMenuSlider* slider = core::Self<CMenuSlider>(o);
    const float v = RoundedHalfUp::Apply(p->ArgFloat(0));
    // Rounding leaves infinity and NaN as they are, so testing the rounded number catches both.
    // The test must precede the comparison below: NaN differs from everything and would be stored.
    if (!std::isfinite(v))
        return p->FailFor(o, "value out of range.");
    // A smooth drag can leave 49.6 in value, so setting 50 then counts as a change. Notify comes
    // last because its handler may delete the slider.
    if (v != slider->value) {
        slider->value = v;
        slider->Notify();
    }
    return true;
}
bool AddFillColor(core::CBase* o, core::CCommandPrototype* p) {
    // The script's signed number keeps its 32 bits as an unsigned colour, so -1 becomes
    // 0xFFFFFFFF. Nothing is filled until the list holds two colours; each further one adds a
    // segment and shortens the others.
    core::Self<CMenuSlider>(o)->fillColors.push_back(static_cast<uint32_t>(p->ArgInt(0)));
    return true;
}
// Sets the colour at the index; an index just past the end appends, any other outside the list fails.
bool SetFillColor(core::CBase* o, core::CCommandPrototype* p) {
    std::vector<uint32_t>& colors = core::Self<CMenuSlider>(o)->fillColors;
    const int32_t index = p->ArgInt(0);
    // With three colours, 0 to 2 replace, 3 appends and 4 fails, so the list never gets a gap.
    if (index < 0 || static_cast<size_t>(index) > colors.size())
        return p->FailFor(o, "index out of range!");
    if (static_cast<size_t>(index) == colors.size())
        colors.push_back(static_cast<uint32_t>(p->ArgInt(1)));
    else
        colors[static_cast<size_t>(index)] = static_cast<uint32_t>(p->ArgInt(1));
    return true;
}

} // namespace menuslider_cmds

// The minimum and maximum setters are bound straight to their fields: they neither call Notify nor
// pull value inside the new bounds, which is left to the next step or drag. Their getters need no
// rounding, because the defaults and the stored numbers are whole. The current value is rounded on
// reading, since dragging can leave a fraction.
core::CommandTable CMenuSlider::Commands() {
    using S = CMenuSlider;
    using menuslider_cmds::RoundedHalfUp;
    using enum core::Mark;
    // The rows are static so that they outlive the call. A fader texture can be replaced at any
    // time: currentFader points at one of the three fields, and the next draw reads it afresh.
    static const core::CommandDef rows[] = {
        {"setsliderminvalue", "v:f", "SSMV", core::Set<&S::minimum, core::Finite<RoundedHalfUp>>,
         "setsliderminvalue 'int'", LevelObjects},
        {"getsliderminvalue", "i:v", "SGMV", core::Get<&S::minimum>, "getsliderminvalue", LevelObjects},
        {"setslidermaxvalue", "v:f", "SSXV", core::Set<&S::maximum, core::Finite<RoundedHalfUp>>,
         "setslidermaxvalue 'int'", LevelObjects},
        {"getslidermaxvalue", "i:v", "SGXV", core::Get<&S::maximum>, "getslidermaxvalue", LevelObjects},
        {"setslidercurrentvalue", "v:f", "SSCV", menuslider_cmds::SetCurrent, "setslidercurrentvalue 'int'",
         LevelObjects},
        {"getslidercurrentvalue", "i:v", "SGCV", core::Get<&S::value, RoundedHalfUp>, "getslidercurrentvalue",
         LevelObjects},
        {"setfadersize", "v:ff", "SFAS", core::Set<&S::faderSize>, "setfadersize 'float' 'float'", LevelObjects},
        {"setfaderlinestart", "v:f", "SFLS", core::Set<&S::lineStart>, "setfaderlinestart 'float'", LevelObjects},
        {"setfaderlineend", "v:f", "SFLE", core::Set<&S::lineEnd>, "setfaderlineend 'float'", LevelObjects},
        {"setfadernormtex", "v:sffff", "SFNT", SetTexRectField<&S::faderNormal>,
         "setfadernormtex 'string' 'float' 'float' 'float' 'float'", LevelObjects},
        {"setfaderovertex", "v:sffff", "SFOT", SetTexRectField<&S::faderOver>,
         "setfaderovertex 'string' 'float' 'float' 'float' 'float'", LevelObjects},
        {"setfaderclicktex", "v:sffff", "SFCT", SetTexRectField<&S::faderClick>,
         "setfaderclicktex 'string' 'float' 'float' 'float' 'float'", LevelObjects},
        {"setdrawhorizontal", "v:b", "STDH", core::Set<&S::drawHorizontal>, "setdrawhorizontal 'bool'", LevelObjects},
        {"setsliderfilldraw", "v:b", "STFD", core::Set<&S::fillDraw>, "setsliderfilldraw 'bool'", LevelObjects},
        {"addsliderfillcolor", "v:i", "ASFC", menuslider_cmds::AddFillColor, "addsliderfillcolor 'color:int'",
         LevelObjects},
        {"setsliderfillcolor", "v:ii", "SSFC", menuslider_cmds::SetFillColor,
         "setsliderfillcolor 'index:int' 'color:int'", LevelObjects},
        {"setsliderfillpos", "v:ff", "SSFP", core::Set<&S::fillPos>, "setsliderfillpos 'float' 'float'", LevelObjects},
        {"setsliderfillsize", "v:ff", "SSFS", core::Set<&S::fillSize>, "setsliderfillsize 'float' 'float'",
         LevelObjects},
        {"setsmoothfader", "v:b", "SSMF", core::Set<&S::smooth>, "setsmoothfader 'bool'", LevelObjects},
        {"incslidervalue", "v:v", "INSV", core::Call<&S::Increment>, "incslidervalue", LevelObjects},
        {"decslidervalue", "v:v", "DESV", core::Call<&S::Decrement>, "decslidervalue", LevelObjects},
        {"setfadercolor", "v:i", "STFC", core::Set<&S::faderColor>, "setfadercolor 'int'", LevelObjects},
    };
    return rows;
}

} // namespace ui
