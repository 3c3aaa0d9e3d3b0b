// The script commands of "cplayergunctrl2"; the gun turret's commands reach it through the registry parent.
// Instance commands need the template's current instance; "both" commands change the current instance when
// there is one and the template's defaults otherwise. Angles are given in degrees.
#include <algorithm>
#include <cmath>

#include "ai/playergunctrl2.h"
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "sim/objcontainer.h"
#include "world/obj.h"

namespace actors {
namespace playergunctrl2_cmds {

constexpr float DegreesToRadians = 0.017453292f;
constexpr float RadiansToDegrees = 57.29578f;

CPlayerGunCtrl2* Template(core::CBase* o) {
    return dynamic_cast<CPlayerGunCtrl2*>(o);
}

CPlayerGunCtrl2Instance* Current(core::CBase* o) {
    CPlayerGunCtrl2* t = Template(o);
    return t != nullptr ? dynamic_cast<CPlayerGunCtrl2Instance*>(t->GetCurrentInstance()) : nullptr;
}

CPlayerGunCtrl2Instance* Instance(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Current(o);
    if (i == nullptr)
        p->FailFor(o, "call via 'ctrlcmd' only.");
    return i;
}

PlayerGunSettings* Settings(core::CBase* o) {
    if (CPlayerGunCtrl2Instance* i = Current(o))
        return &i->player;
    CPlayerGunCtrl2* t = Template(o);
    return t != nullptr ? &t->playerSettings : nullptr;
}

bool Fail(core::CBase* o, core::CCommandPrototype* p, const char* text) {
    return p->Fail("%s.%s - %s", o->GetName().c_str(), p->name.c_str(), text);
}

float Radians(float degrees) {
    return std::clamp(degrees, -180.0f, 180.0f) * DegreesToRadians;
}

bool CmdSeeObject(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    core::CObjManager* kernel = core::GetObjManager();
    core::CBase* object = kernel != nullptr ? kernel->Lookup(p->ArgString(0)) : nullptr;
    if (object == nullptr)
        return Fail(o, p, "playergunctrl2: seeobject doesn't exist!.");
    const world::CObj* seen = world::AsObj(object);
    p->SetResultBool(0, seen != nullptr && i->CanSee(seen->GetPosition()));
    return true;
}

bool CmdSeeContainerObj(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    core::CObjManager* kernel = core::GetObjManager();
    core::CBase* object = kernel != nullptr ? kernel->Lookup(p->ArgString(0)) : nullptr;
    if (object == nullptr)
        return Fail(o, p, "playergunctrl2: seecontainer doesn't exist!.");
    sim::CObjContainer* container = sim::AsContainer(object);
    if (container == nullptr)
        return Fail(o, p, "playergunctrl2: tested object is not a container!.");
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

bool CmdSetViewAngle(core::CBase* o, core::CCommandPrototype* p) {
    if (PlayerGunSettings* s = Settings(o))
        s->viewCos = std::cos(std::clamp(p->ArgFloat(0), 0.0f, 180.0f) * DegreesToRadians);
    return true;
}

bool CmdSetViewDist(core::CBase* o, core::CCommandPrototype* p) {
    if (PlayerGunSettings* s = Settings(o))
        s->viewDistance = std::clamp(p->ArgFloat(0), 0.0f, 65536.0f);
    return true;
}

bool CmdSetHookLimitHoriz(core::CBase* o, core::CCommandPrototype* p) {
    if (PlayerGunSettings* s = Settings(o)) {
        s->hookHorizLower = Radians(p->ArgFloat(0));
        s->hookHorizUpper = Radians(p->ArgFloat(1));
    }
    return true;
}

bool CmdSetHookLimitVert(core::CBase* o, core::CCommandPrototype* p) {
    if (PlayerGunSettings* s = Settings(o)) {
        s->hookVertLower = Radians(p->ArgFloat(0));
        s->hookVertUpper = Radians(p->ArgFloat(1));
    }
    return true;
}

bool CmdSetFocusContainer(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return Fail(o, p, "missing objectmanager.");
    sim::CObjContainer* container = sim::AsContainer(kernel->Lookup(p->ArgString(0)));
    if (container == nullptr)
        return Fail(o, p, "focus container not valid.");
    i->SetFocusContainer(container);
    return true;
}

bool CmdSetAutofireFlag(core::CBase* o, core::CCommandPrototype* p) {
    if (PlayerGunSettings* s = Settings(o))
        s->autofire = p->ArgBool(0);
    return true;
}

bool CmdGetAutofireFlag(core::CBase* o, core::CCommandPrototype* p) {
    const PlayerGunSettings* s = Settings(o);
    p->SetResultBool(0, s != nullptr && s->autofire);
    return true;
}

bool CmdSetViewRestrictFlag(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    i->viewRestrict = p->ArgBool(0);
    return true;
}

bool CmdGetViewRestrictFlag(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    p->SetResultBool(0, i->viewRestrict);
    return true;
}

bool CmdSetViewRestrictFocusDist(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    i->viewRestrictFocusDistance = p->ArgFloat(0);
    return true;
}

bool CmdGetViewRestrictFocusDist(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    p->SetResultFloat(0, i->viewRestrictFocusDistance);
    return true;
}

float SideOf(float value) {
    return value > 0 ? 1.0f : value < 0 ? -1.0f : 0.0f;
}

// The third value (the other side's angle) is accepted and has no use.
bool CmdSetViewRestrictTurretVals(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    i->turretRestrictSide = SideOf(p->ArgFloat(0));
    i->turretRestrictAngle = p->ArgFloat(1) * DegreesToRadians;
    return true;
}

bool CmdSetViewRestrictMountVals(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    i->mountRestrictSide = SideOf(p->ArgFloat(0));
    i->mountRestrictAngle = p->ArgFloat(1) * DegreesToRadians;
    return true;
}

bool CmdSetTurretTurnAcc(core::CBase* o, core::CCommandPrototype* p) {
    if (PlayerGunSettings* s = Settings(o))
        s->turretTurnAcc = std::max(p->ArgFloat(0), 0.0f) * DegreesToRadians;
    return true;
}

bool CmdGetTurretTurnAcc(core::CBase* o, core::CCommandPrototype* p) {
    const PlayerGunSettings* s = Settings(o);
    p->SetResultFloat(0, s != nullptr ? s->turretTurnAcc * RadiansToDegrees : 0.0f);
    return true;
}

bool CmdSetMountTurnAcc(core::CBase* o, core::CCommandPrototype* p) {
    if (PlayerGunSettings* s = Settings(o))
        s->mountTurnAcc = std::max(p->ArgFloat(0), 0.0f) * DegreesToRadians;
    return true;
}

bool CmdGetMountTurnAcc(core::CBase* o, core::CCommandPrototype* p) {
    const PlayerGunSettings* s = Settings(o);
    p->SetResultFloat(0, s != nullptr ? s->mountTurnAcc * RadiansToDegrees : 0.0f);
    return true;
}

const core::CommandDef Commands[] = {
    {"seeobject", "b:s", "SEEO", CmdSeeObject, "'bool' seeobject 'string'"},
    {"seecontainerobj", "b:s", "SECO", CmdSeeContainerObj, "'bool' seecontainerobj 'string'"},
    {"getseencontainerobj", "s:v", "GSCB", CmdGetSeenContainerObj, "'string' getseencontainerobj"},
    {"setviewangle", "v:f", "SVWA", CmdSetViewAngle, "setviewangle 'real' [0-180]"},
    {"setviewdist", "v:f", "SVDS", CmdSetViewDist, "setviewdist 'real'"},
    {"sethooklimithoriz", "v:ff", "SHLH", CmdSetHookLimitHoriz, "sethooklimithoriz 'real' 'real'"},
    {"sethooklimitvert", "v:ff", "SHLV", CmdSetHookLimitVert, "sethooklimitvert 'real' 'real'"},
    {"setfocuscontainer", "v:s", "SFSC", CmdSetFocusContainer, "setfocuscontainer 'string'"},
    {"setautofireflag", "v:b", "SAFF", CmdSetAutofireFlag, "setautofireflag [1|0]"},
    {"getautofireflag", "b:v", "GAFF", CmdGetAutofireFlag, "[1|0] getautofireflag"},
    {"setviewrestrictflag", "v:b", "SVRF", CmdSetViewRestrictFlag, "setviewrestrictflag [1|0]"},
    {"getviewrestrictflag", "b:v", "GVRF", CmdGetViewRestrictFlag, "[1|0] setviewrestrictflag"},
    {"setviewrestrictfocusdist", "v:f", "SVRD", CmdSetViewRestrictFocusDist, "setviewrestrictfocusdist [0 - X]"},
    {"getviewrestrictfocusdist", "f:v", "GVRD", CmdGetViewRestrictFocusDist, "'real' getviewrestrictfocusdist"},
    {"setviewrestrictturretvals", "v:fff", "SVTV", CmdSetViewRestrictTurretVals,
     "setviewrestrictturretvals [-1|0|+1] [left in degrees] [right in degrees]"},
    {"setviewrestrictmountvals", "v:fff", "SVMV", CmdSetViewRestrictMountVals,
     "setviewrestrictmountvals [-1|0|+1] [down in degrees] [up in degrees]"},
    {"setturretturnacc", "v:f", "STTA", CmdSetTurretTurnAcc, "setturretturnacc 'real'"},
    {"getturretturnacc", "f:v", "GTTA", CmdGetTurretTurnAcc, "'real' getturretturnacc"},
    {"setmountturnacc", "v:f", "SMTA", CmdSetMountTurnAcc, "setmountturnacc 'real'"},
    {"getmountturnacc", "f:v", "GMTA", CmdGetMountTurnAcc, "'real' getmountturnacc"},
};

} // namespace playergunctrl2_cmds

void CPlayerGunCtrl2::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, playergunctrl2_cmds::Commands);
}

} // namespace actors
