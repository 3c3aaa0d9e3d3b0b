// The script commands of "coffsetctrl2": all act on the instance being commanded through "ctrlcmd".
#include "core/classdescriptor.h"
#include "sim/offsetctrl2.h"

namespace sim {
namespace offsetctrl2_cmds {

// The instance being commanded, or null after failing the command.
COffsetCtrl2Instance* Current(core::CBase* o, core::CCommandPrototype* p) {
    auto* t = dynamic_cast<COffsetCtrl2*>(o);
    auto* i = t != nullptr ? dynamic_cast<COffsetCtrl2Instance*>(t->GetCurrentInstance()) : nullptr;
    if (i == nullptr)
        p->FailFor(o, "call via 'ctrlcmd' only.");
    return i;
}

bool CmdSetLink(core::CBase* o, core::CCommandPrototype* p) {
    COffsetCtrl2Instance* i = Current(o, p);
    if (i == nullptr)
        return false;
    i->ResolveLink(p->ArgString(0));
    return true;
}

bool CmdSetOffset(core::CBase* o, core::CCommandPrototype* p) {
    COffsetCtrl2Instance* i = Current(o, p);
    if (i == nullptr)
        return false;
    i->offset = math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)};
    return true;
}

// Used without normalising.
bool CmdSetRot(core::CBase* o, core::CCommandPrototype* p) {
    COffsetCtrl2Instance* i = Current(o, p);
    if (i == nullptr)
        return false;
    i->rotation = math::Quat{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3)};
    return true;
}

bool CmdSetMask(core::CBase* o, core::CCommandPrototype* p) {
    COffsetCtrl2Instance* i = Current(o, p);
    if (i == nullptr)
        return false;
    i->mask = static_cast<uint8_t>((p->ArgBool(0) ? COffsetCtrl2Instance::AxisX : 0) |
                                   (p->ArgBool(1) ? COffsetCtrl2Instance::AxisY : 0) |
                                   (p->ArgBool(2) ? COffsetCtrl2Instance::AxisZ : 0));
    return true;
}

bool CmdRot(core::CBase* o, core::CCommandPrototype* p) {
    COffsetCtrl2Instance* i = Current(o, p);
    if (i == nullptr)
        return false;
    i->rot = p->ArgBool(0);
    return true;
}

const core::CommandDef Commands[] = {
    {"setlink", "v:s", "STLN", CmdSetLink, "setlink string"},
    {"setoffset", "v:fff", "STOF", CmdSetOffset, "setoffset x y z"},
    {"setrot", "v:ffff", "STRT", CmdSetRot, "setrot x y z w"},
    {"setmask", "v:bbb", "STMK", CmdSetMask, "setmask bool bool bool"},
    {"rot", "v:b", "STUR", CmdRot, "rot bool"},
};

} // namespace offsetctrl2_cmds

core::CommandTable COffsetCtrl2::Commands() {
    return offsetctrl2_cmds::Commands;
}

} // namespace sim
