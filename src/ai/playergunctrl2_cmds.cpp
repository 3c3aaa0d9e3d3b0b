// The script commands of "cplayergunctrl2"; the gun turret's commands reach it through the registry parent.
// Instance commands need the template's current instance; "both" commands change the current instance when
// there is one and the template's defaults otherwise. Angles are given in degrees.
#include <algorithm>
#include <cmath>

#include "ai/playergunctrl2.h"
#include "ai/sharedcmds.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "sim/objcontainer.h"
#include "world/obj.h"

namespace actors {
namespace playergunctrl2_cmds {

using sharedcmds::DegreesToRadians;
constexpr float RadiansToDegrees = 57.29578f;

CPlayerGunCtrl2Instance* Current(core::CBase* o) {
    return dynamic_cast<CPlayerGunCtrl2Instance*>(core::Self<CPlayerGunCtrl2>(o)->GetCurrentInstance());
}

constexpr auto Instance = &world::CurrentInstance<CPlayerGunCtrl2Instance>;
using OnInstance = core::On<Instance>;

PlayerGunSettings* Settings(core::CBase* o, core::CCommandPrototype*) {
    if (CPlayerGunCtrl2Instance* i = Current(o))
        return &i->PlayerSettings();
    return &core::Self<CPlayerGunCtrl2>(o)->playerSettings;
}
using OnSettings = core::On<&Settings>;

// Turn accelerations are given in degrees per second squared (negative ones as 0, one past the float range as the
// largest there is) and kept in radians.
struct AccelerationIn {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float degrees) { return core::AtLeast<0>::Apply(degrees) * DegreesToRadians; }
};
struct AccelerationOut {
    static float Apply(float radians) { return radians * RadiansToDegrees; }
};

constexpr char noSeenObject[] = "playergunctrl2: seeobject doesn't exist!.";

bool CmdSeeContainerObj(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    core::CBase* object = core::LookupArgument(p->ArgString(0));
    if (object == nullptr)
        return p->FailFor(o, "playergunctrl2: seecontainer doesn't exist!.");
    sim::CObjContainer* container = sim::AsContainer(object);
    if (container == nullptr)
        return p->FailFor(o, "playergunctrl2: tested object is not a container!.");
    p->SetResultBool(0, i->SeeContainerObject(*container));
    return true;
}

bool CmdGetSeenContainerObj(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    const world::CObj* seen = i->SeenObject();
    p->SetResultString(0, seen != nullptr ? seen->GetName() : std::string());
    return true;
}

bool CmdSetFocusContainer(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    sim::CObjContainer* container = sharedcmds::ContainerAt(o, p, "focus container not valid.");
    if (container == nullptr)
        return false;
    i->SetFocusContainer(container);
    return true;
}

// A side (its sign, so any number) and an angle in degrees, stored as it is: the angle only bounds the share of the
// camera's pull (an infinite one gives a share of 0, or 1 when negative). The third value (the other side's angle) is
// accepted and has no use, so it may be any number too.
template <float CPlayerGunCtrl2Instance::*Side, float CPlayerGunCtrl2Instance::*Angle>
bool SetViewRestriction(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    const float angle = p->ArgFloat(1) * DegreesToRadians;
    if (std::isnan(angle))
        return p->FailFor(o, "value out of range.");
    const float side = p->ArgFloat(0);
    i->*Side = side > 0 ? 1.0f : side < 0 ? -1.0f : 0.0f;
    i->*Angle = angle;
    return true;
}

} // namespace playergunctrl2_cmds

core::CommandTable CPlayerGunCtrl2::Commands() {
    using namespace playergunctrl2_cmds;
    using I = CPlayerGunCtrl2Instance;
    using S = PlayerGunSettings;
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"seeobject", "b:s", "SEEO", sharedcmds::SeeObject<I, noSeenObject>, "'bool' seeobject 'string'", LevelObjects},
        {"seecontainerobj", "b:s", "SECO", CmdSeeContainerObj, "'bool' seecontainerobj 'string'", LevelObjects},
        {"getseencontainerobj", "s:v", "GSCB", CmdGetSeenContainerObj, "'string' getseencontainerobj", LevelObjects},
        {"setviewangle", "v:f", "SVWA", OnSettings::Set<&S::viewCos, sharedcmds::DegreesToCosine>,
         "setviewangle 'real' [0-180]", LevelObjects},
        {"setviewdist", "v:f", "SVDS", OnSettings::Set<&S::viewDistance, core::Clamp<0, 65536>>, "setviewdist 'real'",
         LevelObjects},
        {"sethooklimithoriz", "v:ff", "SHLH",
         sharedcmds::SetAngleLimits<&Settings, &S::hookHorizLower, &S::hookHorizUpper>,
         "sethooklimithoriz 'real' 'real'", LevelObjects},
        {"sethooklimitvert", "v:ff", "SHLV",
         sharedcmds::SetAngleLimits<&Settings, &S::hookVertLower, &S::hookVertUpper>, "sethooklimitvert 'real' 'real'",
         LevelObjects},
        {"setfocuscontainer", "v:s", "SFSC", CmdSetFocusContainer, "setfocuscontainer 'string'", LevelObjects},
        {"setautofireflag", "v:b", "SAFF", OnSettings::Set<&S::autofire>, "setautofireflag [1|0]", LevelObjects},
        {"getautofireflag", "b:v", "GAFF", OnSettings::Get<&S::autofire>, "[1|0] getautofireflag", LevelObjects},
        {"setviewrestrictflag", "v:b", "SVRF", OnInstance::Set<&I::viewRestrict>, "setviewrestrictflag [1|0]",
         LevelObjects},
        {"getviewrestrictflag", "b:v", "GVRF", OnInstance::Get<&I::viewRestrict>, "[1|0] setviewrestrictflag",
         LevelObjects},
        {"setviewrestrictfocusdist", "v:f", "SVRD", OnInstance::Set<&I::viewRestrictFocusDistance>,
         "setviewrestrictfocusdist [0 - X]", LevelObjects},
        {"getviewrestrictfocusdist", "f:v", "GVRD", OnInstance::Get<&I::viewRestrictFocusDistance>,
         "'real' getviewrestrictfocusdist", LevelObjects},
        {"setviewrestrictturretvals", "v:fff", "SVTV",
         SetViewRestriction<&I::turretRestrictSide, &I::turretRestrictAngle>,
         "setviewrestrictturretvals [-1|0|+1] [left in degrees] [right in degrees]", core::Numbers::Any, LevelObjects},
        {"setviewrestrictmountvals", "v:fff", "SVMV", SetViewRestriction<&I::mountRestrictSide, &I::mountRestrictAngle>,
         "setviewrestrictmountvals [-1|0|+1] [down in degrees] [up in degrees]", core::Numbers::Any, LevelObjects},
        {"setturretturnacc", "v:f", "STTA", OnSettings::Set<&S::turretTurnAcc, AccelerationIn>,
         "setturretturnacc 'real'", LevelObjects},
        {"getturretturnacc", "f:v", "GTTA", OnSettings::Get<&S::turretTurnAcc, AccelerationOut>,
         "'real' getturretturnacc", LevelObjects},
        {"setmountturnacc", "v:f", "SMTA", OnSettings::Set<&S::mountTurnAcc, AccelerationIn>, "setmountturnacc 'real'",
         LevelObjects},
        {"getmountturnacc", "f:v", "GMTA", OnSettings::Get<&S::mountTurnAcc, AccelerationOut>, "'real' getmountturnacc",
         LevelObjects},
    };
    return rows;
}

} // namespace actors
