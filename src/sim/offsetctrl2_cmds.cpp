// The script commands of "coffsetctrl2": all act on the instance being commanded through "ctrlcmd".
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "sim/offsetctrl2.h"
#include "world/ctrl2.h"

namespace sim {
namespace offsetctrl2_cmds {

using Current = core::On<&world::CurrentInstance<COffsetCtrl2Instance>>;

bool CmdSetMask(core::CBase* o, core::CCommandPrototype* p) {
    COffsetCtrl2Instance* i = world::CurrentInstance<COffsetCtrl2Instance>(o, p);
    if (i == nullptr)
        return false;
    // Replaces the whole mask, so an axis given as false stops following: true, false, true gives
    // 1 | 0 | 4 = 5, and y stays the object's own.
    i->mask = static_cast<uint8_t>((p->ArgBool(0) ? COffsetCtrl2Instance::AxisX : 0) |
                                   (p->ArgBool(1) ? COffsetCtrl2Instance::AxisY : 0) |
                                   (p->ArgBool(2) ? COffsetCtrl2Instance::AxisZ : 0));
    return true;
}

} // namespace offsetctrl2_cmds

core::CommandTable COffsetCtrl2::Commands() {
    using offsetctrl2_cmds::Current;
    using enum core::Mark;
    // setlink takes the offset and rotation itself, at once or when a waiting name is found later,
    // and overwrites what setoffset and setrot stored before that moment. An offset given with rot
    // on is read in the link's frame.
    static const core::CommandDef rows[] = {
        {"setlink", "v:s", "STLN", Current::Call<&COffsetCtrl2Instance::ResolveLink>, "setlink string", LevelObjects},
        {"setoffset", "v:fff", "STOF", Current::Set<&COffsetCtrl2Instance::offset>, "setoffset x y z", LevelObjects},
        {"setrot", "v:ffff", "STRT", Current::Set<&COffsetCtrl2Instance::rotation>, "setrot x y z w", LevelObjects},
        {"setmask", "v:bbb", "STMK", offsetctrl2_cmds::CmdSetMask, "setmask bool bool bool", LevelObjects},
        {"rot", "v:b", "STUR", Current::Set<&COffsetCtrl2Instance::rot>, "rot bool", LevelObjects},
    };
    return rows;
}

} // namespace sim
