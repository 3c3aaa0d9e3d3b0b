// The script commands of "cmenuscroller".
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "ui/menucommands.h"
#include "ui/menuscroller.h"

namespace ui {
namespace menuscroller_cmds {

template <bool Horizontal> bool SliderMax(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, core::Self<CMenuScroller>(o)->SliderMax(Horizontal));
    return true;
}
template <bool Horizontal> bool SliderMin(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, core::Self<CMenuScroller>(o)->SliderMin(Horizontal));
    return true;
}

} // namespace menuscroller_cmds

core::CommandTable CMenuScroller::Commands() {
    using S = CMenuScroller;
    using menuscroller_cmds::SliderMax;
    using menuscroller_cmds::SliderMin;
    static const core::CommandDef rows[] = {
        {"setviewportpos", "v:ff", "STVP", core::Set<&S::viewportPos>, "setviewportpos 'real:x' 'real:y'"},
        {"setviewportsize", "v:ff", "STVS", core::Set<&S::viewportSize>, "setviewportsize 'real:x' 'real:y'"},
        {"setspoffset", "v:ff", "SSPO", core::Set<&S::scrollOffset>, "setspoffset 'real:x' 'real:y'"},
        {"setspoffsetx", "v:f", "SPOX", core::Set<core::Part<&S::scrollOffset, &math::Vec2::x>>,
         "setspoffsetx 'real:x'"},
        {"setspoffsety", "v:f", "SPOY", core::Set<core::Part<&S::scrollOffset, &math::Vec2::y>>,
         "setspoffsety 'real:y'"},
        {"addviewportchild", "v:s", "AVPC", core::Call<&S::AddViewportChild>, "addviewportchild 'string'"},
        {"removeviewportchild", "v:s", "RVPC", core::Call<&S::RemoveViewportChild>, "removeviewportchild 'string'"},
        {"getspslidermaxx", "i:v", "GSXX", SliderMax<true>, "getspslidermaxx"},
        {"getspslidermaxy", "i:v", "GSXY", SliderMax<false>, "getspslidermaxy"},
        {"getspsliderminx", "i:v", "GSIX", SliderMin<true>, "getspsliderminx"},
        {"getspsliderminy", "i:v", "GSIY", SliderMin<false>, "getspsliderminy"},
        {"setdrawhorizontal", "v:b", "SDRH", core::Set<&S::drawHorizontal>, "setdrawhorizontal 'bool'"},
    };
    return rows;
}

} // namespace ui
