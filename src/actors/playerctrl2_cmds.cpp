// The script commands of "cplayerctrl2". "Template" commands always write the template; "both" commands act on
// the current instance during "ctrlcmd" and on the template otherwise; "instance" commands need the current
// instance.
#include <algorithm>
#include <cmath>

#include "actors/player.h"
#include "actors/playerctrl2.h"
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "core/interfaces.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "sim/objcontainer.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/services.h"

namespace actors {
namespace playerctrl2_cmds {

constexpr float Degrees = 0.017453292f;

CPlayerCtrl2* Template(core::CBase* o, core::CCommandPrototype* p) {
    auto* t = dynamic_cast<CPlayerCtrl2*>(o);
    if (t == nullptr)
        p->FailFor(o, "not a player controller.");
    return t;
}

CPlayerCtrl2Instance* Current(core::CBase* o) {
    auto* t = dynamic_cast<world::CCtrl2*>(o);
    return t != nullptr ? dynamic_cast<CPlayerCtrl2Instance*>(t->GetCurrentInstance()) : nullptr;
}

CPlayerCtrl2Instance* Instance(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerCtrl2Instance* i = Current(o);
    if (i == nullptr)
        p->FailFor(o, "call via 'ctrlcmd' only.");
    return i;
}

core::CObjManager* Kernel(core::CBase* o, core::CCommandPrototype* p) {
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        p->FailFor(o, "missing objectmanager.");
    return kernel;
}

bool Failed(core::CBase* o, core::CCommandPrototype* p, const char* text) {
    return p->Fail("%s.%s - %s", o->GetName().c_str(), p->name.c_str(), text);
}

float Clamp(float v, float lo, float hi) {
    return std::max(lo, std::min(hi, v));
}

// A template-only float setting.
template <float CPlayerCtrl2::*Field> bool SetTemplateFloat(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    t->*Field = p->ArgFloat(0);
    return true;
}

// A setting of the current instance when there is one, else of the template.
template <class Fn> bool Both(core::CBase* o, core::CCommandPrototype* p, Fn fn) {
    CPlayerCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    CPlayerCtrl2Instance* i = Current(o);
    fn(t, i);
    return true;
}

template <class Fn> bool OnInstance(core::CBase* o, core::CCommandPrototype* p, Fn fn) {
    CPlayerCtrl2Instance* i = Instance(o, p);
    return i != nullptr && fn(*i);
}

// An instance operation without arguments whose result the command does not report.
template <auto Operation> bool CallInstance(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        (i.*Operation)();
        return true;
    });
}

bool CmdNothing(core::CBase*, core::CCommandPrototype*) {
    return true;
}

bool CmdSetFlightMode(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    const int32_t mode = word == "hover" ? FlightHover : word == "jet" ? FlightJet : -1;
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        if (mode < 0)
            return;
        if (i != nullptr)
            i->SetFlightMode(mode);
        else
            t->flightMode = mode;
    });
}

bool CmdGetFlightMode(core::CBase* o, core::CCommandPrototype* p) {
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        p->SetResultString(0, (i != nullptr ? i->flightMode : t->flightMode) == FlightJet ? "jet" : "hover");
    });
}

bool CmdSetViewAngle(core::CBase* o, core::CCommandPrototype* p) {
    const float c = std::cos(Clamp(p->ArgFloat(0), 0, 180) * Degrees);
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) { (i ? i->viewCosine : t->viewCosine) = c; });
}

bool CmdSetViewDist(core::CBase* o, core::CCommandPrototype* p) {
    const float d = Clamp(p->ArgFloat(0), 0, 65536);
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) { (i ? i->viewDistance : t->viewDistance) = d; });
}

bool CmdGroupWeaponSys(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        if (i.AddWeaponToGroup(p->ArgInt(0), p->ArgString(1)))
            return true;
        return Failed(o, p, "illegal weapon group or weaponsystem does not exists!.");
    });
}

bool CmdGetCurrentWeaponGroup(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        p->SetResultInt(0, i.currentGroup);
        return true;
    });
}

bool CmdSetCurrentWeaponGroup(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        const int32_t n = p->ArgInt(0);
        if (n >= 0 && n < 8)
            i.currentGroup = n;
        return true;
    });
}

bool CmdGetPrimChargeTime(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        p->SetResultInt(0, static_cast<int32_t>(i.primaryCharge * 1000));
        return true;
    });
}

bool CmdGetScndChargeTime(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        p->SetResultInt(0, static_cast<int32_t>(i.secondaryCharge * 1000));
        return true;
    });
}

bool CmdSetTargetRange(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        i.targetRange = p->ArgFloat(0);
        return true;
    });
}

bool CmdSetHit(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        i.hitFlag = p->ArgBool(0);
        if (i.hitFlag)
            ++i.hitCount;
        return true;
    });
}

bool CmdGetHit(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        p->SetResultBool(0, i.hitFlag);
        return true;
    });
}

bool CmdSetDest(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        const std::string& word = p->ArgString(0);
        world::CObj* ship = i.GetObject();
        world::CObj* from = nullptr;
        if (word == "target")
            from = core::Resolve<world::CObj>(i.aimedTarget);
        else if (word == "base")
            from = core::Resolve<world::CObj>(i.baseObject);
        else
            return true;
        if (from == nullptr)
            from = ship;
        if (from != nullptr)
            i.destination = from->GetPosition();
        return true;
    });
}

// The container at the path, or null.
sim::CObjContainer* ContainerAt(core::CObjManager& kernel, const std::string& path) {
    return dynamic_cast<sim::CObjContainer*>(kernel.Lookup(path));
}

// Stores the handle of the container at the path in the instance's field; fails with the text when the path names
// no container.
bool SetContainer(core::CBase* o, core::CCommandPrototype* p, uint32_t CPlayerCtrl2Instance::*field,
                  const char* missing) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        core::CObjManager* kernel = Kernel(o, p);
        if (kernel == nullptr)
            return false;
        sim::CObjContainer* c = ContainerAt(*kernel, p->ArgString(0));
        if (c == nullptr)
            return Failed(o, p, missing);
        i.*field = c->GetHandle();
        return true;
    });
}

bool CmdSetTargetContainer(core::CBase* o, core::CCommandPrototype* p) {
    return SetContainer(o, p, &CPlayerCtrl2Instance::targetContainer, "target container not valid.");
}

bool CmdSetContainerTarget(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        core::CObjManager* kernel = core::GetObjManager();
        auto* c = kernel != nullptr ? dynamic_cast<sim::CObjContainer*>(kernel->GetObjectByHandle(i.targetContainer))
                                    : nullptr;
        if (c == nullptr || i.targetContainer == 0)
            return Failed(o, p, "no target container assigned.");
        i.targetIndex = c->IndexOfName(p->ArgString(0));
        return true;
    });
}

bool CmdSelectClosestTarget(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        i.SelectClosestTarget(FLT_MAX);
        return true;
    });
}

bool CmdSetSeeContainer(core::CBase* o, core::CCommandPrototype* p) {
    return SetContainer(o, p, &CPlayerCtrl2Instance::seeContainer, "playerctrl2: seecontainer doesn't exist!.");
}

bool CmdSetCollSafeContainer(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        core::CObjManager* kernel = Kernel(o, p);
        if (kernel == nullptr)
            return false;
        core::CBase* found = kernel->Lookup(p->ArgString(0));
        if (found == nullptr)
            return Failed(o, p, "collsafecontainer not valid.");
        auto* c = dynamic_cast<sim::CObjContainer*>(found);
        if (c == nullptr)
            return Failed(o, p, "collsafecontainer is no Obj-Container.");
        i.collSafeContainer = c->GetHandle();
        return true;
    });
}

bool CmdSetConsiderHeight(core::CBase* o, core::CCommandPrototype* p) {
    const bool on = p->ArgBool(0);
    return Both(o, p,
                [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) { (i ? i->considerHeight : t->considerHeight) = on; });
}

bool CmdSetLowYawLimit(core::CBase* o, core::CCommandPrototype* p) {
    const float v = Clamp(p->ArgFloat(0), 0, 1);
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) { (i ? i->lowYawLimit : t->lowYawLimit) = v; });
}

bool CmdSetUpYawLimit(core::CBase* o, core::CCommandPrototype* p) {
    const float v = Clamp(p->ArgFloat(0), 0, 1);
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) { (i ? i->upYawLimit : t->upYawLimit) = v; });
}

bool CmdSeeObject(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        core::CObjManager* kernel = Kernel(o, p);
        if (kernel == nullptr)
            return false;
        core::CBase* found = kernel->Lookup(p->ArgString(0));
        if (found == nullptr)
            return Failed(o, p, "playerctrl2: seeobject doesn't exist!.");
        world::CObj* object = world::AsObj(found);
        p->SetResultBool(0, object != nullptr && i.SeePoint(object->GetPosition()));
        return true;
    });
}

bool CmdSeeContainerObj(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        core::CObjManager* kernel = Kernel(o, p);
        if (kernel == nullptr)
            return false;
        core::CBase* found = kernel->Lookup(p->ArgString(0));
        if (found == nullptr)
            return Failed(o, p, "playerctrl2: seecontainer doesn't exist!.");
        auto* c = dynamic_cast<sim::CObjContainer*>(found);
        if (c == nullptr)
            return Failed(o, p, "playerctrl2: tested object is not a container!.");
        p->SetResultBool(0, i.SeeContainer(c));
        return true;
    });
}

bool CmdGetSeenContainerObj(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        world::CObj* seen = core::Resolve<world::CObj>(i.seenContainerObject);
        p->SetResultString(0, seen != nullptr ? seen->GetFullName() : std::string());
        return true;
    });
}

bool CmdSetInputModel(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    const int32_t model = p->ArgInt(0);
    if (model < 0 || model > 4)
        return Failed(o, p, "InputModel doesen't exist.");
    t->inputModel = model;
    return true;
}

bool CmdHandleInput(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) { return i.SetInputChannel("all", p->ArgBool(0)); });
}

bool CmdHandleInput2(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        if (i.SetInputChannel(p->ArgString(0), p->ArgBool(1)))
            return true;
        return Failed(o, p, "wrong parameter.");
    });
}

bool CmdSetWsTolerance(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        i.wsTolerance = p->ArgFloat(0);
        return true;
    });
}

// The slots bound to the animation of that name.
template <class Fn> void ForSlotsOf(CPlayerCtrl2Instance& i, uint32_t id, Fn fn) {
    for (size_t slot = 0; slot < PlayerAnimSlotCount; ++slot)
        if (id != 0 && static_cast<uint32_t>(i.animIds[slot]) == id)
            fn(slot);
}

bool CmdAttachAnim(core::CBase* o, core::CCommandPrototype* p) {
    world::IObjectAnimations* anims = world::GetObjectAnimations();
    CPlayerCtrl2Instance* i = Current(o);
    if (i == nullptr || anims == nullptr)
        return true;
    const uint32_t id = anims->GetAnimId(p->ArgString(0));
    const std::string& slotName = p->ArgString(1);
    for (size_t slot = 0; slot < PlayerAnimSlotCount; ++slot) {
        if (PlayerAnimSlotNames[slot] == slotName) {
            i->animIds[slot] = static_cast<int32_t>(id);
            if (i->GetObject() != nullptr)
                anims->AttachAnim(i->GetObject(), id);
        }
    }
    p->SetResultBool(0, id != 0);
    return true;
}

bool CmdSetAnimRepeatType(core::CBase* o, core::CCommandPrototype* p) {
    world::IObjectAnimations* anims = world::GetObjectAnimations();
    CPlayerCtrl2Instance* i = Current(o);
    if (i == nullptr || anims == nullptr)
        return true;
    const std::string& word = p->ArgString(1);
    const int32_t type = word == "none" ? 0 : word == "loop" ? 1 : word == "cycle" ? 2 : -1;
    if (type < 0)
        return p->Fail("Error: use none, loop or cycle as argument!");
    const uint32_t id = anims->GetAnimId(p->ArgString(0));
    ForSlotsOf(*i, id, [&](size_t slot) {
        i->animRepeat[slot] = type;
        if (i->GetObject() != nullptr)
            anims->SetAnimRepeatType(i->GetObject(), id, type);
    });
    return true;
}

bool CmdSetAnimPlayDir(core::CBase* o, core::CCommandPrototype* p) {
    world::IObjectAnimations* anims = world::GetObjectAnimations();
    CPlayerCtrl2Instance* i = Current(o);
    if (i == nullptr || anims == nullptr)
        return true;
    const std::string& word = p->ArgString(1);
    if (word != "fwd" && word != "bwd")
        return p->Fail("Error: use fwd or bwd as argument!");
    ForSlotsOf(*i, anims->GetAnimId(p->ArgString(0)), [&](size_t slot) { i->animBackward[slot] = word == "bwd"; });
    return true;
}

bool CmdSetAnimTimeScale(core::CBase* o, core::CCommandPrototype* p) {
    world::IObjectAnimations* anims = world::GetObjectAnimations();
    CPlayerCtrl2Instance* i = Current(o);
    if (i == nullptr || anims == nullptr)
        return true;
    ForSlotsOf(*i, anims->GetAnimId(p->ArgString(0)), [&](size_t slot) { i->animTimeScale[slot] = p->ArgFloat(1); });
    return true;
}

bool CmdSetHoverModeOnly(core::CBase* o, core::CCommandPrototype* p) {
    const bool on = p->ArgBool(0);
    return Both(o, p,
                [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) { (i ? i->hoverModeOnly : t->hoverModeOnly) = on; });
}

bool CmdGetHoverModeOnly(core::CBase* o, core::CCommandPrototype* p) {
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        p->SetResultBool(0, i ? i->hoverModeOnly : t->hoverModeOnly);
    });
}

bool CmdSetJetModeOnly(core::CBase* o, core::CCommandPrototype* p) {
    const bool on = p->ArgBool(0);
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) { (i ? i->jetModeOnly : t->jetModeOnly) = on; });
}

bool CmdGetJetModeOnly(core::CBase* o, core::CCommandPrototype* p) {
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        p->SetResultBool(0, i ? i->jetModeOnly : t->jetModeOnly);
    });
}

bool CmdSetHookLimitHoriz(core::CBase* o, core::CCommandPrototype* p) {
    const float a = Clamp(p->ArgFloat(0), -180, 180) * Degrees, b = Clamp(p->ArgFloat(1), -180, 180) * Degrees;
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        auto& limits = i ? i->hookLimits : t->hookLimits;
        limits[0] = a;
        limits[1] = b;
    });
}

bool CmdSetHookLimitVert(core::CBase* o, core::CCommandPrototype* p) {
    const float a = Clamp(p->ArgFloat(0), -180, 180) * Degrees, b = Clamp(p->ArgFloat(1), -180, 180) * Degrees;
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        auto& limits = i ? i->hookLimits : t->hookLimits;
        limits[2] = a;
        limits[3] = b;
    });
}

bool CmdActivate(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        i.SetActive(p->ArgBool(0));
        return true;
    });
}

bool CmdSetFireAbility(core::CBase* o, core::CCommandPrototype* p) {
    const bool on = p->ArgBool(0);
    const bool ok =
        Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) { (i ? i->fireAbility : t->fireAbility) = on; });
    if (ok && !on)
        o->FireEvent("fireoff");
    return ok;
}

bool CmdSetFocusContainer(core::CBase* o, core::CCommandPrototype* p) {
    return SetContainer(o, p, &CPlayerCtrl2Instance::focusContainer, "focus container not valid.");
}

bool CmdSetWgFocusContainer(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        core::CObjManager* kernel = Kernel(o, p);
        if (kernel == nullptr)
            return false;
        const int32_t group = p->ArgInt(1);
        if (group < 0 || group > 7)
            return Failed(o, p, "focus container weapongroupnum is illegal.");
        sim::CObjContainer* c = ContainerAt(*kernel, p->ArgString(0));
        if (c == nullptr)
            return Failed(o, p, "wgfocus container not valid.");
        i.groupFocusContainers[static_cast<size_t>(group)] = c->GetHandle();
        return true;
    });
}

bool CmdDelWgFocusContainer(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        const int32_t group = p->ArgInt(0);
        if (group < 0 || group > 7)
            return Failed(o, p, "focus container weapongroupnum is illegal.");
        i.groupFocusContainers[static_cast<size_t>(group)] = 0;
        return true;
    });
}

bool CmdGetTarget(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        world::CObj* target = core::Resolve<world::CObj>(i.aimedTarget);
        p->SetResultString(0, target != nullptr ? target->GetFullName() : std::string());
        return true;
    });
}

bool CmdGetTargetLocked(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        world::CObj* target = core::Resolve<world::CObj>(i.lockedHandle);
        p->SetResultString(0, target != nullptr ? target->GetFullName() : std::string());
        return true;
    });
}

bool CmdGetKeepLockRange(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        p->SetResultFloat(0, std::sqrt(i.keepLockRangeSq));
        return true;
    });
}

bool CmdSetKeepLockRange(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        const float v = p->ArgFloat(0);
        if (!(v > 0 && v < 20000))
            return Failed(o, p, "value out of range: [0.0-20000.0].");
        i.keepLockRangeSq = v * v;
        return true;
    });
}

bool CmdSetAftBurnFlag(core::CBase* o, core::CCommandPrototype* p) {
    const bool on = p->ArgBool(0);
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        if (i != nullptr)
            i->SetBoost(on);
        else
            t->afterburnerOn = on;
    });
}

bool CmdGetAftBurnFlag(core::CBase* o, core::CCommandPrototype* p) {
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        p->SetResultBool(0, i ? i->boostOn : t->afterburnerOn);
    });
}

bool CmdSetAftBurnTime(core::CBase* o, core::CCommandPrototype* p) {
    const int32_t ms = p->ArgInt(0);
    if (ms < 0)
        return Failed(o, p, "afterburnertime is lower than zero.");
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        (i ? i->boostTime : t->afterburnerTime) = static_cast<float>(ms) * 0.001f;
    });
}

bool CmdGetAftBurnTime(core::CBase* o, core::CCommandPrototype* p) {
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        p->SetResultInt(0, static_cast<int32_t>((i ? i->boostTime : t->afterburnerTime) * 1000));
    });
}

bool CmdSetPitchLimits(core::CBase* o, core::CCommandPrototype* p) {
    const float up = p->ArgFloat(0), down = p->ArgFloat(1);
    if (up < down)
        return Failed(o, p, "ERROR: up is lower than down.");
    const float upSine = std::sin(Clamp(up, 0, 90) * Degrees), downSine = std::sin(Clamp(down, -90, 0) * Degrees);
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        (i ? i->pitchUpSine : t->pitchUpSine) = upSine;
        (i ? i->pitchDownSine : t->pitchDownSine) = downSine;
    });
}

// Both are lower bounds: a salvo has at least one projectile and a full charge takes at least 0.1 s.
bool CmdSetSecondaryLaserProjectileNum(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    t->secondaryProjectiles = std::max(p->ArgInt(0), 1);
    return true;
}

bool CmdSetSecondaryLaserChargeTime(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    t->secondaryChargeTime = std::max(p->ArgFloat(0), 0.1f);
    return true;
}

bool CmdResetChargeTimes(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        i.primaryCharge = i.secondaryCharge = 0;
        i.primaryCharging = i.secondaryCharging = false;
        i.primaryWaitRelease = i.secondaryWaitRelease = true;
        return true;
    });
}

template <float CPlayerCtrl2Instance::*Field> bool SetYawRate(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        i.*Field = std::max(p->ArgFloat(0), 0.0f) * Degrees;
        return true;
    });
}

template <float CPlayerCtrl2Instance::*Field> bool GetYawRate(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        p->SetResultFloat(0, i.*Field * 57.29578f);
        return true;
    });
}

template <bool CPlayerCtrl2Instance::*Field> bool SetInstanceFlag(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        i.*Field = p->ArgBool(0);
        return true;
    });
}

template <bool CPlayerCtrl2Instance::*Field> bool GetInstanceFlag(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        p->SetResultBool(0, i.*Field);
        return true;
    });
}

bool CmdGetPlayerId(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        if (core::GetNetworkSink() == nullptr)
            return Failed(o, p, "networking only.");
        int32_t id = 0;
        const auto* ship = dynamic_cast<const CPlayer*>(i.GetObject());
        if (ship == nullptr || !ship->NetPlayerId(id))
            return Failed(o, p, "getplayerid only works for cnetplayer class!.");
        p->SetResultInt(0, id);
        return true;
    });
}

const core::CommandDef Commands[] = {
    {"sethforcereturn", "v:f", "SHRT", SetTemplateFloat<&CPlayerCtrl2::hoverReturnForce>, "sethforcereturn 'real'"},
    {"sethforcestrafe", "v:f", "SHFS", SetTemplateFloat<&CPlayerCtrl2::hoverStrafeForce>, "setforcestrafe 'real'"},
    {"sethforceslope", "v:f", "SHFO", SetTemplateFloat<&CPlayerCtrl2::hoverSlopeForce>, "sethforceslope 'real'"},
    {"sethforcepitch", "v:f", "SHFP", SetTemplateFloat<&CPlayerCtrl2::hoverPitchForce>, "sethforcepitch 'real'"},
    {"sethforceroll", "v:f", "SHFR", SetTemplateFloat<&CPlayerCtrl2::hoverRollForce>, "sethforceroll 'real'"},
    {"sethforceyaw", "v:f", "SHFY", SetTemplateFloat<&CPlayerCtrl2::hoverYawForce>, "sethforceyaw 'real'"},
    {"sethforcelift", "v:f", "SHFL", SetTemplateFloat<&CPlayerCtrl2::hoverLiftForce>, "sethforcelift 'real'"},
    {"seththrust", "v:f", "SHTR", SetTemplateFloat<&CPlayerCtrl2::hoverThrust>, "seththrust 'real'"},
    {"setjforcereturn", "v:f", "SJFT", SetTemplateFloat<&CPlayerCtrl2::jetReturnForce>, "setjforcereturn 'real'"},
    {"setjforcepitch", "v:f", "SJFP", SetTemplateFloat<&CPlayerCtrl2::jetPitchForce>, "setjforcepitch 'real'"},
    {"setjforceroll", "v:f", "SJFR", SetTemplateFloat<&CPlayerCtrl2::jetRollForce>, "setjforceroll 'real'"},
    {"setjforceyaw", "v:f", "SJFY", SetTemplateFloat<&CPlayerCtrl2::jetYawForce>, "setjforceyaw 'real'"},
    {"setjthrust", "v:f", "SJTR", SetTemplateFloat<&CPlayerCtrl2::jetThrust>, "setjthrust 'real'"},
    {"setjratiorp", "v:f", "SJRP", SetTemplateFloat<&CPlayerCtrl2::jetRollPitchRatio>, "setjratiorp 'real'"},
    {"setflightmode", "v:s", "SFMD", CmdSetFlightMode, "setflightmode [hover|jet]"},
    {"getflightmode", "s:v", "GFMD", CmdGetFlightMode, "'hover|jet' getflightmode"},
    {"addweaponsys", "v:s", "ADWS", CmdNothing, "addweaponsys 'weaponsys'"},
    {"setviewangle", "v:f", "SVWA", CmdSetViewAngle, "setviewangle 'real' [0-180]"},
    {"setviewdist", "v:f", "SVDS", CmdSetViewDist, "setviewdist 'real'"},
    {"groupweaponsys", "v:is", "GWPS", CmdGroupWeaponSys, "groupweaponsys 'group' 'weaponsys'"},
    {"getcurrentweaponsys", "i:v", "GCWS", CmdNothing, "'int' getcurrentweaponsys"},
    {"getcurrentweapongroup", "i:v", "GCWG", CmdGetCurrentWeaponGroup, "'int' getcurrentweapongroup"},
    {"setcurrentweapongroup", "v:i", "SCWG", CmdSetCurrentWeaponGroup, ""},
    {"getprimchargetime", "i:v", "GPCT", CmdGetPrimChargeTime, ""},
    {"getscndchargetime", "i:v", "GSCT", CmdGetScndChargeTime, ""},
    {"settargetrange", "v:f", "STGR", CmdSetTargetRange, "settargetrange 'real'"},
    {"sethit", "v:b", "SEHT", CmdSetHit, "sethit 'bool'"},
    {"gethit", "b:v", "GEHT", CmdGetHit, "'bool' gethit"},
    {"setdest", "v:s", "SDST", CmdSetDest, "setdest [target|base]"},
    {"settargetcontainer", "v:s", "STGC", CmdSetTargetContainer, "settargetcontainer 'container'"},
    {"setcontainertarget", "v:s", "SCTG", CmdSetContainerTarget, "setcontainertarget 'object'"},
    {"selectclosesttarget", "v:v", "SCLG", CmdSelectClosestTarget, "selectclosesttarget"},
    {"setseecontainer", "v:s", "STSC", CmdSetSeeContainer, "setseecontainer 'container'"},
    {"setcollsafecontainer", "v:s", "SCSC", CmdSetCollSafeContainer, "setcollsafecontainer 'container'"},
    {"setconsiderheightflag", "v:b", "SCHF", CmdSetConsiderHeight, "setconsiderheightflag 'bool'"},
    {"setlowyawlimit", "v:f", "SLYL", CmdSetLowYawLimit, "setlowyawlimit 'real' [0-1]"},
    {"setupyawlimit", "v:f", "SUYL", CmdSetUpYawLimit, "setupyawlimit 'real' [0-1]"},
    {"seeobject", "b:s", "SEEO", CmdSeeObject, "'bool' seeobject 'object'"},
    {"seecontainerobj", "b:s", "SECO", CmdSeeContainerObj, "'bool' seecontainerobj 'container'"},
    {"getseencontainerobj", "s:v", "GSCB", CmdGetSeenContainerObj, "'object' getseencontainerobj"},
    {"sethoverheightmax", "v:f", "SHMX", SetTemplateFloat<&CPlayerCtrl2::hoverHeightMax>, "sethoverheightmax 'real'"},
    {"sethoverheightmin", "v:f", "SHMN", SetTemplateFloat<&CPlayerCtrl2::hoverHeightMin>, "sethoverheightmin 'real'"},
    {"setinputmodel", "v:i", "SIML", CmdSetInputModel, "setinputmodel 'int' [0-4]"},
    {"handleinput", "v:b", "HAIT", CmdHandleInput, "handleinput 'bool'"},
    {"handleinput2", "v:sb", "HAI2", CmdHandleInput2, "handleinput2 'channel' 'bool'"},
    {"setwstolerance", "v:f", "SWST", CmdSetWsTolerance, "setwstolerance 'real'"},
    {"attachanim", "b:ss", "ATAM", CmdAttachAnim, "'bool' attachanim 'animation' 'slot'"},
    {"setanimrepeattype", "v:ss", "RTAM", CmdSetAnimRepeatType, ""},
    {"setanimplaydir", "v:ss", "PDAM", CmdSetAnimPlayDir, ""},
    {"setanimtimescale", "v:sf", "TSAM", CmdSetAnimTimeScale, ""},
    {"sethovermodeonlyflag", "v:b", "SHOF", CmdSetHoverModeOnly, "sethovermodeonlyflag 'bool'"},
    {"gethovermodeonlyflag", "b:v", "GHOF", CmdGetHoverModeOnly, "'bool' gethovermodeonlyflag"},
    {"setjetmodeonlyflag", "v:b", "SJOF", CmdSetJetModeOnly, "setjetmodeonlyflag 'bool'"},
    {"getjetmodeonlyflag", "b:v", "GJOF", CmdGetJetModeOnly, "'bool' getjetmodeonlyflag"},
    {"sethooklimithoriz", "v:ff", "SHLH", CmdSetHookLimitHoriz, "sethooklimithoriz 'real' 'real'"},
    {"sethooklimitvert", "v:ff", "SHLV", CmdSetHookLimitVert, "sethooklimitvert 'real' 'real'"},
    {"activate", "v:b", "ACTV", CmdActivate, "activate 'bool'"},
    {"setfireability", "v:b", "SFAB", CmdSetFireAbility, "setfireability 'bool'"},
    {"forcefire", "v:v", "FRCF", CallInstance<&CPlayerCtrl2Instance::ForceFire>, "forcefire"},
    {"setfocuscontainer", "v:s", "SFSC", CmdSetFocusContainer, "setfocuscontainer 'container'"},
    {"setwgfocuscontainer", "v:si", "SWGF", CmdSetWgFocusContainer, "setwgfocuscontainer 'container' 'group'"},
    {"delwgfocuscontainer", "v:i", "DWGF", CmdDelWgFocusContainer, "delwgfocuscontainer 'group'"},
    {"gettarget", "s:v", "GTGT", CmdGetTarget, "'object' gettarget"},
    {"gettargetlocked", "s:v", "GTGL", CmdGetTargetLocked, "'object' gettargetlocked"},
    {"getkeeplockrange", "f:v", "GKLR", CmdGetKeepLockRange, "'real' getkeeplockrange"},
    {"setkeeplockrange", "v:f", "SKLR", CmdSetKeepLockRange, "setkeeplockrange 'real'"},
    {"unlocktarget", "v:v", "ULTG", CallInstance<&CPlayerCtrl2Instance::UnlockObject>, "unlocktarget"},
    {"setaftburnflag", "v:b", "SABF", CmdSetAftBurnFlag, "setaftburnflag 'bool'"},
    {"getaftburnflag", "b:v", "GABF", CmdGetAftBurnFlag, "'bool' getaftburnflag"},
    {"setaftburntime", "v:i", "SABT", CmdSetAftBurnTime, "setaftburntime 'int' [ms]"},
    {"getaftburntime", "i:v", "GABT", CmdGetAftBurnTime, "'int' getaftburntime"},
    {"setpitchlimits", "v:ff", "SPLT", CmdSetPitchLimits, "setpitchlimits 'up' 'down'"},
    {"setsecondarylaserprojectilenum", "v:i", "SSLP", CmdSetSecondaryLaserProjectileNum,
     "setsecondarylaserprojectilenum [num]"},
    {"setsecondarylaserchargetime", "v:f", "SSLT", CmdSetSecondaryLaserChargeTime,
     "setsecondarylaserchargetime 'real'"},
    {"resetchargetimes", "v:v", "RTCH", CmdResetChargeTimes, ""},
    {"sethyawacc", "v:f", "SHYA", SetYawRate<&CPlayerCtrl2Instance::hoverYawAcc>, "sethyawacc 'real'"},
    {"gethyawacc", "f:v", "GHYA", GetYawRate<&CPlayerCtrl2Instance::hoverYawAcc>, "'real' gethyawacc"},
    {"setjyawacc", "v:f", "SJYA", SetYawRate<&CPlayerCtrl2Instance::jetYawAcc>, "setjyawacc 'real'"},
    {"getjyawacc", "f:v", "GJYA", GetYawRate<&CPlayerCtrl2Instance::jetYawAcc>, "'real' getjyawacc"},
    {"sethyawmax", "v:f", "SHYX", SetYawRate<&CPlayerCtrl2Instance::hoverYawMax>, "sethyawmax 'real'"},
    {"gethyawmax", "f:v", "GHYX", GetYawRate<&CPlayerCtrl2Instance::hoverYawMax>, "'real' gethyawmax"},
    {"setjyawmax", "v:f", "SJYX", SetYawRate<&CPlayerCtrl2Instance::jetYawMax>, "setjyawmax 'real'"},
    {"getjyawmax", "f:v", "GJYX", GetYawRate<&CPlayerCtrl2Instance::jetYawMax>, "'real' getjyawmax"},
    {"setproficontrolflag", "v:b", "SPCF", SetInstanceFlag<&CPlayerCtrl2Instance::proControl>,
     "setproficontrolflag 'bool'"},
    {"getproficontrolflag", "b:v", "GPCF", GetInstanceFlag<&CPlayerCtrl2Instance::proControl>,
     "'bool' getproficontrolflag"},
    {"sethovernormalizeflag", "v:b", "SHNF", SetInstanceFlag<&CPlayerCtrl2Instance::hoverNormalize>,
     "sethovernormalizeflag 'bool'"},
    {"gethovernormalizeflag", "b:v", "GHNF", GetInstanceFlag<&CPlayerCtrl2Instance::hoverNormalize>,
     "'bool' gethovernormalizeflag"},
    {"respawn", "v:v", "RSPN", CallInstance<&CPlayerCtrl2Instance::RequestRespawn>, "respawn"},
    {"getplayerid", "i:v", "GTPI", CmdGetPlayerId, "'int' getplayerid"},
};

} // namespace playerctrl2_cmds

void CPlayerCtrl2::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, playerctrl2_cmds::Commands);
}

} // namespace actors
