// The script commands of "cmenuscroller".
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "ui/menucommands.h"
#include "ui/menuscroller.h"

namespace ui {
namespace menuscroller_cmds {

// The axis is a template argument because a command row takes a plain function with no room for
// extra data. It is independent of drawHorizontal, so a script can ask for the range across the
// list as well.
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
    using enum core::Mark;
    // The setters bind straight to the fields, so they neither fire "onmodifysliders" nor move
    // entries already listed. Viewport size and direction are used for layout when an entry is
    // added or removed, so a script should set them before filling the list. The offset is added
    // to the content's position: with a slider maximum of 55, the end of a horizontal list comes
    // into view at an x offset of about -55. The x and y variants change one component and leave
    // the other.
    static const core::CommandDef rows[] = {
        {"setviewportpos", "v:ff", "STVP", core::Set<&S::viewportPos>, "setviewportpos 'real:x' 'real:y'",
         LevelObjects},
        {"setviewportsize", "v:ff", "STVS", core::Set<&S::viewportSize>, "setviewportsize 'real:x' 'real:y'",
         LevelObjects},
        {"setspoffset", "v:ff", "SSPO", core::Set<&S::scrollOffset>, "setspoffset 'real:x' 'real:y'", LevelObjects},
        {"setspoffsetx", "v:f", "SPOX", core::Set<core::Part<&S::scrollOffset, &math::Vec2::x>>,
         "setspoffsetx 'real:x'", LevelObjects},
        {"setspoffsety", "v:f", "SPOY", core::Set<core::Part<&S::scrollOffset, &math::Vec2::y>>,
         "setspoffsety 'real:y'", LevelObjects},
        {"addviewportchild", "v:s", "AVPC", core::Call<&S::AddViewportChild>, "addviewportchild 'string'",
         LevelObjects},
        {"removeviewportchild", "v:s", "RVPC", core::Call<&S::RemoveViewportChild>, "removeviewportchild 'string'",
         LevelObjects},
        {"getspslidermaxx", "i:v", "GSXX", SliderMax<true>, "getspslidermaxx", LevelObjects},
        {"getspslidermaxy", "i:v", "GSXY", SliderMax<false>, "getspslidermaxy", LevelObjects},
        {"getspsliderminx", "i:v", "GSIX", SliderMin<true>, "getspsliderminx", LevelObjects},
        {"getspsliderminy", "i:v", "GSIY", SliderMin<false>, "getspsliderminy", LevelObjects},
        {"setdrawhorizontal", "v:b", "SDRH", core::Set<&S::drawHorizontal>, "setdrawhorizontal 'bool'", LevelObjects},
    };
    return rows;
}

} // namespace ui
