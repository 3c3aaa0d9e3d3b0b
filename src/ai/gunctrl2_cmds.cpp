// The script commands of "cgunctrl2" (and, through the registry parent, of "cplayergunctrl2"). Instance
// commands need the template's current instance ("ctrlcmd", a state machine's "hostcmd", an event run for the
// instance); "both" commands change the current instance when there is one and the template's defaults
// otherwise; the burst length is the template's alone. Angles are given in degrees.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/fsm.h"
#include "ai/gunctrl2.h"
#include "ai/gunweapons.h"
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "sim/objcontainer.h"
#include "world/obj.h"
#include "world/scripterror.h"

namespace actors {
namespace gunctrl2_cmds {

constexpr float DegreesToRadians = 0.017453292f;

CGunCtrl2* Template(core::CBase* o) {
    return dynamic_cast<CGunCtrl2*>(o);
}

CGunCtrl2Instance* Current(core::CBase* o) {
    CGunCtrl2* t = Template(o);
    return t != nullptr ? AsGunInstance(t->GetCurrentInstance()) : nullptr;
}

// The current instance for an instance command, or null after failing it.
CGunCtrl2Instance* Instance(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Current(o);
    if (i == nullptr)
        p->FailFor(o, "call via 'ctrlcmd' only.");
    return i;
}

// The settings a "both" command changes: the current instance's, else the template's.
GunSettings* Settings(core::CBase* o) {
    if (CGunCtrl2Instance* i = Current(o))
        return &i->settings;
    CGunCtrl2* t = Template(o);
    return t != nullptr ? &t->settings : nullptr;
}

bool Fail(core::CBase* o, core::CCommandPrototype* p, const char* text) {
    return p->Fail("%s.%s - %s", o->GetName().c_str(), p->name.c_str(), text);
}

float Clamp(float value, float low, float high) {
    return std::clamp(value, low, high);
}

// The scene object at the path, looked up from the gun's object.
world::CObj* PartOf(CGunCtrl2Instance& i, const std::string& path) {
    core::CObjManager* kernel = core::GetObjManager();
    world::CObj* object = i.GetObject();
    if (kernel == nullptr || object == nullptr)
        return nullptr;
    kernel->PushCurrent(object);
    world::CObj* part = world::AsObj(kernel->Lookup(path));
    kernel->PopCurrent();
    return part;
}

template <void (CGunCtrl2Instance::*Set)(world::CObj*)>
bool AssignPart(core::CBase* o, core::CCommandPrototype* p, const char* missing) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    world::CObj* part = PartOf(*i, p->ArgString(0));
    if (part == nullptr)
        return Fail(o, p, missing);
    (i->*Set)(part);
    return true;
}

bool CmdAssignTurret(core::CBase* o, core::CCommandPrototype* p) {
    return AssignPart<&CGunCtrl2Instance::SetTurret>(o, p, "gunctrl2: assigned turret doesn't exist!.");
}
bool CmdAssignMount(core::CBase* o, core::CCommandPrototype* p) {
    return AssignPart<&CGunCtrl2Instance::SetMount>(o, p, "gunctrl2: assigned mount doesn't exist!.");
}
bool CmdAssignBarrel(core::CBase* o, core::CCommandPrototype* p) {
    return AssignPart<&CGunCtrl2Instance::SetBarrel>(o, p, "gunctrl2: assigned barrel doesn't exist!.");
}

bool AddWeaponSystemAt(core::CBase* o, core::CCommandPrototype* p, const char* missing) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    world::CObj* system = PartOf(*i, p->ArgString(0));
    if (system == nullptr)
        return Fail(o, p, missing);
    // Firing asks the object for weapon slots: anything else would never fire.
    if (!gunweapons::IsWeaponSystem(system))
        return Fail(o, p, "gunctrl2: object is not a WeaponSys!.");
    i->AddWeaponSystem(system);
    return true;
}

bool CmdAssignWeaponSys(core::CBase* o, core::CCommandPrototype* p) {
    return AddWeaponSystemAt(o, p, "gunctrl2: assigned WeaponSys doesn't exist!.");
}
bool CmdAddWeaponSys(core::CBase* o, core::CCommandPrototype* p) {
    return AddWeaponSystemAt(o, p, "gunctrl2: added WeaponSys doesn't exist!.");
}

bool CmdSetContainerTarget(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    if (core::GetObjManager() == nullptr)
        return Fail(o, p, "missing objectmanager.");
    sim::CObjContainer* container = i->TargetContainer();
    if (container == nullptr)
        return Fail(o, p, "no target container assigned.");
    i->targetIndex = container->IndexOfName(p->ArgString(0));
    return true;
}

bool CmdSetTargetContainer(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return Fail(o, p, "missing objectmanager.");
    sim::CObjContainer* container = sim::AsContainer(kernel->Lookup(p->ArgString(0)));
    if (container == nullptr)
        return Fail(o, p, "target container not found.");
    i->SetTargetContainer(container);
    return true;
}

bool CmdGetTargetContainer(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    sim::CObjContainer* container = i->TargetContainer();
    if (container == nullptr)
        return Fail(o, p, "ERROR: no targetcontainer assigned .");
    p->SetResultString(0, container->GetFullName());
    return true;
}

bool CmdSetRange(core::CBase* o, core::CCommandPrototype* p) {
    if (CGunCtrl2Instance* i = Current(o))
        i->SetRange(p->ArgFloat(0));
    else if (CGunCtrl2* t = Template(o))
        t->settings.range = p->ArgFloat(0);
    return true;
}

bool SetLimits(core::CBase* o, core::CCommandPrototype* p, bool turret) {
    GunSettings* s = Settings(o);
    if (s == nullptr)
        return true;
    const float lower = Clamp(p->ArgFloat(0), -180, 180) * DegreesToRadians;
    const float upper = Clamp(p->ArgFloat(1), -180, 180) * DegreesToRadians;
    (turret ? s->turretLower : s->mountLower) = lower;
    (turret ? s->turretUpper : s->mountUpper) = upper;
    return true;
}

bool CmdSetMountLimit(core::CBase* o, core::CCommandPrototype* p) {
    return SetLimits(o, p, false);
}
bool CmdSetTurretLimit(core::CBase* o, core::CCommandPrototype* p) {
    return SetLimits(o, p, true);
}

// A tolerance angle is the whole cone: the cosine of its half.
float ToleranceCosine(float degrees) {
    return std::cos(Clamp(degrees, 0, 180) * DegreesToRadians * 0.5f);
}

bool CmdSetTurretTolerance(core::CBase* o, core::CCommandPrototype* p) {
    if (GunSettings* s = Settings(o))
        s->turretTolerance = ToleranceCosine(p->ArgFloat(0));
    return true;
}

bool CmdSetMountTolerance(core::CBase* o, core::CCommandPrototype* p) {
    if (GunSettings* s = Settings(o))
        s->mountTolerance = ToleranceCosine(p->ArgFloat(0));
    return true;
}

bool CmdSetTurnSpeed(core::CBase* o, core::CCommandPrototype* p) {
    // Above a full turn per second the speed is held at one: S x (S / 360) would square it (720 gives 1440).
    if (GunSettings* s = Settings(o))
        s->turnSpeed = Clamp(p->ArgFloat(0), 0, 360) * DegreesToRadians;
    return true;
}

bool CmdSetDelayOnFire(core::CBase* o, core::CCommandPrototype* p) {
    if (GunSettings* s = Settings(o))
        s->delayOnFire = std::max(p->ArgFloat(0), 0.0f);
    return true;
}

bool CmdAddFsm(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return Fail(o, p, "missing objectmanager.");
    core::CBase* object = kernel->Lookup(p->ArgString(0));
    if (object == nullptr)
        return Fail(o, p, "fsm not found.");
    CFSM* fsm = AsFSM(object);
    if (fsm == nullptr)
        return Fail(o, p, "object is not a statemachine.");
    i->BindMachine(fsm, Template(o));
    return true;
}

bool CmdAddFsmData(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return Fail(o, p, "missing objectmanager.");
    core::CBase* object = kernel->Lookup(p->ArgString(0));
    if (object == nullptr)
        return Fail(o, p, "fsm not found.");
    i->BindData(object);
    object->Init();
    return true;
}

bool CmdSelectBehaviour(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    const std::string& word = p->ArgString(0);
    if (word == "attack")
        i->behaviour = GunBehaviour::Attack;
    else if (word == "longrangeattack")
        i->behaviour = GunBehaviour::LongRangeAttack;
    else if (word == "idle")
        i->behaviour = GunBehaviour::Idle;
    else if (word == "watch")
        i->behaviour = GunBehaviour::Watch;
    return true;
}

bool CmdSelectClosestTarget(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    i->SelectClosestTarget(FLT_MAX);
    return true;
}

bool CmdSelectClosestTargetInView(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    i->SelectClosestTargetInView(FLT_MAX);
    return true;
}

bool CmdSeeObject(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    core::CObjManager* kernel = core::GetObjManager();
    core::CBase* object = kernel != nullptr ? kernel->Lookup(p->ArgString(0)) : nullptr;
    if (object == nullptr)
        return Fail(o, p, "gunctrl2: seeobject doesn't exist!.");
    const world::CObj* seen = world::AsObj(object);
    p->SetResultBool(0, seen != nullptr && i->CanSee(seen->GetPosition()));
    return true;
}

bool CmdSetMountViewAngle(core::CBase* o, core::CCommandPrototype* p) {
    if (GunSettings* s = Settings(o))
        s->mountViewCos = std::cos(Clamp(p->ArgFloat(0), 0, 180) * DegreesToRadians);
    return true;
}

bool CmdSetTurretViewAngle(core::CBase* o, core::CCommandPrototype* p) {
    if (GunSettings* s = Settings(o))
        s->turretViewCos = std::cos(Clamp(p->ArgFloat(0), 0, 180) * DegreesToRadians);
    return true;
}

bool CmdCollectWeaponSys(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    i->CollectWeaponSystems();
    return true;
}

bool CmdSetRoundCount(core::CBase* o, core::CCommandPrototype* p) {
    if (CGunCtrl2* t = Template(o))
        t->roundCount = std::clamp(p->ArgInt(0), 1, 50);
    return true;
}

bool CmdSetRoundVar(core::CBase* o, core::CCommandPrototype* p) {
    if (CGunCtrl2* t = Template(o))
        t->roundVariance = Clamp(p->ArgFloat(0), 0, 1);
    return true;
}

bool CmdSetConsiderHeightFlag(core::CBase* o, core::CCommandPrototype* p) {
    if (CGunCtrl2Instance* i = Current(o))
        i->SetConsiderHeight(p->ArgBool(0));
    else if (CGunCtrl2* t = Template(o))
        t->settings.considerHeight = p->ArgBool(0);
    return true;
}

bool CmdSetWsTolerance(core::CBase* o, core::CCommandPrototype* p) {
    if (GunSettings* s = Settings(o))
        s->wsTolerance = std::cos(Clamp(p->ArgFloat(0), 0, 180) * DegreesToRadians);
    return true;
}

bool CmdForceFire(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    i->ForceFire();
    return true;
}

bool CmdSetFireAbility(core::CBase* o, core::CCommandPrototype* p) {
    GunSettings* s = Settings(o);
    if (s == nullptr)
        return true;
    s->fireAbility = p->ArgBool(0);
    if (!s->fireAbility)
        o->FireEvent("fireoff");
    return true;
}

bool CmdFsmCmd(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return Fail(o, p, "missing objectmanager.");
    CFSM* fsm = i->Machine();
    if (fsm == nullptr)
        return Fail(o, p, "ERROR: missing statemachine .");
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl == nullptr)
        return true;
    core::CTclObjRef script = core::CTclObjRef::FromText(p->ArgString(0));
    kernel->PushCurrent(fsm);
    const bool ok = tcl->EvalScript(&script, 0);
    kernel->PopCurrent();
    return ok || Fail(o, p, "ERROR occured while processing CGunCtrl2::fsmcmd .");
}

bool CmdGetTargetPosV(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    const world::CObj* t = i->Target();
    const math::Vec3 v = t != nullptr ? t->GetPosition() : math::Vec3{};
    p->SetResultVector(0, v.x, v.y, v.z);
    return true;
}

bool CmdGetTargetObj(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    const world::CObj* t = i->Target();
    p->SetResultString(0, t != nullptr ? t->GetFullName() : std::string());
    return true;
}

bool CmdFindAttacker(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    sim::CObjContainer* container = i->TargetContainer();
    if (container != nullptr && i->generator != 0) {
        const int32_t index = container->IndexOfId(i->generator);
        if (index != sim::CObjContainer::NotFound)
            i->targetIndex = index;
    }
    return true;
}

const core::CommandDef Commands[] = {
    {"setcontainertarget", "v:s", "SCTG", CmdSetContainerTarget, "setcontainertarget 'string'"},
    {"settargetcontainer", "v:s", "STGC", CmdSetTargetContainer, "settargetcontainer 'string'"},
    {"gettargetcontainer", "s:v", "GTGC", CmdGetTargetContainer, "'string' gettargetcontainer"},
    {"assignturret", "v:s", "ASTT", CmdAssignTurret, "assignturret 'string'"},
    {"assignmount", "v:s", "ASMT", CmdAssignMount, "assignmount 'string'"},
    {"assignbarrel", "v:s", "ASBL", CmdAssignBarrel, "assignbarrel 'string'"},
    {"assignweaponsys", "v:s", "ASWS", CmdAssignWeaponSys, "assignweaponsys 'string'"},
    {"addweaponsys", "v:s", "ADWS", CmdAddWeaponSys, "addweaponsys 'string'"},
    {"setrange", "v:f", "SRNG", CmdSetRange, "setrange 'real'"},
    {"setmountlimit", "v:ff", "SMLT", CmdSetMountLimit, "setmountlimit 'real' 'real'"},
    {"setturretlimit", "v:ff", "STLT", CmdSetTurretLimit, "setturretlimit 'real' 'real'"},
    {"setturrettolerance", "v:f", "STTC", CmdSetTurretTolerance, "setturrettolerance 'real'"},
    {"setmounttolerance", "v:f", "SMTC", CmdSetMountTolerance, "setmounttolerance 'real'"},
    {"setturnspeed", "v:f", "STSP", CmdSetTurnSpeed, "setturnspeed 'real'"},
    {"setdelayonfire", "v:f", "SDOF", CmdSetDelayOnFire, "setdelayonfire 'real'"},
    {"addfsm", "v:s", "AFSM", CmdAddFsm, "addfsm 'string'"},
    {"addfsmdata", "v:s", "AFMD", CmdAddFsmData, "addfsmdata 'string'"},
    {"selectbehaviour", "v:s", "SLBV", CmdSelectBehaviour, "selectbehaviour [attack|longrangeattack|idle|watch]"},
    {"selectclosesttarget", "v:v", "SCLG", CmdSelectClosestTarget, "selectclosesttarget"},
    {"selectclosesttargetinview", "v:v", "SCXX", CmdSelectClosestTargetInView, "selectclosesttargetinview"},
    {"seeobject", "b:s", "SEEO", CmdSeeObject, "'bool' seeobject 'string'"},
    {"setmountviewangle", "v:f", "SMVA", CmdSetMountViewAngle, "setmountviewangle 'real' [0-180]"},
    {"setturretviewangle", "v:f", "STVA", CmdSetTurretViewAngle, "setturretviewangle 'real' [0-180]"},
    {"collectweaponsys", "v:v", "CWPS", CmdCollectWeaponSys, "collectweaponsys"},
    {"setroundcount", "v:i", "SRCX", CmdSetRoundCount, "setroundcount 'int' [1-50]"},
    {"setroundvar", "v:f", "SRVA", CmdSetRoundVar, "setroundvar 'real' [0.0-1.0]"},
    {"setconsiderheightflag", "v:b", "SCHF", CmdSetConsiderHeightFlag, "setconsiderheightflag 'bool'"},
    {"setwstolerance", "v:f", "SWST", CmdSetWsTolerance, "setwstolerance 'real'"},
    {"forcefire", "v:v", "FRCF", CmdForceFire, "forcefire"},
    {"setfireability", "v:b", "SFAB", CmdSetFireAbility, "setfireability 'bool'"},
    {"fsmcmd", "v:s", "FSMC", CmdFsmCmd, "fsmcmd 'string'"},
    {"gettargetposv", "3:v", "GTPV", CmdGetTargetPosV, "'vector' gettargetposv"},
    {"gettargetobj", "s:v", "GTOB", CmdGetTargetObj, "'string' gettargetobj"},
    {"findattacker", "v:v", "FATT", CmdFindAttacker, "findattacker"},
};

} // namespace gunctrl2_cmds

void CGunCtrl2::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, gunctrl2_cmds::Commands);
}

} // namespace actors
