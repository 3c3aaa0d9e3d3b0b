// The script commands of "cmenucoloranim" and "cmenutransanim".
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "ui/menuanim.h"

namespace ui {
namespace {

CMenuTransAnim* T(core::CBase* o) {
    return static_cast<CMenuTransAnim*>(o);
}

bool AddColorSample(core::CBase* o, core::CCommandPrototype* p) {
    static_cast<CMenuColorAnim*>(o)->AddSample(p->ArgFloat(0), static_cast<uint32_t>(p->ArgInt(1)));
    return true;
}
bool AddTransSample(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->AddTranslation(p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2));
    return true;
}
bool AddRotSample(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->AddRotation(p->ArgFloat(0), p->ArgFloat(1));
    return true;
}
bool AddScaleSample(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->AddScale(p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2));
    return true;
}

const core::CommandDef ColorAnimCommands[] = {
    {"addcolorsample", "v:fi", "ATCO", AddColorSample, "addcolorsample 'time (float)' 'color (int)' "},
};

const core::CommandDef TransAnimCommands[] = {
    {"addtranssample", "v:fff", "ATRA", AddTransSample, "addtranssample 'time (float)' 'x (float)' 'y (float)' "},
    {"addrotsample", "v:ff", "AROT", AddRotSample, "addrotsample 'time (float)' 'angle (float)' "},
    {"addscalesample", "v:fff", "ASCL", AddScaleSample, "addscalesample 'time (float)' 'x (float)' 'y (float)' "},
};

} // namespace

core::CommandTable CMenuColorAnim::Commands() {
    return ColorAnimCommands;
}

core::CommandTable CMenuTransAnim::Commands() {
    return TransAnimCommands;
}

} // namespace ui
