// The script commands that "csplineanimctrl2" adds to those of "cobjanimctrl2". All but the time-scale pair
// need an instance and are called through "ctrlcmd".
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "sim/splineanimctrl2.h"
#include "world/ctrl2.h"

namespace sim {
namespace splineanimctrl2_cmds {

// Metres per second: the world has 10 units per metre.
bool CmdGetLinVelV(core::CBase* o, core::CCommandPrototype* p) {
    CSplineAnimCtrl2Instance* i = world::CurrentInstance<CSplineAnimCtrl2Instance>(o, p);
    if (i == nullptr)
        return false;
    const math::Vec3 v = i->GetLinearVelocity();
    p->SetResultVector(0, v.x / 10, v.y / 10, v.z / 10);
    return true;
}

} // namespace splineanimctrl2_cmds

core::CommandTable CSplineAnimCtrl2::Commands() {
    using Current = core::On<&world::CurrentInstance<CSplineAnimCtrl2Instance>>;
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"settimescale", "v:f", "STTS", CmdAnimSetTimeScale, "settimescale REAL", LevelObjects},
        {"gettimescalestore", "f:v", "GTST", CmdAnimGetTimeScale, "REAL gettimescalestore", LevelObjects},
        {"getlinvelv", "3:v", "GLVS", splineanimctrl2_cmds::CmdGetLinVelV, "'VECTOR' getlinvelv", LevelObjects},
        {"setturn", "v:b", "STRN", Current::Set<&CSplineAnimCtrl2Instance::turn>, "setturn 0|1", LevelObjects},
        // Fractions above 1, an infinite one too, act as 1; one below 0 is not clamped, so -inf, which would seek
        // to a time infinitely before the first sample, is refused.
        {"goto", "v:f", "GOTO", Current::Call<&CSplineAnimCtrl2Instance::Goto, core::UnboundedAbove<>>, "goto [0...1]",
         LevelObjects},
        {"getprogress", "f:v", "GTPR", Current::Call<&CSplineAnimCtrl2Instance::GetProgress>, "'REAL' getprogress",
         LevelObjects},
    };
    return rows;
}

} // namespace sim
