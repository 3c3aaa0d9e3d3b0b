// The script commands of "cmenuslider".
#include <cmath>

#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "ui/menuslider.h"

namespace ui {
namespace menuslider_cmds {

CMenuSlider* S(core::CBase* o) {
    return static_cast<CMenuSlider*>(o);
}
float Rounded(core::CCommandPrototype* p) {
    return std::floor(p->ArgFloat(0) + 0.5f);
}
TexRect Tex(core::CCommandPrototype* p) {
    return CMenuElement::LoadTexRect(p->ArgString(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3), p->ArgFloat(4));
}

bool SetMin(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->minimum = Rounded(p);
    return true;
}
bool GetMin(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, static_cast<int32_t>(S(o)->minimum));
    return true;
}
bool SetMax(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->maximum = Rounded(p);
    return true;
}
bool GetMax(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, static_cast<int32_t>(S(o)->maximum));
    return true;
}
bool SetCurrent(core::CBase* o, core::CCommandPrototype* p) {
    const float v = Rounded(p);
    if (v != S(o)->value) {
        S(o)->value = v;
        S(o)->Notify();
    }
    return true;
}
bool GetCurrent(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, static_cast<int32_t>(std::floor(S(o)->value + 0.5f)));
    return true;
}
bool SetFaderSize(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->faderSize = {p->ArgFloat(0), p->ArgFloat(1)};
    return true;
}
bool SetLineStart(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->lineStart = p->ArgFloat(0);
    return true;
}
bool SetLineEnd(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->lineEnd = p->ArgFloat(0);
    return true;
}
bool SetNormTex(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->faderNormal = Tex(p);
    return true;
}
bool SetOverTex(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->faderOver = Tex(p);
    return true;
}
bool SetClickTex(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->faderClick = Tex(p);
    return true;
}
bool SetDrawHorizontal(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->drawHorizontal = p->ArgBool(0);
    return true;
}
bool SetFillDraw(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->fillDraw = p->ArgBool(0);
    return true;
}
bool AddFillColor(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->fillColors.push_back(static_cast<uint32_t>(p->ArgInt(0)));
    return true;
}
// Sets the colour at the index; an index just past the end appends, any other outside the list fails.
bool SetFillColor(core::CBase* o, core::CCommandPrototype* p) {
    std::vector<uint32_t>& colors = S(o)->fillColors;
    const int32_t index = p->ArgInt(0);
    if (index < 0 || static_cast<size_t>(index) > colors.size())
        return p->FailFor(o, "index out of range!");
    if (static_cast<size_t>(index) == colors.size())
        colors.push_back(static_cast<uint32_t>(p->ArgInt(1)));
    else
        colors[static_cast<size_t>(index)] = static_cast<uint32_t>(p->ArgInt(1));
    return true;
}
bool SetFillPos(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->fillPos = {p->ArgFloat(0), p->ArgFloat(1)};
    return true;
}
bool SetFillSize(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->fillSize = {p->ArgFloat(0), p->ArgFloat(1)};
    return true;
}
bool SetSmooth(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->smooth = p->ArgBool(0);
    return true;
}
bool Inc(core::CBase* o, core::CCommandPrototype*) {
    S(o)->Increment();
    return true;
}
bool Dec(core::CBase* o, core::CCommandPrototype*) {
    S(o)->Decrement();
    return true;
}
bool SetFaderColor(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->faderColor = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}

const core::CommandDef SliderCommands[] = {
    {"setsliderminvalue", "v:f", "SSMV", SetMin, "setsliderminvalue 'int'"},
    {"getsliderminvalue", "i:v", "SGMV", GetMin, "getsliderminvalue"},
    {"setslidermaxvalue", "v:f", "SSXV", SetMax, "setslidermaxvalue 'int'"},
    {"getslidermaxvalue", "i:v", "SGXV", GetMax, "getslidermaxvalue"},
    {"setslidercurrentvalue", "v:f", "SSCV", SetCurrent, "setslidercurrentvalue 'int'"},
    {"getslidercurrentvalue", "i:v", "SGCV", GetCurrent, "getslidercurrentvalue"},
    {"setfadersize", "v:ff", "SFAS", SetFaderSize, "setfadersize 'float' 'float'"},
    {"setfaderlinestart", "v:f", "SFLS", SetLineStart, "setfaderlinestart 'float'"},
    {"setfaderlineend", "v:f", "SFLE", SetLineEnd, "setfaderlineend 'float'"},
    {"setfadernormtex", "v:sffff", "SFNT", SetNormTex, "setfadernormtex 'string' 'float' 'float' 'float' 'float'"},
    {"setfaderovertex", "v:sffff", "SFOT", SetOverTex, "setfaderovertex 'string' 'float' 'float' 'float' 'float'"},
    {"setfaderclicktex", "v:sffff", "SFCT", SetClickTex, "setfaderclicktex 'string' 'float' 'float' 'float' 'float'"},
    {"setdrawhorizontal", "v:b", "STDH", SetDrawHorizontal, "setdrawhorizontal 'bool'"},
    {"setsliderfilldraw", "v:b", "STFD", SetFillDraw, "setsliderfilldraw 'bool'"},
    {"addsliderfillcolor", "v:i", "ASFC", AddFillColor, "addsliderfillcolor 'color:int'"},
    {"setsliderfillcolor", "v:ii", "SSFC", SetFillColor, "setsliderfillcolor 'index:int' 'color:int'"},
    {"setsliderfillpos", "v:ff", "SSFP", SetFillPos, "setsliderfillpos 'float' 'float'"},
    {"setsliderfillsize", "v:ff", "SSFS", SetFillSize, "setsliderfillsize 'float' 'float'"},
    {"setsmoothfader", "v:b", "SSMF", SetSmooth, "setsmoothfader 'bool'"},
    {"incslidervalue", "v:v", "INSV", Inc, "incslidervalue"},
    {"decslidervalue", "v:v", "DESV", Dec, "decslidervalue"},
    {"setfadercolor", "v:i", "STFC", SetFaderColor, "setfadercolor 'int'"},
};

} // namespace menuslider_cmds

core::CommandTable CMenuSlider::Commands() {
    return menuslider_cmds::SliderCommands;
}

} // namespace ui
