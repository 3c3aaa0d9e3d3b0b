// The script commands of "caictrl2". "Both" commands act on the current instance when one is set (through
// "ctrlcmd", a state machine's "hostcmd" or an event of the ship) and on the template's defaults otherwise;
// instance commands fail without one; template commands always act on the template.
#include <algorithm>
#include <cmath>
#include <string>

#include "ai/aictrl2.h"
#include "ai/aiweapons.h"
#include "ai/fsm.h"
#include "ai/sharedcmds.h"
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "sim/objcontainer.h"
#include "world/obj.h"

namespace actors {
namespace aictrl2_cmds {

using I = CAICtrl2Instance;
using T = CAICtrl2;

// The current instance of the template, or null.
I* Current(core::CBase* o) {
    // A null result is an ordinary answer here: it is what sends a "both" command to the
    // template's defaults, so no error is raised on the way.
    return AsAIInstance(core::Self<T>(o)->GetCurrentInstance());
}

// The resolver for instance commands. Unlike Current it also takes the command, and the handlers
// below return false on its null without adding a message of their own.
constexpr auto Instance = &world::CurrentInstance<I>;
using OnInstance = core::On<Instance>;

// Forces given in metres are kept in world units.
struct Metres {
    // The conversion happens once, on the way in, so code that reads such a field must not scale
    // it again. The engine forces set without this rule are stored as given.
    static float Apply(float metres) { return metres * sim::CPhysicsCtrl2::UnitsPerMetre; }
};

// Both bounds matter to CanSee, which uses the view distance as its cut-off and also hands it to
// the terrain ray. An infinite distance from a script therefore has to end up as a finite number.
struct ViewDistance : core::Clamp<0, 65536> {};

// The collision-avoid range is given in world units (0 ... 1000, any number clamped into it) and kept squared.
struct RangeSquared {
    // Infinity may reach Apply because the clamp deals with it: plus infinity becomes 1000 and
    // minus infinity becomes 0 before anything is squared.
    static constexpr bool takesAnyNumber = true;
    static float Apply(float range) {
        // Clamp first, square second. A range of -50 becomes 0, whereas squaring it first would
        // give 2500. A range of 250 is kept as 62500, and 2000 as 1000000.
        const float r = std::clamp(range, 0.0f, 1000.0f);
        return r * r;
    }
};
struct SquareRoot {
    // The way back for the getter: 62500 reads as 250. A script that set 2000 reads 1000, since
    // the clamped value is what was stored. The root needs a non-negative input, which
    // RangeSquared ensures for whatever it stores.
    static float Apply(float squared) { return std::sqrt(squared); }
};

// A "both" value: the first argument through Rule into the current instance's field, else the template's.
template <auto OfInstance, auto OfTemplate, class Rule = core::AsIs>
bool SetEither(core::CBase* o, core::CCommandPrototype* p) {
    // Exactly one side is written. Setting a value on a ship leaves the template's default as it
    // was, and setting the default does not touch the ship. The two member pointers are needed
    // because the ship and the template each have a field of their own.
    if (Current(o) != nullptr)
        return OnInstance::Set<OfInstance, Rule>(o, p);
    return core::Set<OfTemplate, Rule>(o, p);
}

// A "both" value as the first result: the current instance's, else the template's.
template <auto OfInstance, auto OfTemplate> bool GetEither(core::CBase* o, core::CCommandPrototype* p) {
    // This makes the same choice as SetEither, so a get that follows a set in the same context
    // reads the field just written.
    if (Current(o) != nullptr)
        return OnInstance::Get<OfInstance>(o, p);
    return core::Get<OfTemplate>(o, p);
}

// The forces a "both" command changes: the current ship's, else the template's defaults.
ShipEngines* EnginesOf(core::CBase* o, core::CCommandPrototype*) {
    // Ship and template both convert to ShipEngines, so one member pointer such as
    // &ShipEngines::hoverThrust serves either of them, where SetEither needs a pair. A new force
    // added to ShipEngines needs just one table row.
    if (I* i = Current(o))
        return i;
    return core::Self<T>(o);
}
using OnEngines = core::On<&EnginesOf>;

// The current instance is not consulted. A command bound through OnTemplate changes the template
// even while a ship is current, so its effect is not limited to that ship.
T* TemplateOf(core::CBase* o, core::CCommandPrototype*) {
    return core::Self<T>(o);
}
using OnTemplate = core::On<&TemplateOf>;

// This is a named array because it is passed as a template argument, which a string literal cannot
// be. The same holds for the two container messages further down.
constexpr char noSeenObject[] = "aictrl2: seeobject doesn't exist!.";

bool CmdSetFlightMode(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    // An unknown word is ignored rather than refused: "walk" leaves the mode as it was and the
    // command still succeeds. The comparison is exact, so "Jet" is ignored too.
    if (word != "hover" && word != "jet")
        return true;
    const FlightMode mode = word == "jet" ? FlightJet : FlightHover;
    // The ship changes mode through its own method, while the template just stores the default.
    // Writing the ship's field directly would skip whatever SetFlightMode does besides.
    if (I* i = Current(o))
        i->SetFlightMode(mode);
    else
        core::Self<T>(o)->flightMode = mode;
    return true;
}

// The template has no mode to report.
bool CmdGetFlightMode(core::CBase* o, core::CCommandPrototype* p) {
    const I* i = Current(o);
    // The null test has to come first, since the mode is read through the pointer. Any mode other
    // than FlightJet is reported as "hover".
    p->SetResultString(0, i == nullptr ? "" : i->flightMode == FlightJet ? "jet" : "hover");
    return true;
}

// The object at the path, looked up with the ship as the current object.
core::CBase* LookupFromShip(I& i, const std::string& path) {
    // Without an object manager the result is null, the same as for a path that finds nothing, so
    // callers report both in the same way.
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return nullptr;
    // The push and the pop form a pair around the lookup. Do not return between them: the ship
    // would stay the current object for whatever runs next.
    kernel->PushCurrent(i.GetObject());
    core::CBase* found = core::LookupArgument(path);
    kernel->PopCurrent();
    return found;
}

bool CmdAddWeaponSys(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // The lookup result goes straight through AsObj, so a single null test covers both steps.
    // Whether the object is a weapon system is asked afterwards, because that test needs a real
    // object and has its own message.
    world::CObj* ws = world::AsObj(LookupFromShip(*i, p->ArgString(0)));
    if (ws == nullptr)
        return p->FailFor(o, "aictrl2: assigned WeaponSys doesn't exist!.");
    if (!IsWeaponSystem(ws))
        return p->FailFor(o, "aictrl2: assigned object is not a weapon system!.");
    // The ship is handed the weapon's handle, not the pointer found above.
    i->AddWeaponSys(ws->GetHandle());
    return true;
}

bool CmdGroupWeaponSys(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // The group number is argument 0 and the path is argument 1, matching "v:is" in the table.
    // Changing the order there means changing the indices here.
    core::CBase* ws = LookupFromShip(*i, p->ArgString(1));
    if (ws == nullptr)
        return p->FailFor(o, "aictrl2: groupeded WeaponSys doesn't exist!.");
    i->GroupWeaponSys(p->ArgInt(0), ws->GetHandle());
    return true;
}

// "getbasepoint" gives three numbers, "getbasepointv" a vector; nothing when no base point is set.
template <bool AsVector> bool GetBasePoint(core::CBase* o, core::CCommandPrototype* p) {
    const I* i = Current(o);
    // The reference binds to the field of the ship or of the template without copying the
    // optional. A ship without a base point does not fall back to the template's: the choice
    // depends on whether there is a ship, not on whether the value is set.
    const std::optional<math::Vec3>& b = i != nullptr ? i->basePoint : core::Self<T>(o)->basePoint;
    if (!b)
        return true;
    // The form is fixed at compile time and has to agree with the table row: "fff:v" goes with
    // false and fills three results, "3:v" goes with true and fills one.
    if constexpr (AsVector) {
        p->SetResultVector(0, b->x, b->y, b->z);
    } else {
        p->SetResultFloat(0, b->x);
        p->SetResultFloat(1, b->y);
        p->SetResultFloat(2, b->z);
    }
    return true;
}

// From three numbers or a vector; a ship flying to its base point flies to the new one.
bool CmdSetBasePoint(core::CBase* o, core::CCommandPrototype* p) {
    // The reader takes the point in either form, which is why the rows "v:fff" and "v:3" can share
    // this handler.
    const math::Vec3 v = core::binding::Reader(p).Read<math::Vec3>();
    if (I* i = Current(o)) {
        i->basePoint = v;
        // The destination is updated under MoveTo alone because other behaviours use the same
        // field. For an interpolating ship it is the end position set by "setinterpolendpos",
        // which a new base point must not move.
        if (i->behaviour == AIBehaviour::MoveTo)
            i->destination = v;
    } else {
        // On the template there is no destination to follow up, so the base point is all that
        // changes.
        core::Self<T>(o)->basePoint = v;
    }
    return true;
}

bool CmdSelectBehaviour(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // Left without a value until BehaviourByName fills it; nothing may read it before that call
    // has returned true.
    AIBehaviour b;
    // The name is checked before anything on the ship is touched, so a misspelt behaviour fails
    // and leaves the ship doing what it did.
    if (!BehaviourByName(p->ArgString(0), b))
        return p->FailFor(o, "unknown behaviour selected.");
    // These three behaviours need preparation when they are selected, and it is done before
    // SetBehaviour makes the switch. A new behaviour with a starting step of its own belongs in
    // this chain; the others need no more than the switch.
    if (b == AIBehaviour::Crash)
        i->BeginCrash();
    else if (b == AIBehaviour::CrashIdle)
        i->BeginCrashIdle();
    else if (b == AIBehaviour::Interpolate)
        i->StartInterpolationHere();
    i->SetBehaviour(b);
    return true;
}

bool CmdGetBehaviour(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // The counterpart of BehaviourByName. A value without a name ends in an error, and the test
    // keeps a null pointer from being passed on as a string.
    const char* name = BehaviourName(i->behaviour);
    if (name == nullptr)
        return p->FailFor(o, "unknown behaviour.");
    p->SetResultString(0, name);
    return true;
}

bool CmdAddFsm(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // The manager is tested ahead of the lookup so that its absence gets its own message.
    // Otherwise it could pass for a path that finds nothing, which is not an error below.
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return p->FailFor(o, "missing objectmanager.");
    core::CBase* found = core::LookupArgument(p->ArgString(0));
    // A path that finds nothing is accepted quietly: the command succeeds and the ship gets no
    // machine. An object that exists but is no state machine is refused.
    if (found == nullptr)
        return true;
    CFSM* fsm = AsFSM(found);
    if (fsm == nullptr)
        return p->FailFor(o, "aictrl2: assigned object is not a statemachine!.");
    // The order counts. The machine is bound to the template and the ship, then entered in the
    // ship's list, and initialised last, so Init runs with its host known and a current machine
    // chosen.
    fsm->BindHost(core::Self<T>(o), i);
    i->machines.push_back(fsm->GetHandle());
    // A negative index means no machine is selected yet. The first machine added becomes current
    // at index 0; a second goes to index 1 and the current one stays at 0. Adding the same machine
    // twice lists it twice.
    if (i->currentMachine < 0)
        i->currentMachine = 0;
    fsm->Init();
    return true;
}

bool CmdSetHit(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // The flag holds the latest report and the count adds them up. Three calls with true give a
    // count of 3, and a later false clears the flag but keeps the 3. A decision pass clears the
    // flag when it completes, the count when a transition is taken.
    i->hitFlag = p->ArgBool(0);
    if (i->hitFlag)
        ++i->hitCount;
    return true;
}

bool CmdAddWaypoint(core::CBase* o, core::CCommandPrototype* p) {
    // The point is read before the choice between ship and template, as both take the same form.
    // Points are appended without a check for duplicates, so existing ones keep their place and a
    // ship's waypointIndex goes on naming the same waypoint.
    const math::Vec3 w = core::binding::Reader(p).Read<math::Vec3>();
    if (I* i = Current(o))
        i->waypoints.push_back(w);
    else
        core::Self<T>(o)->waypoints.push_back(w);
    return true;
}

bool CmdSetDest(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    const world::CObj* ship = i->GetObject();
    // The fallback for a missing target or base point is the ship's own position, so the ship is
    // sent nowhere. Without a ship object it is the present destination, which then stays
    // unchanged.
    const math::Vec3 own = ship != nullptr ? ship->GetPosition() : i->destination;
    const std::string& word = p->ArgString(0);
    if (word == "target") {
        // The target's position is taken once. The destination does not follow a moving target; a
        // script has to call "setdest target" again for that.
        const world::CObj* t = i->Target();
        i->destination = t != nullptr ? t->GetPosition() : own;
    } else if (word == "base") {
        i->destination = i->basePoint ? *i->basePoint : own;
    }
    // A word other than "target" or "base" also ends here, with the destination untouched and the
    // command successful.
    return true;
}

// A ship given a new target container forgets its target; the same container keeps it.
bool CmdSetTargetContainer(core::CBase* o, core::CCommandPrototype* p) {
    // The container is resolved before either side is changed, so a bad path fails and leaves the
    // previous container in place.
    sim::CObjContainer* c =
        sharedcmds::ContainerAt(o, p, "missing targetcontainer in settargetcontainer or container is not valid.");
    if (c == nullptr)
        return false;
    // The ship's setter does more than store the handle, as it has the old target to consider. The
    // template has no target, so the plain field is enough there.
    if (I* i = Current(o)) {
        i->SetTargetContainer(c->GetHandle());
    } else {
        core::Self<T>(o)->targetContainer = c->GetHandle();
    }
    return true;
}

bool CmdSetEscortContainer(core::CBase* o, core::CCommandPrototype* p) {
    // This follows the same pattern as the target container: resolve first, then the ship's setter
    // or the template's plain field.
    sim::CObjContainer* c = sharedcmds::ContainerAt(o, p, "missing escortcontainer in setescortcontainer.");
    if (c == nullptr)
        return false;
    if (I* i = Current(o)) {
        i->SetEscortContainer(c->GetHandle());
    } else {
        core::Self<T>(o)->escortContainer = c->GetHandle();
    }
    return true;
}

bool CmdSetCollAvoidContainer(core::CBase* o, core::CCommandPrototype* p) {
    sim::CObjContainer* c =
        sharedcmds::ContainerAt(o, p, "missing container in setcollavoidcontainer or container is not valid.");
    if (c == nullptr)
        return false;
    // The ship is asked for after the container, so when both are missing it is the container's
    // error that is reported. There is no template default to fall back on, and without a ship the
    // command fails.
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    i->SetCollAvoidContainer(c->GetHandle());
    return true;
}

// The path of one of the ship's containers, empty without one.
template <sim::CObjContainer* (I::*Which)() const> bool GetContainerPath(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // Which is an accessor of the ship chosen at compile time, so one body serves the target and
    // the collision-avoid container. A ship without a container is a successful answer, not an
    // error.
    const sim::CObjContainer* c = (i->*Which)();
    p->SetResultString(0, c != nullptr ? c->GetFullName() : std::string());
    return true;
}

// "setcontainertarget", "setcontainerescort": the member of the ship's container with that name becomes the
// next target or escort.
template <sim::CObjContainer* (I::*Which)() const, auto Index, const char* Missing>
bool PickFromContainer(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    sim::CObjContainer* c = (i->*Which)();
    if (c == nullptr)
        return p->FailFor(o, Missing);
    // Just the index is written. The handle in target or escort follows when RefreshGoals next
    // looks the index up in the container, so until then the ship still holds the previous one.
    i->*Index = c->IndexOfName(p->ArgString(0));
    return true;
}
constexpr char noTargetContainer[] = "no target container assigned.";
constexpr char noEscortContainer[] = "no escort container assigned.";

// The selections as scripts call them: at any distance.
template <void (I::*Select)(float)> bool SelectAtAnyRange(core::CBase* o, core::CCommandPrototype* p) {
    // The range passed below is the largest finite float, so in practice distance rules nothing
    // out and the selection depends on the container's members alone.
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    (i->*Select)(3.4028235e38f);
    return true;
}

// An infinite range is any distance, as "selectclosesttarget" takes it.
bool CmdSelectClosestTargetInRange(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    const float range = p->ArgFloat(0);
    // Written as a negated "greater than" so that a NaN is refused as well; "range <= 0" would be
    // false for a NaN and let it through.
    if (!(range > 0))
        return p->FailFor(o, "range is lower equal zero!!.");
    // The table lets infinity through to this command, and FloatRange is applied to it before it
    // reaches the container search.
    i->SelectClosestTarget(core::FloatRange::Apply(range));
    return true;
}

bool CmdSetInterpolEndRot(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // The four numbers are taken in the order of the usage text, X Y Z W. Nothing here normalises
    // them, so a script has to pass a unit quaternion if it wants a pure rotation.
    i->SetInterpolationEndRotation(math::Quat{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3)});
    return true;
}

// The time to reach the destination from the start position at the present speed; none when at rest.
bool CmdCalcInterpolTime(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // The time is worked out from the destination as it stands now, so a script sets the end
    // position first and calls this afterwards.
    i->TimeInterpolationBySpeed();
    return true;
}

bool CmdSetDestObj(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return p->FailFor(o, "ERROR: missing objectmanager!.");
    // This lookup is direct and does not go through LookupFromShip, so the ship is not made the
    // current object for it, unlike the weapon paths.
    const world::CObj* d = world::AsObj(core::LookupArgument(p->ArgString(0)));
    if (d == nullptr)
        return p->FailFor(o, "ERROR: object doesn't exist!.");
    // Kept as a handle. The range conditions resolve it anew through DestinationObject and test
    // for null, so they cope with an object that no longer exists.
    i->destinationObject = d->GetHandle();
    return true;
}

bool CmdFindAttacker(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    sim::CObjContainer* c = i->TargetContainer();
    // Having no attacker on record, or no container to search, is not a failure: the command
    // succeeds and the present target stays.
    if (i->generator == 0 || c == nullptr)
        return true;
    // An attacker can become the target only as a member of the ship's target container. One that
    // is not listed there, a friendly ship for instance, leaves the target as it was.
    const int32_t index = c->IndexOfId(i->generator);
    if (index != sim::CObjContainer::NotFound)
        i->SetTargetIndex(index);
    return true;
}

bool CmdFsmCmd(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // The script runs on the machine that currentMachine selects, not on all machines of the ship.
    // A ship without one is an error here, so "addfsm" has to come first.
    CFSM* fsm = i->CurrentMachine();
    if (fsm == nullptr)
        return p->FailFor(o, "ERROR: missing statemachine .");
    return sharedcmds::RunOnMachine(o, p, *fsm, "ERROR occured while processing CAICtrl2::fsmcmd .");
}

// "forcefire" fires along the weapons, "forcefiretarget" at the target.
template <bool AtTarget> bool ForceFire(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // A null target means firing along the weapons. "forcefiretarget" on a ship without a target
    // therefore does the same as "forcefire".
    i->ForceFire(AtTarget ? i->Target() : nullptr);
    return true;
}

bool CmdSetFireAbility(core::CBase* o, core::CCommandPrototype* p) {
    const bool on = p->ArgBool(0);
    // The ship is told through its method and the template stores the default, the same split as
    // for the flight mode.
    if (I* i = Current(o)) {
        i->SetFireAbility(on);
    } else {
        core::Self<T>(o)->fireAbility = on;
    }
    return true;
}

bool CmdSetWaypointIndex(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // The size is cast to signed before 1 is taken off; for an empty list the unsigned subtraction
    // would wrap to a huge number instead of giving -1.
    const int32_t last = static_cast<int32_t>(i->waypoints.size()) - 1;
    // With four waypoints last is 3, so 9 becomes 3 and -2 becomes 0. The empty list is handled
    // apart because std::clamp needs its lower bound not to exceed its upper one.
    i->waypointIndex = last < 0 ? 0 : std::clamp(p->ArgInt(0), 0, last);
    return true;
}

bool CmdIsLastWaypoint(core::CBase* o, core::CCommandPrototype* p) {
    I* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // With four waypoints the answer is true at index 3. For an empty list with index 0 it is
    // false, as 0 is compared with 1; adding to the index avoids subtracting from the size.
    p->SetResultBool(0, static_cast<int32_t>(i->waypoints.size()) == i->waypointIndex + 1);
    return true;
}

// The lift is the ship's own; on the template these do nothing.
bool CmdSetLift(core::CBase* o, core::CCommandPrototype* p) {
    if (I* i = Current(o))
        i->lift = p->ArgFloat(0);
    return true;
}

bool CmdGetLift(core::CBase* o, core::CCommandPrototype* p) {
    // Without a ship the command still succeeds but writes no result.
    if (const I* i = Current(o))
        p->SetResultFloat(0, i->lift);
    return true;
}

} // namespace aictrl2_cmds

core::CommandTable CAICtrl2::Commands() {
    using namespace aictrl2_cmds;
    using enum core::Mark;
    // Static, so the rows are built once and outlive the call. In a signature the results stand
    // before the colon and the arguments after it: "fff:v" gives three floats and takes nothing.
    // The handler decides whom a row acts on: OnInstance the ship, OnEngines and SetEither the
    // ship or the template, OnTemplate and core::Set the template.
    static const core::CommandDef rows[] = {
        // Kept for scripts: no step of the pilot reads the return and roll forces or the roll/pitch ratio, so any
        // number is kept as it is.
        {"sethforcereturn", "v:f", "SHRT", OnEngines::Set<&ShipEngines::hoverReturnForce, core::Unbounded<>>,
         "sethforcereturn REAL", LevelObjects},
        {"sethforcestrafe", "v:f", "SHFS", OnEngines::Set<&ShipEngines::hoverStrafeForce, Metres>,
         "sethforcestrafe REAL", LevelObjects},
        {"sethforceslope", "v:f", "SHFO", OnEngines::Set<&ShipEngines::hoverSlopeForce>, "sethforceslope REAL",
         LevelObjects},
        {"sethforcepitch", "v:f", "SHFP", OnTemplate::Set<&ShipEngines::hoverPitchForce>, "sethforcepitch REAL",
         LevelObjects},
        {"sethforceroll", "v:f", "SHFR", OnEngines::Set<&ShipEngines::hoverRollForce, core::Unbounded<>>,
         "sethforceroll REAL", LevelObjects},
        {"sethforceyaw", "v:f", "SHFY", OnEngines::Set<&ShipEngines::hoverYawForce>, "sethforceyaw REAL", LevelObjects},
        {"sethforcelift", "v:f", "SHFL", OnEngines::Set<&ShipEngines::hoverLiftForce, Metres>, "sethforcelift REAL",
         LevelObjects},
        {"seththrust", "v:f", "SHTR", OnEngines::Set<&ShipEngines::hoverThrust, Metres>, "seththrust REAL",
         LevelObjects},
        {"setjforcereturn", "v:f", "SJFT", OnEngines::Set<&ShipEngines::jetReturnForce, core::Unbounded<>>,
         "setjforcereturn REAL", LevelObjects},
        {"setjforcepitch", "v:f", "SJFP", OnEngines::Set<&ShipEngines::jetPitchForce>, "setjforcepitch REAL",
         LevelObjects},
        {"setjforceroll", "v:f", "SJFR", OnEngines::Set<&ShipEngines::jetRollForce>, "setjforceroll REAL",
         LevelObjects},
        {"setjforceyaw", "v:f", "SJFY", OnEngines::Set<&ShipEngines::jetYawForce>, "setjforceyaw REAL", LevelObjects},
        {"setjthrust", "v:f", "SJTR", OnEngines::Set<&ShipEngines::jetThrust, Metres>, "setjthrust REAL", LevelObjects},
        {"setjratiorp", "v:f", "SJRP", OnEngines::Set<&ShipEngines::jetRollPitchRatio, core::Unbounded<>>,
         "setjratiorp REAL", LevelObjects},
        {"setflightmode", "v:s", "SFMD", CmdSetFlightMode, "setflightmode [hover|jet]", LevelObjects},
        {"getflightmode", "s:v", "GFMD", CmdGetFlightMode, "[hover|jet] getflightmode", LevelObjects},
        {"addweaponsys", "v:s", "ADWS", CmdAddWeaponSys, "addweaponsys PATH", LevelObjects},
        {"setviewangle", "v:f", "SVWA", SetEither<&I::viewCone, &T::viewCone, sharedcmds::DegreesToCosine>,
         "setviewangle DEGREES", core::Numbers::Any, LevelObjects},
        {"setviewdist", "v:f", "SVDS", SetEither<&I::viewDistance, &T::viewDistance, ViewDistance>, "setviewdist REAL",
         core::Numbers::Any, LevelObjects},
        {"groupweaponsys", "v:is", "GWPS", CmdGroupWeaponSys, "groupweaponsys GROUP PATH", LevelObjects},
        {"getcurrentweaponsys", "i:v", "GCWS", OnInstance::Get<&I::currentWeaponSys>, "INDEX getcurrentweaponsys",
         LevelObjects},
        // Ranges are only compared: an infinite one reaches everywhere. The target range is compared squared as
        // well (the spline behaviours), where -inf would reach everywhere too, as it reaches nowhere in the stop
        // distance: only the infinity above is kept.
        {"settargetrange", "v:f", "STGR", SetEither<&I::targetRange, &T::targetRange, core::UnboundedAbove<>>,
         "settargetrange REAL", core::Numbers::Any, LevelObjects},
        {"setfirerange", "v:f", "SFRR", SetEither<&I::fireRange, &T::fireRange, core::Unbounded<>>, "setfirerange REAL",
         core::Numbers::Any, LevelObjects},
        {"gettargetrange", "f:v", "GTGR", GetEither<&I::targetRange, &T::targetRange>, "REAL gettargetrange",
         LevelObjects},
        {"getbasepoint", "fff:v", "GBPT", GetBasePoint<false>, "X Y Z getbasepoint", LevelObjects},
        {"getbasepointv", "3:v", "GBPV", GetBasePoint<true>, "VECTOR getbasepointv", LevelObjects},
        {"setbasepoint", "v:fff", "SBPT", CmdSetBasePoint, "setbasepoint X Y Z", LevelObjects},
        {"setbasepointv", "v:3", "SBPV", CmdSetBasePoint, "setbasepointv VECTOR", LevelObjects},
        {"selectbehaviour", "v:s", "SLBV", CmdSelectBehaviour, "selectbehaviour NAME", LevelObjects},
        {"getbehaviour", "s:v", "GLBV", CmdGetBehaviour, "NAME getbehaviour", LevelObjects},
        {"addfsm", "v:s", "AFSM", CmdAddFsm, "addfsm PATH", LevelObjects},
        {"findbreakdest", "v:v", "FBDT", OnInstance::Call<&I::FindBreakDest>, "findbreakdest", LevelObjects},
        {"findescapedest", "v:v", "FEDT", OnInstance::Call<&I::FindEscapeDest>, "findescapedest", LevelObjects},
        {"sethit", "v:b", "SEHT", CmdSetHit, "sethit BOOL", LevelObjects},
        {"gethit", "b:v", "GEHT", OnInstance::Get<&I::hitFlag>, "BOOL gethit", LevelObjects},
        {"addwaypoint", "v:fff", "ADWP", CmdAddWaypoint, "addwaypoint X Y Z", LevelObjects},
        {"findcirclestrafedir", "v:v", "FCSD", OnInstance::Call<&I::FindCircleStrafeDir>, "findcirclestrafedir",
         LevelObjects},
        {"setdest", "v:s", "SDST", CmdSetDest, "setdest [target|base]", LevelObjects},
        {"setdestv", "v:3", "SDTV", OnInstance::Set<&I::destination>, "setdestv VECTOR", LevelObjects},
        {"findclosestwaypoint", "v:v", "FCWT", OnInstance::Call<&I::FindClosestWaypoint>, "findclosestwaypoint",
         LevelObjects},
        {"setwaypointrange", "v:f", "SWPR", SetEither<&I::waypointRange, &T::waypointRange, core::Unbounded<>>,
         "setwaypointrange REAL", core::Numbers::Any, LevelObjects},
        {"settargetcontainer", "v:s", "STGC", CmdSetTargetContainer, "settargetcontainer PATH", LevelObjects},
        {"gettargetcontainer", "s:v", "GTGC", GetContainerPath<&I::TargetContainer>, "PATH gettargetcontainer",
         LevelObjects},
        {"setcontainertarget", "v:s", "SCTG",
         PickFromContainer<&I::TargetContainer, &I::targetIndex, noTargetContainer>, "setcontainertarget NAME",
         LevelObjects},
        {"selectclosesttarget", "v:v", "SCLG", SelectAtAnyRange<&I::SelectClosestTarget>, "selectclosesttarget",
         LevelObjects},
        {"selectclosesttargetinrange", "v:f", "SCTR", CmdSelectClosestTargetInRange, "selectclosesttargetinrange REAL",
         core::Numbers::Any, LevelObjects},
        {"setescortcontainer", "v:s", "SECT", CmdSetEscortContainer, "setescortcontainer PATH", LevelObjects},
        {"setcontainerescort", "v:s", "SCES",
         PickFromContainer<&I::EscortContainer, &I::escortIndex, noEscortContainer>, "setcontainerescort NAME",
         LevelObjects},
        {"selectclosestescort", "v:v", "SCLE", SelectAtAnyRange<&I::SelectClosestEscort>, "selectclosestescort",
         LevelObjects},
        {"setconsiderheightflag", "v:b", "SCHF", SetEither<&I::considerHeight, &T::considerHeight>,
         "setconsiderheightflag BOOL", LevelObjects},
        {"getconsiderheightflag", "b:v", "GCHF", OnInstance::Get<&I::considerHeight>, "BOOL getconsiderheightflag",
         LevelObjects},
        {"setcurrentwgroup", "v:i", "SCWG", OnInstance::Try<&I::SelectWeaponGroup>, "setcurrentwgroup GROUP",
         LevelObjects},
        {"setwstolerance", "v:f", "SWST", SetEither<&I::wsTolerance, &T::wsTolerance, sharedcmds::DegreesToCosine>,
         "setwstolerance DEGREES", core::Numbers::Any, LevelObjects},
        {"setinterpolendpos", "v:fff", "SIPP", OnInstance::Set<&I::destination>, "setinterpolendpos X Y Z",
         LevelObjects},
        {"setinterpolendposv", "v:3", "SIPV", OnInstance::Set<&I::destination>, "setinterpolendposv VECTOR",
         LevelObjects},
        {"setinterpolendrot", "v:ffff", "SIPR", CmdSetInterpolEndRot, "setinterpolendrot X Y Z W", LevelObjects},
        // An infinite time never arrives; one of 0 or less puts the ship at the end at once.
        {"setinterpoltime", "v:f", "SIPT", OnInstance::Set<&I::interpTime, core::Unbounded<>>,
         "setinterpoltime SECONDS", LevelObjects},
        {"calcinterpoltime", "v:v", "CIPT", CmdCalcInterpolTime, "calcinterpoltime", LevelObjects},
        {"setinterpolendspeed", "v:f", "SIES", OnInstance::Set<&I::interpEndSpeed>, "setinterpolendspeed REAL",
         LevelObjects},
        {"setdestobj", "v:s", "SDOB", CmdSetDestObj, "setdestobj PATH", LevelObjects},
        {"setpilot", "v:s", "SPIL", OnInstance::Set<&I::pilotName>, "setpilot NAME", LevelObjects},
        {"getpilot", "s:v", "GPIL", OnInstance::Get<&I::pilotName>, "NAME getpilot", LevelObjects},
        // Only a ship above the maximum is pulled down: none is above +inf.
        {"sethoverheightmax", "v:f", "SHMX", OnTemplate::Set<&T::hoverHeightMax, core::UnboundedAbove<>>,
         "sethoverheightmax REAL", LevelObjects},
        {"sethoverheightmin", "v:f", "SHMN", OnTemplate::Set<&T::hoverHeightMin>, "sethoverheightmin REAL",
         LevelObjects},
        // As the hover height: a jet above the maximum is turned down, and none is above +inf; -inf would turn every
        // jet's nose into the ground for good.
        {"setjetheightmax", "v:f", "SJHX", core::Set<&T::jetHeightMax, core::UnboundedAbove<>>, "setjetheightmax REAL",
         LevelObjects},
        {"getjetheightmax", "f:v", "GJHX", core::Get<&T::jetHeightMax>, "REAL getjetheightmax", LevelObjects},
        {"findattacker", "v:v", "FATT", CmdFindAttacker, "findattacker", LevelObjects},
        {"fsmcmd", "v:s", "FSMC", CmdFsmCmd, "fsmcmd SCRIPT", LevelObjects},
        {"forcefire", "v:v", "FRCF", ForceFire<false>, "forcefire", LevelObjects},
        {"forcefiretarget", "v:v", "FRCT", ForceFire<true>, "forcefiretarget", LevelObjects},
        {"setfireability", "v:b", "SFAB", CmdSetFireAbility, "setfireability BOOL", LevelObjects},
        {"gettargetposv", "3:v", "GTPV", sharedcmds::GetTargetPosition<I>, "VECTOR gettargetposv", LevelObjects},
        {"gettargetobj", "s:v", "GTOB", sharedcmds::GetTargetPath<I>, "PATH gettargetobj", LevelObjects},
        {"setwaypointindex", "v:i", "SWPI", CmdSetWaypointIndex, "setwaypointindex INDEX", LevelObjects},
        {"getwaypointindex", "i:v", "GWPI", OnInstance::Get<&I::waypointIndex>, "INDEX getwaypointindex", LevelObjects},
        {"seeobject", "b:s", "SEEO", sharedcmds::SeeObject<I, noSeenObject>, "BOOL seeobject PATH", LevelObjects},
        {"islastwaypoint", "b:v", "ILWP", CmdIsLastWaypoint, "BOOL islastwaypoint", LevelObjects},
        // The length is the template's from the start and is not changed by scripts.
        {"setfeelerlength", "v:f", "SFEL", core::CommandNoOp, "setfeelerlength REAL", LevelObjects},
        {"getfeelerlength", "f:v", "GFEL", GetEither<&I::feelerLength, &T::feelerLength>, "REAL getfeelerlength",
         LevelObjects},
        {"setcollavoidcontainer", "v:s", "SCAC", CmdSetCollAvoidContainer, "setcollavoidcontainer PATH", LevelObjects},
        {"getcollavoidcontainer", "s:v", "GCAC", GetContainerPath<&I::CollAvoidContainer>, "PATH getcollavoidcontainer",
         LevelObjects},
        {"setcheckfeelersflag", "v:b", "SCFF", OnInstance::Set<&I::checkFeelers>, "setcheckfeelersflag BOOL",
         LevelObjects},
        {"getcheckfeelersflag", "b:v", "GCFF", OnInstance::Get<&I::checkFeelers>, "BOOL getcheckfeelersflag",
         LevelObjects},
        // The distance an escort is held at: +inf holds it from anywhere; -inf, nearer than any distance, would
        // leave the ship thrusting at its escort however close.
        {"setescortrange", "v:f", "SECR", SetEither<&I::escortRange, &T::escortRange, core::UnboundedAbove<>>,
         "setescortrange REAL", core::Numbers::Any, LevelObjects},
        {"getescortrange", "f:v", "GECR", GetEither<&I::escortRange, &T::escortRange>, "REAL getescortrange",
         LevelObjects},
        {"setadapttargetheightflag", "v:b", "SATH", SetEither<&I::adaptTargetHeight, &T::adaptTargetHeight>,
         "setadapttargetheightflag BOOL", LevelObjects},
        {"getadapttargetheightflag", "b:v", "GATH", GetEither<&I::adaptTargetHeight, &T::adaptTargetHeight>,
         "BOOL getadapttargetheightflag", LevelObjects},
        {"setlongrangefireflag", "v:b", "SLRF", SetEither<&I::longRangeFire, &T::longRangeFire>,
         "setlongrangefireflag BOOL", LevelObjects},
        {"getlongrangefireflag", "b:v", "GLRF", GetEither<&I::longRangeFire, &T::longRangeFire>,
         "BOOL getlongrangefireflag", LevelObjects},
        {"setcollavoidrange", "v:f", "SCAR", core::Set<&T::collAvoidRangeSq, RangeSquared>,
         "setcollavoidrange [ range  in worldunits 0-1000]", LevelObjects},
        {"getcollavoidrange", "f:v", "GCAR", core::Get<&T::collAvoidRangeSq, SquareRoot>, "REAL getcollavoidrange",
         LevelObjects},
        {"setlift", "v:f", "SLFT", CmdSetLift, "setlift REAL", LevelObjects},
        {"getlift", "f:v", "GLFT", CmdGetLift, "REAL getlift", LevelObjects},
    };
    return rows;
}

} // namespace actors
