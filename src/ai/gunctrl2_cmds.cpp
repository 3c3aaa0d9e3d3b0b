// The script commands of "cgunctrl2" (and, through the registry parent, of "cplayergunctrl2"). Instance
// commands need the template's current instance ("ctrlcmd", a state machine's "hostcmd", an event run for the
// instance); "both" commands change the current instance when there is one and the template's defaults
// otherwise; the burst length is the template's alone. Angles are given in degrees.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>
#include <utility>

#include "ai/fsm.h"
#include "ai/gunctrl2.h"
#include "ai/gunweapons.h"
#include "ai/sharedcmds.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "sim/objcontainer.h"
#include "world/obj.h"

namespace actors {
namespace gunctrl2_cmds {

using sharedcmds::DegreesToRadians;

// The gun instance the template is running for at this moment, or null. Unlike Instance below it
// reports no failure, so the "both" commands can take null as the sign to change the template's
// defaults instead.
CGunCtrl2Instance* Current(core::CBase* o) {
    return AsGunInstance(core::Self<CGunCtrl2>(o)->GetCurrentInstance());
}

// The current instance for an instance command, or null after failing it.
constexpr auto Instance = &world::CurrentInstance<CGunCtrl2Instance>;
using OnInstance = core::On<Instance>;

// The settings a "both" command changes: the current instance's, else the template's.
GunSettings* Settings(core::CBase* o, core::CCommandPrototype*) {
    // With an instance current, the change stays with that instance and the template's defaults
    // are left as they were; the two are separate sets of settings.
    if (CGunCtrl2Instance* i = Current(o))
        return &i->settings;
    return &core::Self<CGunCtrl2>(o)->settings;
}
using OnSettings = core::On<&Settings>;

// A tolerance angle is the whole cone (0 ... 180, any number clamped into it): the cosine of its half.
struct ToleranceCosine {
    static constexpr bool takesAnyNumber = true;
    // The clamp comes before the halving, so the half angle lies between 0 and 90 degrees and the
    // cosine between 1 and about 0. For example 60 gives cos 30 = 0.866, while 400 is taken as 180
    // and gives about 0. A larger stored value means a narrower tolerance.
    static float Apply(float degrees) { return std::cos(std::clamp(degrees, 0.0f, 180.0f) * DegreesToRadians * 0.5f); }
};

// Above a full turn per second the speed is first multiplied by S / 360 (720 gives 1440 degrees a second); level
// scripts are tuned to it. A negative speed is kept as it is and turns the parts the other way. One beyond the float
// range is held at the largest of its sign, so that a frame of time 0 turns by 0 and not by infinity x 0.
struct TurnSpeed {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float degrees) {
        // The test is strict, so exactly 360 stays 360. Past it the speed grows with the square:
        // 540 is multiplied by 1.5 and gives 810 degrees a second.
        const float s = degrees > 360.0f ? degrees * (degrees / 360.0f) : degrees;
        return std::clamp(s * DegreesToRadians, -FLT_MAX, FLT_MAX);
    }
    // The clamp in Apply passes NaN through, because a comparison with NaN is false; it is
    // therefore tested here, on the converted value.
    static bool Accepts(float radians) { return !std::isnan(radians); }
};

// These messages are named arrays because a string literal cannot be a template argument, and
// AssignPart, AddWeaponSystemAt and SeeObject take their message as one.
constexpr char noTurret[] = "gunctrl2: assigned turret doesn't exist!.";
constexpr char noMount[] = "gunctrl2: assigned mount doesn't exist!.";
constexpr char noBarrel[] = "gunctrl2: assigned barrel doesn't exist!.";
constexpr char noAssignedSystem[] = "gunctrl2: assigned WeaponSys doesn't exist!.";
constexpr char noAddedSystem[] = "gunctrl2: added WeaponSys doesn't exist!.";
constexpr char noSeenObject[] = "gunctrl2: seeobject doesn't exist!.";

// The scene object at the path, looked up from the gun's object.
world::CObj* PartOf(CGunCtrl2Instance& i, const std::string& path) {
    core::CObjManager* kernel = core::GetObjManager();
    world::CObj* object = i.GetObject();
    // Both are needed before the push: the kernel does the lookup and the object is where it
    // starts. The callers report the null as a missing part.
    if (kernel == nullptr || object == nullptr)
        return nullptr;
    // A relative path is resolved from the current object, so the gun's object is made current for
    // the lookup. The push and the pop must stay paired with no return between them, or later
    // lookups would start from the wrong place.
    kernel->PushCurrent(object);
    world::CObj* part = world::AsObj(core::LookupArgument(path));
    kernel->PopCurrent();
    return part;
}

// One body for the turret, mount and barrel commands: Assign is the instance's setter and Missing
// the message for a path that finds nothing. The setter runs after the lookup has succeeded, so a
// wrong path leaves the part assigned before in place.
template <void (CGunCtrl2Instance::*Assign)(world::CObj*), const char* Missing>
bool AssignPart(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    world::CObj* part = PartOf(*i, p->ArgString(0));
    if (part == nullptr)
        return p->FailFor(o, Missing);
    (i->*Assign)(part);
    return true;
}

// Serves both "assignweaponsys" and "addweaponsys". The two differ in their message alone: each
// hands the object to AddWeaponSystem, so a script can call either one repeatedly for a gun with
// several systems.
template <const char* Missing> bool AddWeaponSystemAt(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    world::CObj* system = PartOf(*i, p->ArgString(0));
    if (system == nullptr)
        return p->FailFor(o, Missing);
    // Firing asks the object for weapon slots: anything else would never fire.
    if (!gunweapons::IsWeaponSystem(system))
        return p->FailFor(o, "gunctrl2: object is not a WeaponSys!.");
    i->AddWeaponSystem(system);
    return true;
}

// Picks the target by name from the container that "settargetcontainer" assigned, so that command
// has to come first. A missing object manager or container fails the command; past those checks it
// reports success whatever the name lookup gives.
bool CmdSetContainerTarget(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    if (core::GetObjManager() == nullptr)
        return p->FailFor(o, "missing objectmanager.");
    sim::CObjContainer* container = i->TargetContainer();
    if (container == nullptr)
        return p->FailFor(o, "no target container assigned.");
    i->SetTargetIndex(container->IndexOfName(p->ArgString(0)));
    return true;
}

bool CmdSetTargetContainer(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    // ContainerAt gets the message and reports the failure itself, so a null needs no second
    // report here. The container assigned before stays in use.
    sim::CObjContainer* container = sharedcmds::ContainerAt(o, p, "target container not found.");
    if (container == nullptr)
        return false;
    i->SetTargetContainer(container);
    return true;
}

bool CmdGetTargetContainer(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    sim::CObjContainer* container = i->TargetContainer();
    if (container == nullptr)
        return p->FailFor(o, "ERROR: no targetcontainer assigned .");
    // The full name is returned, not just the object's own, so that a script can find the
    // container again from anywhere in the object tree.
    p->SetResultString(0, container->GetFullName());
    return true;
}

// A "both" value whose instance setter keeps derived state in step (the squared range, the feeler); the
// template only stores it.
template <auto InstanceSetter, auto DefaultField> bool SetThroughInstance(core::CBase* o, core::CCommandPrototype* p) {
    using V = std::remove_cvref_t<decltype(std::declval<GunSettings&>().*DefaultField)>;
    // The value is read with the type of the settings field, so the same body takes a real for
    // "setrange" and a flag for "setconsiderheightflag". The field and the setter's parameter have
    // to agree on that type.
    const V value = core::binding::Reader(p).Read<V>();
    if (CGunCtrl2Instance* i = Current(o))
        (i->*InstanceSetter)(value);
    else
        core::Self<CGunCtrl2>(o)->settings.*DefaultField = value;
    return true;
}

// Binds a state machine to the current instance; "fsmcmd" fails until this has been done. A path
// that finds nothing and an object that is no state machine are reported with different messages,
// and in both cases the earlier binding is kept.
bool CmdAddFsm(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    core::CBase* object = sharedcmds::ObjectAt(o, p, "fsm not found.");
    if (object == nullptr)
        return false;
    CFSM* fsm = AsFSM(object);
    if (fsm == nullptr)
        return p->FailFor(o, "object is not a statemachine.");
    i->BindMachine(fsm, core::Self<CGunCtrl2>(o));
    return true;
}

// Binds an object as the data of the instance's state machine. Unlike "addfsm" it makes no test of
// the object's class.
bool CmdAddFsmData(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    core::CBase* object = sharedcmds::ObjectAt(o, p, "fsm not found.");
    if (object == nullptr)
        return false;
    i->BindData(object);
    // Init runs after the binding, so the instance already knows the object while it initialises.
    // Calling the command again for the same object runs its Init again.
    object->Init();
    return true;
}

// The words are compared exactly, with case. An unknown word leaves the behaviour as it was and
// the command still succeeds, so a misspelt one in a script shows no error.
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

// The target selections as scripts call them: at any distance.
template <void (CGunCtrl2Instance::*Select)(float)> bool SelectAtAnyRange(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    (i->*Select)(FLT_MAX);
    return true;
}

// Works on the current instance, or on the template's defaults when there is none.
bool CmdSetFireAbility(core::CBase* o, core::CCommandPrototype* p) {
    GunSettings* s = Settings(o, p);
    s->SetFireAbility(p->ArgBool(0));
    // The flag is read back from the settings after the change. The event is sent on each call
    // that leaves firing off, even if it was off already, and it goes to the template object o,
    // with or without a current instance.
    if (!s->FireAbility())
        o->FireEvent("fireoff");
    return true;
}

// Runs the string as a command on the machine bound by "addfsm". The checks go from the general to
// the particular: current instance, object manager, then machine, each with its own failure.
bool CmdFsmCmd(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    if (core::GetObjManager() == nullptr)
        return p->FailFor(o, "missing objectmanager.");
    CFSM* fsm = i->Machine();
    if (fsm == nullptr)
        return p->FailFor(o, "ERROR: missing statemachine .");
    return sharedcmds::RunOnMachine(o, p, *fsm, "ERROR occured while processing CGunCtrl2::fsmcmd .");
}

// Makes the object recorded in the instance's generator field the target, if the target container
// holds it. A generator of 0 means that none is recorded. Without a container, a generator or a
// match the present target stays, and the command still succeeds.
bool CmdFindAttacker(core::CBase* o, core::CCommandPrototype* p) {
    CGunCtrl2Instance* i = Instance(o, p);
    if (i == nullptr)
        return false;
    sim::CObjContainer* container = i->TargetContainer();
    if (container != nullptr && i->generator != 0) {
        const int32_t index = container->IndexOfId(i->generator);
        // NotFound must be filtered out here: passing it on would replace the present target with
        // an index that names no object.
        if (index != sim::CObjContainer::NotFound)
            i->SetTargetIndex(index);
    }
    return true;
}

} // namespace gunctrl2_cmds

// The handler of a row decides where the command acts. With no instance current, "setturnspeed 90"
// stores about 1.57 radians a second in the template's settings, while "forcefire" fails.
// "setroundcount" and "setroundvar" write to the template even when an instance is current.
core::CommandTable CGunCtrl2::Commands() {
    using namespace gunctrl2_cmds;
    using I = CGunCtrl2Instance;
    using enum core::Mark;
    // Static, so that the rows are built once and outlive the call. In a signature the result
    // stands before the colon and the arguments after it: "v:ff" takes two reals and returns
    // nothing, "b:s" takes a string and returns a flag. It has to match what the handler reads and
    // sets.
    static const core::CommandDef rows[] = {
        {"setcontainertarget", "v:s", "SCTG", CmdSetContainerTarget, "setcontainertarget 'string'", LevelObjects},
        {"settargetcontainer", "v:s", "STGC", CmdSetTargetContainer, "settargetcontainer 'string'", LevelObjects},
        {"gettargetcontainer", "s:v", "GTGC", CmdGetTargetContainer, "'string' gettargetcontainer", LevelObjects},
        {"assignturret", "v:s", "ASTT", AssignPart<&I::SetTurret, noTurret>, "assignturret 'string'", LevelObjects},
        {"assignmount", "v:s", "ASMT", AssignPart<&I::SetMount, noMount>, "assignmount 'string'", LevelObjects},
        {"assignbarrel", "v:s", "ASBL", AssignPart<&I::SetBarrel, noBarrel>, "assignbarrel 'string'", LevelObjects},
        {"assignweaponsys", "v:s", "ASWS", AddWeaponSystemAt<noAssignedSystem>, "assignweaponsys 'string'",
         LevelObjects},
        {"addweaponsys", "v:s", "ADWS", AddWeaponSystemAt<noAddedSystem>, "addweaponsys 'string'", LevelObjects},
        {"setrange", "v:f", "SRNG", SetThroughInstance<&I::SetRange, &GunSettings::range>, "setrange 'real'",
         LevelObjects},
        {"setmountlimit", "v:ff", "SMLT",
         sharedcmds::SetAngleLimits<&Settings, &GunSettings::mountLower, &GunSettings::mountUpper>,
         "setmountlimit 'real' 'real'", LevelObjects},
        {"setturretlimit", "v:ff", "STLT",
         sharedcmds::SetAngleLimits<&Settings, &GunSettings::turretLower, &GunSettings::turretUpper>,
         "setturretlimit 'real' 'real'", LevelObjects},
        {"setturrettolerance", "v:f", "STTC", OnSettings::Set<&GunSettings::turretTolerance, ToleranceCosine>,
         "setturrettolerance 'real'", LevelObjects},
        {"setmounttolerance", "v:f", "SMTC", OnSettings::Set<&GunSettings::mountTolerance, ToleranceCosine>,
         "setmounttolerance 'real'", LevelObjects},
        {"setturnspeed", "v:f", "STSP", OnSettings::Set<&GunSettings::turnSpeed, TurnSpeed>, "setturnspeed 'real'",
         LevelObjects},
        {"setdelayonfire", "v:f", "SDOF", OnSettings::Set<&GunSettings::delayOnFire, core::AtLeast<0>>,
         "setdelayonfire 'real'", LevelObjects},
        {"addfsm", "v:s", "AFSM", CmdAddFsm, "addfsm 'string'", LevelObjects},
        {"addfsmdata", "v:s", "AFMD", CmdAddFsmData, "addfsmdata 'string'", LevelObjects},
        {"selectbehaviour", "v:s", "SLBV", CmdSelectBehaviour, "selectbehaviour [attack|longrangeattack|idle|watch]",
         LevelObjects},
        {"selectclosesttarget", "v:v", "SCLG", SelectAtAnyRange<&I::SelectClosestTarget>, "selectclosesttarget",
         LevelObjects},
        {"selectclosesttargetinview", "v:v", "SCXX", SelectAtAnyRange<&I::SelectClosestTargetInView>,
         "selectclosesttargetinview", LevelObjects},
        {"seeobject", "b:s", "SEEO", sharedcmds::SeeObject<I, noSeenObject>, "'bool' seeobject 'string'", LevelObjects},
        {"setmountviewangle", "v:f", "SMVA", OnSettings::Set<&GunSettings::mountViewCos, sharedcmds::DegreesToCosine>,
         "setmountviewangle 'real' [0-180]", LevelObjects},
        {"setturretviewangle", "v:f", "STVA", OnSettings::Set<&GunSettings::turretViewCos, sharedcmds::DegreesToCosine>,
         "setturretviewangle 'real' [0-180]", LevelObjects},
        {"collectweaponsys", "v:v", "CWPS", OnInstance::Call<&I::CollectWeaponSystems>, "collectweaponsys",
         LevelObjects},
        {"setroundcount", "v:i", "SRCX", core::Set<&CGunCtrl2::roundCount, core::Clamp<1, 50>>,
         "setroundcount 'int' [1-50]", LevelObjects},
        {"setroundvar", "v:f", "SRVA", core::Set<&CGunCtrl2::roundVariance, core::Clamp<0, 1>>,
         "setroundvar 'real' [0.0-1.0]", LevelObjects},
        {"setconsiderheightflag", "v:b", "SCHF",
         SetThroughInstance<&I::SetConsiderHeight, &GunSettings::considerHeight>, "setconsiderheightflag 'bool'",
         LevelObjects},
        {"setwstolerance", "v:f", "SWST", OnSettings::Set<&GunSettings::wsTolerance, sharedcmds::DegreesToCosine>,
         "setwstolerance 'real'", LevelObjects},
        {"forcefire", "v:v", "FRCF", OnInstance::Call<&I::ForceFire>, "forcefire", LevelObjects},
        {"setfireability", "v:b", "SFAB", CmdSetFireAbility, "setfireability 'bool'", LevelObjects},
        {"fsmcmd", "v:s", "FSMC", CmdFsmCmd, "fsmcmd 'string'", LevelObjects},
        {"gettargetposv", "3:v", "GTPV", sharedcmds::GetTargetPosition<I>, "'vector' gettargetposv", LevelObjects},
        {"gettargetobj", "s:v", "GTOB", sharedcmds::GetTargetPath<I>, "'string' gettargetobj", LevelObjects},
        {"findattacker", "v:v", "FATT", CmdFindAttacker, "findattacker", LevelObjects},
    };
    return rows;
}

} // namespace actors
