// The script commands of "cmenuscroller".
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "ui/menuscroller.h"

namespace ui {
namespace menuscroller_cmds {

CMenuScroller* S(core::CBase* o) {
    return static_cast<CMenuScroller*>(o);
}

bool SetViewportPos(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->viewportPos = {p->ArgFloat(0), p->ArgFloat(1)};
    return true;
}
bool SetViewportSize(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->viewportSize = {p->ArgFloat(0), p->ArgFloat(1)};
    return true;
}
bool SetOffset(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->scrollOffset = {p->ArgFloat(0), p->ArgFloat(1)};
    return true;
}
bool SetOffsetX(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->scrollOffset.x = p->ArgFloat(0);
    return true;
}
bool SetOffsetY(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->scrollOffset.y = p->ArgFloat(0);
    return true;
}
bool AddChild(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->AddViewportChild(p->ArgString(0));
    return true;
}
bool RemoveChild(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->RemoveViewportChild(p->ArgString(0));
    return true;
}
template <bool Horizontal> bool SliderMax(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, S(o)->SliderMax(Horizontal));
    return true;
}
template <bool Horizontal> bool SliderMin(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, S(o)->SliderMin(Horizontal));
    return true;
}
bool SetDrawHorizontal(core::CBase* o, core::CCommandPrototype* p) {
    S(o)->drawHorizontal = p->ArgBool(0);
    return true;
}

const core::CommandDef ScrollerCommands[] = {
    {"setviewportpos", "v:ff", "STVP", SetViewportPos, "setviewportpos 'real:x' 'real:y'"},
    {"setviewportsize", "v:ff", "STVS", SetViewportSize, "setviewportsize 'real:x' 'real:y'"},
    {"setspoffset", "v:ff", "SSPO", SetOffset, "setspoffset 'real:x' 'real:y'"},
    {"setspoffsetx", "v:f", "SPOX", SetOffsetX, "setspoffsetx 'real:x'"},
    {"setspoffsety", "v:f", "SPOY", SetOffsetY, "setspoffsety 'real:y'"},
    {"addviewportchild", "v:s", "AVPC", AddChild, "addviewportchild 'string'"},
    {"removeviewportchild", "v:s", "RVPC", RemoveChild, "removeviewportchild 'string'"},
    {"getspslidermaxx", "i:v", "GSXX", SliderMax<true>, "getspslidermaxx"},
    {"getspslidermaxy", "i:v", "GSXY", SliderMax<false>, "getspslidermaxy"},
    {"getspsliderminx", "i:v", "GSIX", SliderMin<true>, "getspsliderminx"},
    {"getspsliderminy", "i:v", "GSIY", SliderMin<false>, "getspsliderminy"},
    {"setdrawhorizontal", "v:b", "SDRH", SetDrawHorizontal, "setdrawhorizontal 'bool'"},
};

} // namespace menuscroller_cmds

core::CommandTable CMenuScroller::Commands() {
    return menuscroller_cmds::ScrollerCommands;
}

} // namespace ui
