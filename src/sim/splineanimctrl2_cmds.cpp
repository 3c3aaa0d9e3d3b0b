// The script commands that "csplineanimctrl2" adds to those of "cobjanimctrl2". All but the time-scale pair
// need an instance and are called through "ctrlcmd".
#include "core/classdescriptor.h"
#include "sim/splineanimctrl2.h"

namespace sim {
namespace splineanimctrl2_cmds {

// The instance being commanded, or null after failing the command.
CSplineAnimCtrl2Instance* Current(core::CBase* o, core::CCommandPrototype* p) {
    CObjAnimCtrl2* t = CObjAnimCtrl2::Cast(o);
    auto* i = t != nullptr ? dynamic_cast<CSplineAnimCtrl2Instance*>(t->GetCurrentInstance()) : nullptr;
    if (i == nullptr)
        p->FailFor(o, "call via 'ctrlcmd' only.");
    return i;
}

// Metres per second: the world has 10 units per metre.
bool CmdGetLinVelV(core::CBase* o, core::CCommandPrototype* p) {
    CSplineAnimCtrl2Instance* i = Current(o, p);
    if (i == nullptr)
        return false;
    const math::Vec3 v = i->GetLinearVelocity();
    p->SetResultVector(0, v.x / 10, v.y / 10, v.z / 10);
    return true;
}

bool CmdSetTurn(core::CBase* o, core::CCommandPrototype* p) {
    CSplineAnimCtrl2Instance* i = Current(o, p);
    if (i == nullptr)
        return false;
    i->turn = p->ArgBool(0);
    return true;
}

bool CmdGoto(core::CBase* o, core::CCommandPrototype* p) {
    CSplineAnimCtrl2Instance* i = Current(o, p);
    if (i == nullptr)
        return false;
    i->Goto(p->ArgFloat(0));
    return true;
}

bool CmdGetProgress(core::CBase* o, core::CCommandPrototype* p) {
    CSplineAnimCtrl2Instance* i = Current(o, p);
    if (i == nullptr)
        return false;
    p->SetResultFloat(0, i->GetProgress());
    return true;
}

const core::CommandDef Commands[] = {
    {"settimescale", "v:f", "STTS", CmdAnimSetTimeScale, "settimescale REAL"},
    {"gettimescalestore", "f:v", "GTST", CmdAnimGetTimeScale, "REAL gettimescalestore"},
    {"getlinvelv", "3:v", "GLVS", CmdGetLinVelV, "'VECTOR' getlinvelv"},
    {"setturn", "v:b", "STRN", CmdSetTurn, "setturn 0|1"},
    {"goto", "v:f", "GOTO", CmdGoto, "goto [0...1]"},
    {"getprogress", "f:v", "GTPR", CmdGetProgress, "'REAL' getprogress"},
};

} // namespace splineanimctrl2_cmds

core::CommandTable CSplineAnimCtrl2::Commands() {
    return splineanimctrl2_cmds::Commands;
}

} // namespace sim
