// The script commands of "caictrl2". "Both" commands act on the current instance when one is set (through
// "ctrlcmd", a state machine's "hostcmd" or an event of the ship) and on the template's defaults otherwise;
// instance commands fail without one; template commands always act on the template.
#include <algorithm>
#include <cmath>
#include <string>

#include "ai/aictrl2.h"
#include "ai/aiweapons.h"
#include "ai/fsm.h"
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "core/tclobjref.h"
#include "sim/objcontainer.h"
#include "world/obj.h"

namespace actors {
namespace {

constexpr float DegreesToRadians = 0.017453292f;
constexpr float X10 = sim::CPhysicsCtrl2::UnitsPerMetre;

CAICtrl2* Template(core::CBase* o, core::CCommandPrototype* p) {
    auto* t = dynamic_cast<CAICtrl2*>(o);
    if (t == nullptr)
        p->FailFor(o, "not an AI controller.");
    return t;
}

// The current instance of an AI template, or null (no template, no instance, or another kind of instance).
CAICtrl2Instance* Current(core::CBase* o) {
    auto* t = dynamic_cast<CAICtrl2*>(o);
    return t != nullptr ? AsAIInstance(t->GetCurrentInstance()) : nullptr;
}

CAICtrl2Instance* Instance(core::CBase* o, core::CCommandPrototype* p) {
    CAICtrl2Instance* i = Current(o);
    if (i == nullptr)
        p->FailFor(o, "call via 'ctrlcmd' only.");
    return i;
}

float DegreesToCosine(float degrees) {
    return std::cos(std::clamp(degrees, 0.0f, 180.0f) * DegreesToRadians);
}

math::Vec3 VectorArg(const core::CCommandPrototype* p, int i) {
    const auto& v = p->ArgVector(i);
    return {v[0], v[1], v[2]};
}

math::Vec3 FloatsArg(const core::CCommandPrototype* p) {
    return {p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)};
}

// Runs the "both" command on the current instance or on the template.
template <class OnInstance, class OnTemplate>
bool Both(core::CBase* o, core::CCommandPrototype* p, OnInstance onInstance, OnTemplate onTemplate) {
    CAICtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    if (CAICtrl2Instance* i = Current(o))
        return onInstance(*i);
    return onTemplate(*t);
}

template <class Fn> bool OnInstance(core::CBase* o, core::CCommandPrototype* p, Fn fn) {
    if (Template(o, p) == nullptr)
        return false;
    CAICtrl2Instance* i = Instance(o, p);
    return i != nullptr && fn(*i);
}

template <class Fn> bool OnTemplate(core::CBase* o, core::CCommandPrototype* p, Fn fn) {
    CAICtrl2* t = Template(o, p);
    return t != nullptr && fn(*t);
}

// A float setting of both halves, times a factor.
#define AI_BOTH_FLOAT(fn, field, factor)                                                                               \
    bool fn(core::CBase* o, core::CCommandPrototype* p) {                                                              \
        const float v = p->ArgFloat(0) * (factor);                                                                     \
        return Both(                                                                                                   \
            o, p, [&](CAICtrl2Instance& i) { return (i.field = v, true); },                                            \
            [&](CAICtrl2& t) { return (t.field = v, true); });                                                         \
    }

AI_BOTH_FLOAT(CmdSetHForceReturn, hoverReturnForce, 1.0f)
AI_BOTH_FLOAT(CmdSetHForceStrafe, hoverStrafeForce, X10)
AI_BOTH_FLOAT(CmdSetHForceSlope, hoverSlopeForce, 1.0f)
AI_BOTH_FLOAT(CmdSetHForceRoll, hoverRollForce, 1.0f)
AI_BOTH_FLOAT(CmdSetHForceYaw, hoverYawForce, 1.0f)
AI_BOTH_FLOAT(CmdSetHForceLift, hoverLiftForce, X10)
AI_BOTH_FLOAT(CmdSetHThrust, hoverThrust, X10)
AI_BOTH_FLOAT(CmdSetJForceReturn, jetReturnForce, 1.0f)
AI_BOTH_FLOAT(CmdSetJForcePitch, jetPitchForce, 1.0f)
AI_BOTH_FLOAT(CmdSetJForceRoll, jetRollForce, 1.0f)
AI_BOTH_FLOAT(CmdSetJForceYaw, jetYawForce, 1.0f)
AI_BOTH_FLOAT(CmdSetJThrust, jetThrust, X10)
AI_BOTH_FLOAT(CmdSetJRatioRP, jetRollPitchRatio, 1.0f)
AI_BOTH_FLOAT(CmdSetTargetRange, targetRange, 1.0f)
AI_BOTH_FLOAT(CmdSetFireRange, fireRange, 1.0f)
AI_BOTH_FLOAT(CmdSetWaypointRange, waypointRange, 1.0f)
AI_BOTH_FLOAT(CmdSetEscortRange, escortRange, 1.0f)

#undef AI_BOTH_FLOAT

#define AI_BOTH_BOOL(fn, field)                                                                                        \
    bool fn(core::CBase* o, core::CCommandPrototype* p) {                                                              \
        const bool v = p->ArgBool(0);                                                                                  \
        return Both(                                                                                                   \
            o, p, [&](CAICtrl2Instance& i) { return (i.field = v, true); },                                            \
            [&](CAICtrl2& t) { return (t.field = v, true); });                                                         \
    }

AI_BOTH_BOOL(CmdSetConsiderHeight, considerHeight)
AI_BOTH_BOOL(CmdSetAdaptTargetHeight, adaptTargetHeight)
AI_BOTH_BOOL(CmdSetLongRangeFire, longRangeFire)

#undef AI_BOTH_BOOL

#define AI_BOTH_GET(fn, field, setter)                                                                                 \
    bool fn(core::CBase* o, core::CCommandPrototype* p) {                                                              \
        return Both(                                                                                                   \
            o, p, [&](CAICtrl2Instance& i) { return (p->setter(0, i.field), true); },                                  \
            [&](CAICtrl2& t) { return (p->setter(0, t.field), true); });                                               \
    }

AI_BOTH_GET(CmdGetTargetRange, targetRange, SetResultFloat)
AI_BOTH_GET(CmdGetFeelerLength, feelerLength, SetResultFloat)
AI_BOTH_GET(CmdGetEscortRange, escortRange, SetResultFloat)
AI_BOTH_GET(CmdGetAdaptTargetHeight, adaptTargetHeight, SetResultBool)
AI_BOTH_GET(CmdGetLongRangeFire, longRangeFire, SetResultBool)

#undef AI_BOTH_GET

bool CmdSetHForcePitch(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, p, [&](CAICtrl2& t) { return (t.hoverPitchForce = p->ArgFloat(0), true); });
}

bool CmdSetFlightMode(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    if (word != "hover" && word != "jet")
        return Template(o, p) != nullptr;
    const FlightMode mode = word == "jet" ? FlightJet : FlightHover;
    return Both(
        o, p, [&](CAICtrl2Instance& i) { return (i.SetFlightMode(mode), true); },
        [&](CAICtrl2& t) { return (t.flightMode = mode, true); });
}

bool CmdGetFlightMode(core::CBase* o, core::CCommandPrototype* p) {
    return Both(
        o, p,
        [&](CAICtrl2Instance& i) { return (p->SetResultString(0, i.flightMode == FlightJet ? "jet" : "hover"), true); },
        [&](CAICtrl2&) { return (p->SetResultString(0, ""), true); });
}

// The object at the path, looked up with the ship as the current object.
core::CBase* LookupFromShip(CAICtrl2Instance& i, const std::string& path) {
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return nullptr;
    kernel->PushCurrent(i.GetObject());
    core::CBase* found = kernel->Lookup(path);
    kernel->PopCurrent();
    return found;
}

bool CmdAddWeaponSys(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        world::CObj* ws = world::AsObj(LookupFromShip(i, p->ArgString(0)));
        if (ws == nullptr)
            return p->FailFor(o, "aictrl2: assigned WeaponSys doesn't exist!.");
        if (!IsWeaponSystem(ws))
            return p->FailFor(o, "aictrl2: assigned object is not a weapon system!.");
        i.AddWeaponSys(ws->GetHandle());
        return true;
    });
}

bool CmdGroupWeaponSys(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        core::CBase* ws = LookupFromShip(i, p->ArgString(1));
        if (ws == nullptr)
            return p->FailFor(o, "aictrl2: groupeded WeaponSys doesn't exist!.");
        i.GroupWeaponSys(p->ArgInt(0), ws->GetHandle());
        return true;
    });
}

bool CmdGetCurrentWeaponSys(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (p->SetResultInt(0, i.currentWeaponSys), true); });
}

bool CmdSetViewAngle(core::CBase* o, core::CCommandPrototype* p) {
    const float c = DegreesToCosine(p->ArgFloat(0));
    return Both(
        o, p, [&](CAICtrl2Instance& i) { return (i.viewCone = c, true); },
        [&](CAICtrl2& t) { return (t.viewCone = c, true); });
}

bool CmdSetViewDist(core::CBase* o, core::CCommandPrototype* p) {
    const float d = std::clamp(p->ArgFloat(0), 0.0f, 65536.0f);
    return Both(
        o, p, [&](CAICtrl2Instance& i) { return (i.viewDistance = d, true); },
        [&](CAICtrl2& t) { return (t.viewDistance = d, true); });
}

bool CmdSetWsTolerance(core::CBase* o, core::CCommandPrototype* p) {
    const float c = DegreesToCosine(p->ArgFloat(0));
    return Both(
        o, p, [&](CAICtrl2Instance& i) { return (i.wsTolerance = c, true); },
        [&](CAICtrl2& t) { return (t.wsTolerance = c, true); });
}

bool GetBasePoint(core::CBase* o, core::CCommandPrototype* p, bool asVector) {
    auto out = [&](const std::optional<math::Vec3>& b) {
        if (!b)
            return true;
        if (asVector) {
            p->SetResultVector(0, b->x, b->y, b->z);
        } else {
            p->SetResultFloat(0, b->x);
            p->SetResultFloat(1, b->y);
            p->SetResultFloat(2, b->z);
        }
        return true;
    };
    return Both(
        o, p, [&](CAICtrl2Instance& i) { return out(i.basePoint); }, [&](CAICtrl2& t) { return out(t.basePoint); });
}

bool CmdGetBasePoint(core::CBase* o, core::CCommandPrototype* p) {
    return GetBasePoint(o, p, false);
}
bool CmdGetBasePointV(core::CBase* o, core::CCommandPrototype* p) {
    return GetBasePoint(o, p, true);
}

bool SetBasePoint(core::CBase* o, core::CCommandPrototype* p, const math::Vec3& v) {
    return Both(
        o, p,
        [&](CAICtrl2Instance& i) {
            i.basePoint = v;
            if (i.behaviour == AIBehaviour::MoveTo)
                i.destination = v;
            return true;
        },
        [&](CAICtrl2& t) { return (t.basePoint = v, true); });
}

bool CmdSetBasePoint(core::CBase* o, core::CCommandPrototype* p) {
    return SetBasePoint(o, p, FloatsArg(p));
}
bool CmdSetBasePointV(core::CBase* o, core::CCommandPrototype* p) {
    return SetBasePoint(o, p, VectorArg(p, 0));
}

bool CmdSelectBehaviour(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        AIBehaviour b;
        if (!BehaviourByName(p->ArgString(0), b))
            return p->FailFor(o, "unknown behaviour selected.");
        if (b == AIBehaviour::Crash)
            i.BeginCrash();
        else if (b == AIBehaviour::CrashIdle)
            i.BeginCrashIdle();
        else if (b == AIBehaviour::Interpolate)
            if (const world::CObj* ship = i.GetObject()) {
                i.interpStartPosition = ship->GetPosition();
                i.interpStartRotation = ship->GetRotation();
            }
        i.SetBehaviour(b);
        return true;
    });
}

bool CmdGetBehaviour(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        const char* name = BehaviourName(i.behaviour);
        if (name == nullptr)
            return p->FailFor(o, "unknown behaviour.");
        p->SetResultString(0, name);
        return true;
    });
}

bool CmdAddFsm(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        core::CObjManager* kernel = core::GetObjManager();
        if (kernel == nullptr)
            return p->FailFor(o, "missing objectmanager.");
        core::CBase* found = kernel->Lookup(p->ArgString(0));
        if (found == nullptr)
            return true;
        CFSM* fsm = AsFSM(found);
        if (fsm == nullptr)
            return p->FailFor(o, "aictrl2: assigned object is not a statemachine!.");
        fsm->BindHost(static_cast<CAICtrl2*>(o), &i);
        i.machines.push_back(fsm->GetHandle());
        if (i.currentMachine < 0)
            i.currentMachine = 0;
        fsm->Init();
        return true;
    });
}

bool CmdFindBreakDest(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [](CAICtrl2Instance& i) { return (i.FindBreakDest(), true); });
}

bool CmdFindEscapeDest(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [](CAICtrl2Instance& i) { return (i.FindEscapeDest(), true); });
}

bool CmdSetHit(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        i.hitFlag = p->ArgBool(0);
        if (i.hitFlag)
            ++i.hitCount;
        return true;
    });
}

bool CmdGetHit(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (p->SetResultBool(0, i.hitFlag), true); });
}

bool CmdAddWaypoint(core::CBase* o, core::CCommandPrototype* p) {
    const math::Vec3 w = FloatsArg(p);
    return Both(
        o, p, [&](CAICtrl2Instance& i) { return (i.waypoints.push_back(w), true); },
        [&](CAICtrl2& t) { return (t.waypoints.push_back(w), true); });
}

bool CmdFindCircleStrafeDir(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [](CAICtrl2Instance& i) { return (i.FindCircleStrafeDir(), true); });
}

bool CmdSetDest(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        const world::CObj* ship = i.GetObject();
        const math::Vec3 own = ship != nullptr ? ship->GetPosition() : i.destination;
        const std::string& word = p->ArgString(0);
        if (word == "target") {
            const world::CObj* t = i.Target();
            i.destination = t != nullptr ? t->GetPosition() : own;
        } else if (word == "base") {
            i.destination = i.basePoint ? *i.basePoint : own;
        }
        return true;
    });
}

bool CmdSetDestV(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (i.destination = VectorArg(p, 0), true); });
}

bool CmdFindClosestWaypoint(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [](CAICtrl2Instance& i) { return (i.FindClosestWaypoint(), true); });
}

sim::CObjContainer* LookupContainer(const std::string& path) {
    core::CObjManager* kernel = core::GetObjManager();
    return kernel != nullptr ? sim::AsContainer(kernel->Lookup(path)) : nullptr;
}

std::string PathOf(const core::CBase* object) {
    return object != nullptr ? object->GetFullName() : std::string();
}

bool CmdSetTargetContainer(core::CBase* o, core::CCommandPrototype* p) {
    if (Template(o, p) == nullptr)
        return false;
    if (core::GetObjManager() == nullptr)
        return p->FailFor(o, "missing objectmanager.");
    sim::CObjContainer* c = LookupContainer(p->ArgString(0));
    if (c == nullptr)
        return p->FailFor(o, "missing targetcontainer in settargetcontainer or container is not valid.");
    return Both(
        o, p,
        [&](CAICtrl2Instance& i) {
            if (i.targetContainer != c->GetHandle()) {
                i.targetContainer = c->GetHandle();
                i.DropTarget();
            }
            return true;
        },
        [&](CAICtrl2& t) { return (t.targetContainer = c->GetHandle(), true); });
}

bool CmdGetTargetContainer(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p,
                      [&](CAICtrl2Instance& i) { return (p->SetResultString(0, PathOf(i.TargetContainer())), true); });
}

bool CmdSetContainerTarget(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        sim::CObjContainer* c = i.TargetContainer();
        if (c == nullptr)
            return p->FailFor(o, "no target container assigned.");
        i.targetIndex = c->IndexOfName(p->ArgString(0));
        return true;
    });
}

bool CmdSelectClosestTarget(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [](CAICtrl2Instance& i) { return (i.SelectClosestTarget(3.4028235e38f), true); });
}

bool CmdSelectClosestTargetInRange(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        const float range = p->ArgFloat(0);
        if (!(range > 0))
            return p->FailFor(o, "range is lower equal zero!!.");
        i.SelectClosestTarget(range);
        return true;
    });
}

bool CmdSetEscortContainer(core::CBase* o, core::CCommandPrototype* p) {
    if (Template(o, p) == nullptr)
        return false;
    if (core::GetObjManager() == nullptr)
        return p->FailFor(o, "missing objectmanager.");
    sim::CObjContainer* c = LookupContainer(p->ArgString(0));
    if (c == nullptr)
        return p->FailFor(o, "missing escortcontainer in setescortcontainer.");
    return Both(
        o, p,
        [&](CAICtrl2Instance& i) {
            i.escortContainer = c->GetHandle();
            i.DropEscort();
            return true;
        },
        [&](CAICtrl2& t) { return (t.escortContainer = c->GetHandle(), true); });
}

bool CmdSetContainerEscort(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        sim::CObjContainer* c = i.EscortContainer();
        if (c == nullptr)
            return p->FailFor(o, "no escort container assigned.");
        i.escortIndex = c->IndexOfName(p->ArgString(0));
        return true;
    });
}

bool CmdSelectClosestEscort(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [](CAICtrl2Instance& i) { return (i.SelectClosestEscort(3.4028235e38f), true); });
}

bool CmdGetConsiderHeight(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (p->SetResultBool(0, i.considerHeight), true); });
}

bool CmdSetCurrentWGroup(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        const int32_t n = p->ArgInt(0);
        if (n < 0 || n >= static_cast<int32_t>(i.weaponGroups.size()))
            return false;
        i.currentGroup = n;
        return true;
    });
}

bool CmdSetInterpolEndPos(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (i.destination = FloatsArg(p), true); });
}

bool CmdSetInterpolEndPosV(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (i.destination = VectorArg(p, 0), true); });
}

bool CmdSetInterpolEndRot(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        i.interpEndRotation = math::Quat{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3)};
        return true;
    });
}

bool CmdSetInterpolTime(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (i.interpTime = p->ArgFloat(0), true); });
}

bool CmdCalcInterpolTime(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        const math::Vec3& v = i.velocity;
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const math::Vec3 d{i.destination.x - i.interpStartPosition.x, i.destination.y - i.interpStartPosition.y,
                           i.destination.z - i.interpStartPosition.z};
        i.interpTime = speed > 0 ? std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / speed : 0.0f;
        return true;
    });
}

bool CmdSetInterpolEndSpeed(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (i.interpEndSpeed = p->ArgFloat(0), true); });
}

bool CmdSetDestObj(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        core::CObjManager* kernel = core::GetObjManager();
        if (kernel == nullptr)
            return p->FailFor(o, "ERROR: missing objectmanager!.");
        const world::CObj* d = world::AsObj(kernel->Lookup(p->ArgString(0)));
        if (d == nullptr)
            return p->FailFor(o, "ERROR: object doesn't exist!.");
        i.destinationObject = d->GetHandle();
        return true;
    });
}

bool CmdSetPilot(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (i.pilotName = p->ArgString(0), true); });
}

bool CmdGetPilot(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (p->SetResultString(0, i.pilotName), true); });
}

bool CmdSetHoverHeightMax(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, p, [&](CAICtrl2& t) { return (t.hoverHeightMax = p->ArgFloat(0), true); });
}

bool CmdSetHoverHeightMin(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, p, [&](CAICtrl2& t) { return (t.hoverHeightMin = p->ArgFloat(0), true); });
}

bool CmdSetJetHeightMax(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, p, [&](CAICtrl2& t) { return (t.jetHeightMax = p->ArgFloat(0), true); });
}

bool CmdGetJetHeightMax(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, p, [&](CAICtrl2& t) { return (p->SetResultFloat(0, t.jetHeightMax), true); });
}

bool CmdFindAttacker(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [](CAICtrl2Instance& i) {
        sim::CObjContainer* c = i.TargetContainer();
        if (i.generator == 0 || c == nullptr)
            return true;
        const int32_t index = c->IndexOfId(i.generator);
        if (index != sim::CObjContainer::NotFound)
            i.targetIndex = index;
        return true;
    });
}

bool CmdFsmCmd(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        core::CTclObjRef script = core::CTclObjRef::FromText(p->ArgString(0));
        CFSM* fsm = i.CurrentMachine();
        if (fsm == nullptr)
            return p->FailFor(o, "ERROR: missing statemachine .");
        core::CObjManager* kernel = core::GetObjManager();
        core::CTclManager* tcl = core::GetTclManager();
        if (kernel == nullptr || tcl == nullptr)
            return true;
        const std::string name = o->GetName();
        // The game's own interpreter, as every script: it has no files, sockets or processes.
        kernel->PushCurrent(fsm);
        const bool ok = tcl->EvalScript(&script, 0);
        kernel->PopCurrent();
        if (!ok)
            return p->Fail("%s.%s - ERROR occured while processing CAICtrl2::fsmcmd .", name.c_str(), p->name.c_str());
        return true;
    });
}

bool CmdForceFire(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [](CAICtrl2Instance& i) { return (i.ForceFire(nullptr), true); });
}

bool CmdForceFireTarget(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [](CAICtrl2Instance& i) { return (i.ForceFire(i.Target()), true); });
}

bool CmdSetFireAbility(core::CBase* o, core::CCommandPrototype* p) {
    const bool on = p->ArgBool(0);
    return Both(
        o, p,
        [&](CAICtrl2Instance& i) {
            i.fireAbility = on;
            if (!on)
                i.FireEvent("fireoff");
            return true;
        },
        [&](CAICtrl2& t) { return (t.fireAbility = on, true); });
}

bool CmdGetTargetPosV(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        const world::CObj* t = i.Target();
        const math::Vec3 v = t != nullptr ? t->GetPosition() : math::Vec3{};
        p->SetResultVector(0, v.x, v.y, v.z);
        return true;
    });
}

bool CmdGetTargetObj(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (p->SetResultString(0, PathOf(i.Target())), true); });
}

bool CmdSetWaypointIndex(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        const int32_t last = static_cast<int32_t>(i.waypoints.size()) - 1;
        i.waypointIndex = last < 0 ? 0 : std::clamp(p->ArgInt(0), 0, last);
        return true;
    });
}

bool CmdGetWaypointIndex(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (p->SetResultInt(0, i.waypointIndex), true); });
}

bool CmdSeeObject(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        core::CObjManager* kernel = core::GetObjManager();
        core::CBase* found = kernel != nullptr ? kernel->Lookup(p->ArgString(0)) : nullptr;
        if (found == nullptr)
            return p->FailFor(o, "aictrl2: seeobject doesn't exist!.");
        const world::CObj* object = world::AsObj(found);
        p->SetResultBool(0, object != nullptr && i.CanSee(object->GetPosition()));
        return true;
    });
}

bool CmdIsLastWaypoint(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) {
        p->SetResultBool(0, static_cast<int32_t>(i.waypoints.size()) == i.waypointIndex + 1);
        return true;
    });
}

bool CmdSetFeelerLength(core::CBase* o, core::CCommandPrototype* p) {
    return Template(o, p) != nullptr;
}

bool CmdSetCollAvoidContainer(core::CBase* o, core::CCommandPrototype* p) {
    if (Template(o, p) == nullptr)
        return false;
    if (core::GetObjManager() == nullptr)
        return p->FailFor(o, "missing objectmanager.");
    sim::CObjContainer* c = LookupContainer(p->ArgString(0));
    if (c == nullptr)
        return p->FailFor(o, "missing container in setcollavoidcontainer or container is not valid.");
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (i.collAvoidContainer = c->GetHandle(), true); });
}

bool CmdGetCollAvoidContainer(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(
        o, p, [&](CAICtrl2Instance& i) { return (p->SetResultString(0, PathOf(i.CollAvoidContainer())), true); });
}

bool CmdSetCheckFeelers(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (i.checkFeelers = p->ArgBool(0), true); });
}

bool CmdGetCheckFeelers(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CAICtrl2Instance& i) { return (p->SetResultBool(0, i.checkFeelers), true); });
}

bool CmdSetCollAvoidRange(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, p, [&](CAICtrl2& t) {
        const float r = std::clamp(p->ArgFloat(0), 0.0f, 1000.0f);
        t.collAvoidRangeSq = r * r;
        return true;
    });
}

bool CmdGetCollAvoidRange(core::CBase* o, core::CCommandPrototype* p) {
    return OnTemplate(o, p, [&](CAICtrl2& t) { return (p->SetResultFloat(0, std::sqrt(t.collAvoidRangeSq)), true); });
}

bool CmdSetLift(core::CBase* o, core::CCommandPrototype* p) {
    return Both(
        o, p, [&](CAICtrl2Instance& i) { return (i.lift = p->ArgFloat(0), true); }, [](CAICtrl2&) { return true; });
}

bool CmdGetLift(core::CBase* o, core::CCommandPrototype* p) {
    return Both(
        o, p, [&](CAICtrl2Instance& i) { return (p->SetResultFloat(0, i.lift), true); },
        [](CAICtrl2&) { return true; });
}

const core::CommandDef Commands[] = {
    {"sethforcereturn", "v:f", "SHRT", CmdSetHForceReturn, "sethforcereturn REAL"},
    {"sethforcestrafe", "v:f", "SHFS", CmdSetHForceStrafe, "sethforcestrafe REAL"},
    {"sethforceslope", "v:f", "SHFO", CmdSetHForceSlope, "sethforceslope REAL"},
    {"sethforcepitch", "v:f", "SHFP", CmdSetHForcePitch, "sethforcepitch REAL"},
    {"sethforceroll", "v:f", "SHFR", CmdSetHForceRoll, "sethforceroll REAL"},
    {"sethforceyaw", "v:f", "SHFY", CmdSetHForceYaw, "sethforceyaw REAL"},
    {"sethforcelift", "v:f", "SHFL", CmdSetHForceLift, "sethforcelift REAL"},
    {"seththrust", "v:f", "SHTR", CmdSetHThrust, "seththrust REAL"},
    {"setjforcereturn", "v:f", "SJFT", CmdSetJForceReturn, "setjforcereturn REAL"},
    {"setjforcepitch", "v:f", "SJFP", CmdSetJForcePitch, "setjforcepitch REAL"},
    {"setjforceroll", "v:f", "SJFR", CmdSetJForceRoll, "setjforceroll REAL"},
    {"setjforceyaw", "v:f", "SJFY", CmdSetJForceYaw, "setjforceyaw REAL"},
    {"setjthrust", "v:f", "SJTR", CmdSetJThrust, "setjthrust REAL"},
    {"setjratiorp", "v:f", "SJRP", CmdSetJRatioRP, "setjratiorp REAL"},
    {"setflightmode", "v:s", "SFMD", CmdSetFlightMode, "setflightmode [hover|jet]"},
    {"getflightmode", "s:v", "GFMD", CmdGetFlightMode, "[hover|jet] getflightmode"},
    {"addweaponsys", "v:s", "ADWS", CmdAddWeaponSys, "addweaponsys PATH"},
    {"setviewangle", "v:f", "SVWA", CmdSetViewAngle, "setviewangle DEGREES"},
    {"setviewdist", "v:f", "SVDS", CmdSetViewDist, "setviewdist REAL"},
    {"groupweaponsys", "v:is", "GWPS", CmdGroupWeaponSys, "groupweaponsys GROUP PATH"},
    {"getcurrentweaponsys", "i:v", "GCWS", CmdGetCurrentWeaponSys, "INDEX getcurrentweaponsys"},
    {"settargetrange", "v:f", "STGR", CmdSetTargetRange, "settargetrange REAL"},
    {"setfirerange", "v:f", "SFRR", CmdSetFireRange, "setfirerange REAL"},
    {"gettargetrange", "f:v", "GTGR", CmdGetTargetRange, "REAL gettargetrange"},
    {"getbasepoint", "fff:v", "GBPT", CmdGetBasePoint, "X Y Z getbasepoint"},
    {"getbasepointv", "3:v", "GBPV", CmdGetBasePointV, "VECTOR getbasepointv"},
    {"setbasepoint", "v:fff", "SBPT", CmdSetBasePoint, "setbasepoint X Y Z"},
    {"setbasepointv", "v:3", "SBPV", CmdSetBasePointV, "setbasepointv VECTOR"},
    {"selectbehaviour", "v:s", "SLBV", CmdSelectBehaviour, "selectbehaviour NAME"},
    {"getbehaviour", "s:v", "GLBV", CmdGetBehaviour, "NAME getbehaviour"},
    {"addfsm", "v:s", "AFSM", CmdAddFsm, "addfsm PATH"},
    {"findbreakdest", "v:v", "FBDT", CmdFindBreakDest, "findbreakdest"},
    {"findescapedest", "v:v", "FEDT", CmdFindEscapeDest, "findescapedest"},
    {"sethit", "v:b", "SEHT", CmdSetHit, "sethit BOOL"},
    {"gethit", "b:v", "GEHT", CmdGetHit, "BOOL gethit"},
    {"addwaypoint", "v:fff", "ADWP", CmdAddWaypoint, "addwaypoint X Y Z"},
    {"findcirclestrafedir", "v:v", "FCSD", CmdFindCircleStrafeDir, "findcirclestrafedir"},
    {"setdest", "v:s", "SDST", CmdSetDest, "setdest [target|base]"},
    {"setdestv", "v:3", "SDTV", CmdSetDestV, "setdestv VECTOR"},
    {"findclosestwaypoint", "v:v", "FCWT", CmdFindClosestWaypoint, "findclosestwaypoint"},
    {"setwaypointrange", "v:f", "SWPR", CmdSetWaypointRange, "setwaypointrange REAL"},
    {"settargetcontainer", "v:s", "STGC", CmdSetTargetContainer, "settargetcontainer PATH"},
    {"gettargetcontainer", "s:v", "GTGC", CmdGetTargetContainer, "PATH gettargetcontainer"},
    {"setcontainertarget", "v:s", "SCTG", CmdSetContainerTarget, "setcontainertarget NAME"},
    {"selectclosesttarget", "v:v", "SCLG", CmdSelectClosestTarget, "selectclosesttarget"},
    {"selectclosesttargetinrange", "v:f", "SCTR", CmdSelectClosestTargetInRange, "selectclosesttargetinrange REAL"},
    {"setescortcontainer", "v:s", "SECT", CmdSetEscortContainer, "setescortcontainer PATH"},
    {"setcontainerescort", "v:s", "SCES", CmdSetContainerEscort, "setcontainerescort NAME"},
    {"selectclosestescort", "v:v", "SCLE", CmdSelectClosestEscort, "selectclosestescort"},
    {"setconsiderheightflag", "v:b", "SCHF", CmdSetConsiderHeight, "setconsiderheightflag BOOL"},
    {"getconsiderheightflag", "b:v", "GCHF", CmdGetConsiderHeight, "BOOL getconsiderheightflag"},
    {"setcurrentwgroup", "v:i", "SCWG", CmdSetCurrentWGroup, "setcurrentwgroup GROUP"},
    {"setwstolerance", "v:f", "SWST", CmdSetWsTolerance, "setwstolerance DEGREES"},
    {"setinterpolendpos", "v:fff", "SIPP", CmdSetInterpolEndPos, "setinterpolendpos X Y Z"},
    {"setinterpolendposv", "v:3", "SIPV", CmdSetInterpolEndPosV, "setinterpolendposv VECTOR"},
    {"setinterpolendrot", "v:ffff", "SIPR", CmdSetInterpolEndRot, "setinterpolendrot X Y Z W"},
    {"setinterpoltime", "v:f", "SIPT", CmdSetInterpolTime, "setinterpoltime SECONDS"},
    {"calcinterpoltime", "v:v", "CIPT", CmdCalcInterpolTime, "calcinterpoltime"},
    {"setinterpolendspeed", "v:f", "SIES", CmdSetInterpolEndSpeed, "setinterpolendspeed REAL"},
    {"setdestobj", "v:s", "SDOB", CmdSetDestObj, "setdestobj PATH"},
    {"setpilot", "v:s", "SPIL", CmdSetPilot, "setpilot NAME"},
    {"getpilot", "s:v", "GPIL", CmdGetPilot, "NAME getpilot"},
    {"sethoverheightmax", "v:f", "SHMX", CmdSetHoverHeightMax, "sethoverheightmax REAL"},
    {"sethoverheightmin", "v:f", "SHMN", CmdSetHoverHeightMin, "sethoverheightmin REAL"},
    {"setjetheightmax", "v:f", "SJHX", CmdSetJetHeightMax, "setjetheightmax REAL"},
    {"getjetheightmax", "f:v", "GJHX", CmdGetJetHeightMax, "REAL getjetheightmax"},
    {"findattacker", "v:v", "FATT", CmdFindAttacker, "findattacker"},
    {"fsmcmd", "v:s", "FSMC", CmdFsmCmd, "fsmcmd SCRIPT"},
    {"forcefire", "v:v", "FRCF", CmdForceFire, "forcefire"},
    {"forcefiretarget", "v:v", "FRCT", CmdForceFireTarget, "forcefiretarget"},
    {"setfireability", "v:b", "SFAB", CmdSetFireAbility, "setfireability BOOL"},
    {"gettargetposv", "3:v", "GTPV", CmdGetTargetPosV, "VECTOR gettargetposv"},
    {"gettargetobj", "s:v", "GTOB", CmdGetTargetObj, "PATH gettargetobj"},
    {"setwaypointindex", "v:i", "SWPI", CmdSetWaypointIndex, "setwaypointindex INDEX"},
    {"getwaypointindex", "i:v", "GWPI", CmdGetWaypointIndex, "INDEX getwaypointindex"},
    {"seeobject", "b:s", "SEEO", CmdSeeObject, "BOOL seeobject PATH"},
    {"islastwaypoint", "b:v", "ILWP", CmdIsLastWaypoint, "BOOL islastwaypoint"},
    {"setfeelerlength", "v:f", "SFEL", CmdSetFeelerLength, "setfeelerlength REAL"},
    {"getfeelerlength", "f:v", "GFEL", CmdGetFeelerLength, "REAL getfeelerlength"},
    {"setcollavoidcontainer", "v:s", "SCAC", CmdSetCollAvoidContainer, "setcollavoidcontainer PATH"},
    {"getcollavoidcontainer", "s:v", "GCAC", CmdGetCollAvoidContainer, "PATH getcollavoidcontainer"},
    {"setcheckfeelersflag", "v:b", "SCFF", CmdSetCheckFeelers, "setcheckfeelersflag BOOL"},
    {"getcheckfeelersflag", "b:v", "GCFF", CmdGetCheckFeelers, "BOOL getcheckfeelersflag"},
    {"setescortrange", "v:f", "SECR", CmdSetEscortRange, "setescortrange REAL"},
    {"getescortrange", "f:v", "GECR", CmdGetEscortRange, "REAL getescortrange"},
    {"setadapttargetheightflag", "v:b", "SATH", CmdSetAdaptTargetHeight, "setadapttargetheightflag BOOL"},
    {"getadapttargetheightflag", "b:v", "GATH", CmdGetAdaptTargetHeight, "BOOL getadapttargetheightflag"},
    {"setlongrangefireflag", "v:b", "SLRF", CmdSetLongRangeFire, "setlongrangefireflag BOOL"},
    {"getlongrangefireflag", "b:v", "GLRF", CmdGetLongRangeFire, "BOOL getlongrangefireflag"},
    {"setcollavoidrange", "v:f", "SCAR", CmdSetCollAvoidRange, "setcollavoidrange [ range  in worldunits 0-1000]"},
    {"getcollavoidrange", "f:v", "GCAR", CmdGetCollAvoidRange, "REAL getcollavoidrange"},
    {"setlift", "v:f", "SLFT", CmdSetLift, "setlift REAL"},
    {"getlift", "f:v", "GLFT", CmdGetLift, "REAL getlift"},
};

} // namespace

void CAICtrl2::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, Commands);
}

} // namespace actors
