// The script commands of "cplayerctrl2". "Template" commands always write the template; "both" commands act on
// the current instance during "ctrlcmd" and on the template otherwise; "instance" commands need the current
// instance.
#include <algorithm>
#include <cmath>

#include "actors/player.h"
#include "actors/playerctrl2.h"
#include "core/commandbinding.h"
#include "core/interfaces.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "core/tclmanager.h"
#include "math/wholenumber.h"
#include "sim/objcontainer.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/services.h"

namespace actors {
namespace playerctrl2_cmds {

// The radians in one degree: multiplying by it turns 180 into about 3.1415926. The commands here
// take angles in degrees and keep them as radians, sines or cosines.
constexpr float Degrees = 0.017453292f;

// Gives the controller itself, whatever instance is current. A null return means the command has
// already been failed with a message, so the caller just returns false and adds no second text.
CPlayerCtrl2* Template(core::CBase* o, core::CCommandPrototype* p) {
    auto* t = dynamic_cast<CPlayerCtrl2*>(o);
    // A null `o` ends here too, since dynamic_cast of a null pointer gives null.
    if (t == nullptr)
        p->FailFor(o, "not a player controller.");
    return t;
}

// The silent counterpart of Instance(): a missing instance, or one of another type, gives null and
// leaves the command unfailed. That lets callers fall back to the template, as Both() and
// LimitsOf() do, or succeed without doing anything, as the animation commands do.
CPlayerCtrl2Instance* Current(core::CBase* o) {
    auto* t = dynamic_cast<world::CCtrl2*>(o);
    // The first cast has to be tested before GetCurrentInstance() is called through it; the second
    // may yield null by itself, which simply means there is no instance of this type.
    return t != nullptr ? dynamic_cast<CPlayerCtrl2Instance*>(t->GetCurrentInstance()) : nullptr;
}

// The current instance during "ctrlcmd", or null after failing the command.
CPlayerCtrl2Instance* Instance(core::CBase* o, core::CCommandPrototype* p) {
    return world::CurrentInstance<CPlayerCtrl2Instance>(o, p);
}

// Runs `fn` on the current instance, and its bool becomes the command's result. Without an
// instance `fn` does not run and the command has already been failed, so `fn` may use its
// reference freely. To refuse an argument, `fn` returns what FailFor gives; otherwise it returns
// true.
template <class Fn> bool OnInstance(core::CBase* o, core::CCommandPrototype* p, Fn fn) {
    CPlayerCtrl2Instance* i = Instance(o, p);
    return i != nullptr && fn(*i);
}

// A setting of the current instance when there is one, else of the template.
template <class Fn> bool Both(core::CBase* o, core::CCommandPrototype* p, Fn fn) {
    // The template is checked first, even when an instance will be used, so `fn` gets a non-null
    // first argument. Its second argument is null outside "ctrlcmd", and `fn` has to choose
    // between the two.
    CPlayerCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    // What `fn` does has no effect on the result: the command succeeds from here on. A caller that
    // wants to refuse an argument must do so before calling Both(), as CmdSetAftBurnTime does with
    // a negative time.
    fn(t, Current(o));
    return true;
}

// The limits of the current instance when there is one, else of the template; null after failing the command.
ShipLimits* LimitsOf(core::CBase* o, core::CCommandPrototype* p) {
    // Even when the instance's limits are the ones wanted, an object that is no player controller
    // fails the command here, before the current instance is looked up.
    CPlayerCtrl2* t = Template(o, p);
    if (t == nullptr)
        return nullptr;
    // Template and instance both convert to ShipLimits, so a caller can write the same fields on
    // either without knowing which it got. The pointer leads into an existing object and passes no
    // ownership.
    if (CPlayerCtrl2Instance* i = Current(o))
        return i;
    return t;
}

// Bounded as the limits always were: a value that compares with neither bound (not a number) takes the upper, an
// infinity the nearer one.
template <int Low, int High> struct Within {
    // Apply has a result within the bounds for every float, infinities and not-a-number included,
    // and this flag states that.
    static constexpr bool takesAnyNumber = true;
    // The argument order matters. std::min and std::max return their first argument when the
    // comparison is false, so with not-a-number the inner call yields High and the outer one keeps
    // it. With `v` placed first, not-a-number would pass through both calls. For Within<0, 180>,
    // 200 gives 180 and -5 gives 0.
    static float Apply(float v) { return std::max(static_cast<float>(Low), std::min(static_cast<float>(High), v)); }
};

// Keeps an angle as its cosine, which falls as the angle grows: 0 gives 1, 60 gives 0.5, 180 gives
// -1. A wider view therefore means a smaller stored number. Bounding comes first because the
// cosine rises again past 180 degrees: 300 would otherwise give 0.5, the same as 60, instead of
// -1.
struct CosineOfDegrees {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float degrees) { return std::cos(Within<0, 180>::Apply(degrees) * Degrees); }
};

// Yaw rates are given in degrees per second (negative ones as 0, one past the float range as the largest there is)
// and kept in radians.
struct NonNegativeDegrees {
    // The lower bound is applied before the conversion, so 90 is kept as about 1.5708 and -90 as
    // 0. The factor is below 1, so the product of a finite value stays finite.
    static constexpr bool takesAnyNumber = true;
    static float Apply(float degrees) { return core::AtLeast<0>::Apply(degrees) * Degrees; }
};

// The inverse of the factor `Degrees`, used by the getters of the yaw values that
// NonNegativeDegrees stores. A script that sets 90 has about 1.5708 stored and reads back 90,
// apart from float rounding.
struct RadiansToDegrees {
    static float Apply(float radians) { return radians * 57.29578f; }
};

// Charges are kept in seconds and reported in whole milliseconds.
struct SecondsToMilliseconds {
    // A charge of 0.5 seconds becomes 500. The commands that use this declare an integer result.
    static float Apply(float seconds) { return seconds * 1000; }
};

// The keep-lock range is read from a field that holds its square, so the getter has to take the
// root: a stored 250000 is reported as 500.
struct SquareRoot {
    static float Apply(float v) { return std::sqrt(v); }
};

// The salvo settings only ever lower the controller's own salvo (eight projectiles over a second's charge): a script
// keeps at most one projectile and at most a tenth of a second, and below that what it gives (a charge time of 0 or
// less, an infinite negative one too, turns the salvo off).
struct AtMostOneProjectile {
    // There is no lower bound: 5 becomes 1, while 0 and -3 stay as given.
    static int32_t Apply(int32_t n) { return std::min(n, 1); }
};
struct AtMostATenth {
    // A charge time of 0.5 becomes 0.1, while 0.05 and negative times are kept as given.
    static float Apply(float seconds) { return std::min(seconds, 0.1f); }
};

// The two angles of a hook limit pair, in degrees within -180..180, into limits `first` and `first + 1`.
bool SetHookLimitPair(core::CBase* o, core::CCommandPrototype* p, size_t first) {
    // Both angles are bounded and converted before the limits are looked up, so one given as 270
    // is stored as 180 degrees, about 3.1416 radians. The horizontal pair starts at index 0 and
    // the vertical at 2, so the two commands fill separate limits, 0 and 1 against 2 and 3. The
    // pair is passed on in the order given, without comparing the angles.
    const float a = Within<-180, 180>::Apply(p->ArgFloat(0)) * Degrees;
    const float b = Within<-180, 180>::Apply(p->ArgFloat(1)) * Degrees;
    ShipLimits* limits = LimitsOf(o, p);
    if (limits == nullptr)
        return false;
    limits->SetHookLimits(first, a, b);
    return true;
}

// Succeeds without reading arguments or setting a result. "addweaponsys" and "getcurrentweaponsys"
// are bound to it, so scripts can call them without an error and without changing the controller.
bool CmdNothing(core::CBase*, core::CCommandPrototype*) {
    return true;
}

bool CmdSetFlightMode(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    // -1 marks a word that is neither mode. The comparison is exact, so "Jet" also ends up as -1.
    const int32_t mode = word == "hover" ? FlightHover : word == "jet" ? FlightJet : -1;
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        // An unknown word leaves the mode alone and the command still succeeds, because Both()
        // returns true whatever happens in here.
        if (mode < 0)
            return;
        // On an instance the change goes through its method, so whatever the instance ties to a
        // mode change is not bypassed. The template only has the field to write.
        if (i != nullptr)
            i->SetFlightMode(mode);
        else
            t->flightMode = mode;
    });
}

bool CmdGetFlightMode(core::CBase* o, core::CCommandPrototype* p) {
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        // Any stored mode other than FlightJet is reported as "hover", so the answer is one of the
        // two words that "setflightmode" accepts.
        p->SetResultString(0, (i != nullptr ? i->flightMode : t->flightMode) == FlightJet ? "jet" : "hover");
    });
}

bool CmdGroupWeaponSys(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        // The instance judges both the group number and the weapon system's name. A single false
        // covers either problem, which is why the message names the two together.
        if (i.AddWeaponToGroup(p->ArgInt(0), p->ArgString(1)))
            return true;
        return p->FailFor(o, "illegal weapon group or weaponsystem does not exists!.");
    });
}

bool CmdSetCurrentWeaponGroup(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        const int32_t n = p->ArgInt(0);
        // Only groups 0 to 7 are taken. Another number is ignored and the command succeeds with
        // the old group kept, unlike the focus container commands, which fail on a bad group.
        if (n >= 0 && n < 8)
            i.currentGroup = n;
        return true;
    });
}

bool CmdSetHit(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        i.hitFlag = p->ArgBool(0);
        // The count goes up each time a script passes true, even if the flag was already set.
        // Passing false clears the flag and leaves the count, so true, true, false adds 2.
        if (i.hitFlag)
            ++i.hitCount;
        return true;
    });
}

bool CmdSetDest(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        // The word is handed over unchecked; the command reports success whatever the instance
        // makes of it.
        i.SetDestinationTo(p->ArgString(0));
        return true;
    });
}

// The container at the path, or null (core::LookupArgument).
sim::CObjContainer* ContainerAt(const std::string& path) {
    // A path that names nothing and a path to an object of another type both come out as null.
    // Commands that need to tell these apart call core::LookupArgument themselves.
    return dynamic_cast<sim::CObjContainer*>(core::LookupArgument(path));
}

// Gives the instance the handle of the container at the path; fails with the text when the path names no
// container.
bool SetContainer(core::CBase* o, core::CCommandPrototype* p, void (CPlayerCtrl2Instance::*assign)(uint32_t),
                  const char* missing) {
    // `assign` is the instance's setter for the container in question, so one routine serves the
    // target, see and focus containers. The instance is looked up before the path, and on a bad
    // path the setter is not called, so the previous container stays.
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        sim::CObjContainer* c = ContainerAt(p->ArgString(0));
        if (c == nullptr)
            return p->FailFor(o, missing);
        (i.*assign)(c->GetHandle());
        return true;
    });
}

bool CmdSetTargetContainer(core::CBase* o, core::CCommandPrototype* p) {
    return SetContainer(o, p, &CPlayerCtrl2Instance::SetTargetContainer, "target container not valid.");
}

bool CmdSetContainerTarget(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        // A false from the instance is the one failure reported here, always with the same text,
        // whatever name the script passed.
        if (!i.PickContainerTarget(p->ArgString(0)))
            return p->FailFor(o, "no target container assigned.");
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
    return SetContainer(o, p, &CPlayerCtrl2Instance::SetSeeContainer, "playerctrl2: seecontainer doesn't exist!.");
}

bool CmdSetCollSafeContainer(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        // The lookup and the cast are kept apart here, unlike in ContainerAt(), so that a missing
        // object and an object of the wrong type get different messages.
        core::CBase* found = core::LookupArgument(p->ArgString(0));
        if (found == nullptr)
            return p->FailFor(o, "collsafecontainer not valid.");
        auto* c = dynamic_cast<sim::CObjContainer*>(found);
        if (c == nullptr)
            return p->FailFor(o, "collsafecontainer is no Obj-Container.");
        // The instance receives a handle and not the pointer found above, which is used no further
        // than this call.
        i.SetCollSafeContainer(c->GetHandle());
        return true;
    });
}

bool CmdSeeObject(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        core::CBase* found = core::LookupArgument(p->ArgString(0));
        if (found == nullptr)
            return p->FailFor(o, "playerctrl2: seeobject doesn't exist!.");
        world::CObj* object = world::AsObj(found);
        // An object that exists but has no place in the world answers false and does not fail the
        // command. For the others it is the position that is tested, a single point, not the
        // object's extent.
        p->SetResultBool(0, object != nullptr && i.SeePoint(object->GetPosition()));
        return true;
    });
}

bool CmdSeeContainerObj(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        core::CBase* found = core::LookupArgument(p->ArgString(0));
        if (found == nullptr)
            return p->FailFor(o, "playerctrl2: seecontainer doesn't exist!.");
        auto* c = dynamic_cast<sim::CObjContainer*>(found);
        // A missing path and an object that is no container fail with different texts. Failing
        // here also keeps a null container from reaching SeeContainer.
        if (c == nullptr)
            return p->FailFor(o, "playerctrl2: tested object is not a container!.");
        p->SetResultBool(0, i.SeeContainer(c));
        return true;
    });
}

bool CmdGetSeenContainerObj(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        // The instance keeps a handle, which is resolved anew on each call. When it leads to no
        // object the script gets an empty string, so scripts must test for that before using the
        // name as a path.
        world::CObj* seen = core::Resolve<world::CObj>(i.SeenContainerObject());
        p->SetResultString(0, seen != nullptr ? seen->GetFullName() : std::string());
        return true;
    });
}

bool CmdSetInputModel(core::CBase* o, core::CCommandPrototype* p) {
    CPlayerCtrl2* t = Template(o, p);
    if (t == nullptr)
        return false;
    const int32_t model = p->ArgInt(0);
    // Models 0 to 4 are accepted; a refused number leaves the template's model unchanged. The
    // template is written even during "ctrlcmd", since this command does not look at the current
    // instance.
    if (model < 0 || model > 4)
        return p->FailFor(o, "InputModel doesen't exist.");
    t->inputModel = model;
    return true;
}

bool CmdHandleInput(core::CBase* o, core::CCommandPrototype* p) {
    // "all" is passed as the channel name, so this is the same call as "handleinput2" makes with
    // "all". Its result is returned directly, without the "wrong parameter." message.
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) { return i.SetInputChannel("all", p->ArgBool(0)); });
}

bool CmdHandleInput2(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        // A false from the instance, as for a channel name it does not take, becomes the command's
        // failure.
        if (i.SetInputChannel(p->ArgString(0), p->ArgBool(1)))
            return true;
        return p->FailFor(o, "wrong parameter.");
    });
}

// The slots bound to the animation of that name.
template <class Fn> void ForSlotsOf(CPlayerCtrl2Instance& i, uint32_t id, Fn fn) {
    // Calls `fn` once for each matching slot, as one animation may be bound to several. An id of 0
    // matches nothing: CmdAttachAnim stores 0 in a slot when the animation is not found, and
    // without the test an unknown name would reach all of those slots. The cast undoes the signed
    // storage of the ids.
    for (size_t slot = 0; slot < PlayerAnimSlotCount; ++slot)
        if (id != 0 && static_cast<uint32_t>(i.animIds[slot]) == id)
            fn(slot);
}

bool CmdAttachAnim(core::CBase* o, core::CCommandPrototype* p) {
    world::IObjectAnimations* anims = world::GetObjectAnimations();
    CPlayerCtrl2Instance* i = Current(o);
    // Without a current instance, or without the animation service, the command succeeds and does
    // nothing, not even setting its result. This is why Current() is used here and not
    // OnInstance(), which would fail the command.
    if (i == nullptr || anims == nullptr)
        return true;
    const uint32_t id = anims->GetAnimId(p->ArgString(0));
    const std::string& slotName = p->ArgString(1);
    for (size_t slot = 0; slot < PlayerAnimSlotCount; ++slot) {
        if (PlayerAnimSlotNames[slot] == slotName) {
            // The slot takes the id even when it is 0, so an unknown animation name clears an
            // earlier binding.
            i->animIds[slot] = static_cast<int32_t>(id);
            // An instance without an object still keeps the id in its slot; only attaching to the
            // object is left out.
            if (i->GetObject() != nullptr)
                anims->AttachAnim(i->GetObject(), id);
        }
    }
    // The result tells whether the animation was found. It does not depend on the slot name: a
    // known animation with an unknown slot name changes no slot and still answers true.
    p->SetResultBool(0, id != 0);
    return true;
}

bool CmdSetAnimRepeatType(core::CBase* o, core::CCommandPrototype* p) {
    world::IObjectAnimations* anims = world::GetObjectAnimations();
    CPlayerCtrl2Instance* i = Current(o);
    if (i == nullptr || anims == nullptr)
        return true;
    const std::string& word = p->ArgString(1);
    // The words map to 0, 1 and 2 in this order, and -1 marks anything else. The number goes
    // unchanged to both the instance and the animation service.
    const int32_t type = word == "none" ? 0 : word == "loop" ? 1 : word == "cycle" ? 2 : -1;
    if (type < 0)
        return p->Fail("Error: use none, loop or cycle as argument!");
    const uint32_t id = anims->GetAnimId(p->ArgString(0));
    // The repeat type is kept per slot and also set on the object, where it is addressed by
    // animation id. Two slots with the same animation therefore repeat the service call with equal
    // values, while a name bound to no slot changes nothing and still succeeds.
    ForSlotsOf(*i, id, [&](size_t slot) {
        i->SetSlotRepeat(slot, type);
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
    // Checked before any slot is touched, so a wrong word changes nothing. Past this line "not
    // bwd" can only mean "fwd", which the call below relies on.
    if (word != "fwd" && word != "bwd")
        return p->Fail("Error: use fwd or bwd as argument!");
    ForSlotsOf(*i, anims->GetAnimId(p->ArgString(0)), [&](size_t slot) { i->SetSlotBackward(slot, word == "bwd"); });
    return true;
}

bool CmdSetAnimTimeScale(core::CBase* o, core::CCommandPrototype* p) {
    world::IObjectAnimations* anims = world::GetObjectAnimations();
    CPlayerCtrl2Instance* i = Current(o);
    if (i == nullptr || anims == nullptr)
        return true;
    // As every object's "setanimtimescale": a scale that is no finite number would stop the animation for good.
    if (!std::isfinite(p->ArgFloat(1)))
        return p->FailFor(o, "value out of range.");
    // The scale goes to the instance's slots; unlike the repeat type, it is not passed to the
    // animation service here. Zero and negative scales are finite and so get this far.
    ForSlotsOf(*i, anims->GetAnimId(p->ArgString(0)), [&](size_t slot) { i->SetSlotTimeScale(slot, p->ArgFloat(1)); });
    return true;
}

bool CmdSetHookLimitHoriz(core::CBase* o, core::CCommandPrototype* p) {
    return SetHookLimitPair(o, p, 0);
}

bool CmdSetHookLimitVert(core::CBase* o, core::CCommandPrototype* p) {
    return SetHookLimitPair(o, p, 2);
}

bool CmdSetFireAbility(core::CBase* o, core::CCommandPrototype* p) {
    const bool on = p->ArgBool(0);
    ShipLimits* limits = LimitsOf(o, p);
    if (limits == nullptr)
        return false;
    // The ability is changed before "fireoff" is fired, so anything that responds to the event
    // finds firing already disabled.
    limits->SetFireAbility(on);
    // The event is fired on the controller whenever false is passed, even if firing was already
    // off. Turning the ability on fires nothing.
    if (!on)
        o->FireEvent("fireoff");
    return true;
}

bool CmdSetFocusContainer(core::CBase* o, core::CCommandPrototype* p) {
    return SetContainer(o, p, &CPlayerCtrl2Instance::SetFocusContainer, "focus container not valid.");
}

bool CmdSetWgFocusContainer(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        const int32_t group = p->ArgInt(1);
        // The group is tested before the path is looked up, so when both are wrong the script
        // hears about the group. The test also protects the cast to size_t below, which would turn
        // -1 into a huge index.
        if (group < 0 || group > 7)
            return p->FailFor(o, "focus container weapongroupnum is illegal.");
        sim::CObjContainer* c = ContainerAt(p->ArgString(0));
        if (c == nullptr)
            return p->FailFor(o, "wgfocus container not valid.");
        i.SetGroupFocusContainer(static_cast<size_t>(group), c->GetHandle());
        return true;
    });
}

bool CmdDelWgFocusContainer(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        const int32_t group = p->ArgInt(0);
        if (group < 0 || group > 7)
            return p->FailFor(o, "focus container weapongroupnum is illegal.");
        // A handle of 0 stands for no container, so deleting is the same call as setting, with the
        // same range of 0 to 7.
        i.SetGroupFocusContainer(static_cast<size_t>(group), 0);
        return true;
    });
}

bool CmdGetTarget(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        // Asks the instance for the target it is aiming at, while "gettargetlocked" reads the
        // locked handle. The two may name different objects, and each gives an empty string when
        // its handle leads to none.
        world::CObj* target = core::Resolve<world::CObj>(i.AimedTarget());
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

bool CmdSetKeepLockRange(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        const float v = p->ArgFloat(0);
        // Written as a negation so that not-a-number is refused too: it fails both comparisons,
        // whereas testing `v <= 0 || v >= 20000` would let it through. Both ends are excluded, so
        // 0 and 20000 are refused and 19999 is taken.
        if (!(v > 0 && v < 20000))
            return p->FailFor(o, "value out of range: [0.0-20000.0].");
        i.SetKeepLockRange(v);
        return true;
    });
}

bool CmdSetAftBurnFlag(core::CBase* o, core::CCommandPrototype* p) {
    const bool on = p->ArgBool(0);
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        // As with the flight mode, the instance is switched through its method and the template by
        // writing its field.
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
    // Refused before Both() is called, because nothing inside it could fail the command. Zero is
    // accepted. The milliseconds are then stored as seconds, so 1500 becomes 1.5.
    if (ms < 0)
        return p->FailFor(o, "afterburnertime is lower than zero.");
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        (i ? i->boostTime : t->afterburnerTime) = static_cast<float>(ms) * 0.001f;
    });
}

bool CmdGetAftBurnTime(core::CBase* o, core::CCommandPrototype* p) {
    return Both(o, p, [&](CPlayerCtrl2* t, CPlayerCtrl2Instance* i) {
        // Seconds as whole milliseconds; a time past the integer's range (the largest a script can give is one)
        // answers the largest integer.
        const float seconds = i ? i->boostTime : t->afterburnerTime;
        // A float times 1000 is exact in double, so 1.5 gives 1500 without further rounding. The
        // top of the range shows why the conversion has to be bounded: 2147483647 milliseconds is
        // stored as the float 2147483.75, and times 1000 that is 2147483750, more than an int32_t
        // holds.
        p->SetResultInt(0, math::TruncatedToInt32(static_cast<double>(seconds) * 1000));
    });
}

bool CmdSetPitchLimits(core::CBase* o, core::CCommandPrototype* p) {
    const float up = p->ArgFloat(0), down = p->ArgFloat(1);
    // Compares the raw angles, before they are bounded. Equal angles pass, and so does
    // not-a-number, since it compares false; the bounding below then turns it into 90 for up and 0
    // for down.
    if (up < down)
        return p->FailFor(o, "ERROR: up is lower than down.");
    // Up is held to 0..90 and down to -90..0, so up cannot end below down, and the sine keeps that
    // order because it rises throughout -90..90. Up 30 and down -45 are stored as 0.5 and about
    // -0.7071. Up -10 and down -20 pass the check above, but up is then raised to 0.
    const float upSine = std::sin(Within<0, 90>::Apply(up) * Degrees);
    const float downSine = std::sin(Within<-90, 0>::Apply(down) * Degrees);
    ShipLimits* limits = LimitsOf(o, p);
    if (limits == nullptr)
        return false;
    // Both sines are written together, after every check has passed, so a failed command leaves
    // the old pair whole.
    limits->pitchUpSine = upSine;
    limits->pitchDownSine = downSine;
    return true;
}

bool CmdGetPlayerId(core::CBase* o, core::CCommandPrototype* p) {
    return OnInstance(o, p, [&](CPlayerCtrl2Instance& i) {
        // Three things must hold: there is a network sink, the instance's object is a CPlayer, and
        // that player yields a network id. The first has its own message; the other two share one.
        if (core::GetNetworkSink() == nullptr)
            return p->FailFor(o, "networking only.");
        int32_t id = 0;
        // The cast also covers an instance without an object, as null stays null and is caught by
        // the next test.
        const auto* ship = dynamic_cast<const CPlayer*>(i.GetObject());
        if (ship == nullptr || !ship->NetPlayerId(id))
            return p->FailFor(o, "getplayerid only works for cnetplayer class!.");
        p->SetResultInt(0, id);
        return true;
    });
}

using OnTemplate = core::On<Template>;
using OnCurrent = core::On<Instance>;
using OnLimits = core::On<LimitsOf>;

} // namespace playerctrl2_cmds

// Lists every command with its name, signature, four-letter code, handler, usage text and marks. A
// signature gives the result before the colon and the arguments after it: v none, b bool, i
// integer, f float, s string. It has to agree with the indexes the handler reads:
// "setanimtimescale" is "v:sf" and its handler takes ArgString(0) and ArgFloat(1). The handler
// decides what is written: OnTemplate the template, OnCurrent the current instance, and OnLimits
// whichever of the two LimitsOf() picks.
core::CommandTable CPlayerCtrl2::Commands() {
    using namespace playerctrl2_cmds;
    using enum core::Mark;
    // Static, so the rows are built on the first call and outlive it, and a table that refers to
    // them stays valid. A converter named in a Set or Get row works between script and field:
    // "setviewangle" 60 stores 0.5, and "sethyawmax" 90 stores about 1.5708, which "gethyawmax"
    // turns back into 90. Setter and getter converters must therefore be changed in pairs. Rows
    // with core::Numbers::Any leave extreme numbers to their handler: "sethooklimithoriz" bounds
    // an infinity, "setkeeplockrange" refuses it.
    static const core::CommandDef rows[] = {
        {"sethforcereturn", "v:f", "SHRT", OnTemplate::Set<&CPlayerCtrl2::hoverReturnForce>, "sethforcereturn 'real'",
         LevelObjects},
        {"sethforcestrafe", "v:f", "SHFS", OnTemplate::Set<&CPlayerCtrl2::hoverStrafeForce>, "setforcestrafe 'real'",
         LevelObjects},
        {"sethforceslope", "v:f", "SHFO", OnTemplate::Set<&CPlayerCtrl2::hoverSlopeForce>, "sethforceslope 'real'",
         LevelObjects},
        {"sethforcepitch", "v:f", "SHFP", OnTemplate::Set<&CPlayerCtrl2::hoverPitchForce>, "sethforcepitch 'real'",
         LevelObjects},
        // Stored for scripts: the flight model reads none of these four, so any number is kept as it is.
        {"sethforceroll", "v:f", "SHFR", OnTemplate::Set<&CPlayerCtrl2::hoverRollForce, core::Unbounded<>>,
         "sethforceroll 'real'", LevelObjects},
        {"sethforceyaw", "v:f", "SHFY", OnTemplate::Set<&CPlayerCtrl2::hoverYawForce, core::Unbounded<>>,
         "sethforceyaw 'real'", LevelObjects},
        {"sethforcelift", "v:f", "SHFL", OnTemplate::Set<&CPlayerCtrl2::hoverLiftForce>, "sethforcelift 'real'",
         LevelObjects},
        {"seththrust", "v:f", "SHTR", OnTemplate::Set<&CPlayerCtrl2::hoverThrust>, "seththrust 'real'", LevelObjects},
        {"setjforcereturn", "v:f", "SJFT", OnTemplate::Set<&CPlayerCtrl2::jetReturnForce>, "setjforcereturn 'real'",
         LevelObjects},
        {"setjforcepitch", "v:f", "SJFP", OnTemplate::Set<&CPlayerCtrl2::jetPitchForce>, "setjforcepitch 'real'",
         LevelObjects},
        {"setjforceroll", "v:f", "SJFR", OnTemplate::Set<&CPlayerCtrl2::jetRollForce>, "setjforceroll 'real'",
         LevelObjects},
        {"setjforceyaw", "v:f", "SJFY", OnTemplate::Set<&CPlayerCtrl2::jetYawForce, core::Unbounded<>>,
         "setjforceyaw 'real'", LevelObjects},
        {"setjthrust", "v:f", "SJTR", OnTemplate::Set<&CPlayerCtrl2::jetThrust>, "setjthrust 'real'", LevelObjects},
        {"setjratiorp", "v:f", "SJRP", OnTemplate::Set<&CPlayerCtrl2::jetRollPitchRatio, core::Unbounded<>>,
         "setjratiorp 'real'", LevelObjects},
        {"setflightmode", "v:s", "SFMD", CmdSetFlightMode, "setflightmode [hover|jet]", LevelObjects},
        {"getflightmode", "s:v", "GFMD", CmdGetFlightMode, "'hover|jet' getflightmode", LevelObjects},
        {"addweaponsys", "v:s", "ADWS", CmdNothing, "addweaponsys 'weaponsys'", LevelObjects},
        {"setviewangle", "v:f", "SVWA", OnLimits::Set<&ShipLimits::viewCosine, CosineOfDegrees>,
         "setviewangle 'real' [0-180]", LevelObjects},
        {"setviewdist", "v:f", "SVDS", OnLimits::Set<&ShipLimits::viewDistance, Within<0, 65536>>, "setviewdist 'real'",
         LevelObjects},
        {"groupweaponsys", "v:is", "GWPS", CmdGroupWeaponSys, "groupweaponsys 'group' 'weaponsys'", LevelObjects},
        {"getcurrentweaponsys", "i:v", "GCWS", CmdNothing, "'int' getcurrentweaponsys", LevelObjects},
        {"getcurrentweapongroup", "i:v", "GCWG", OnCurrent::Get<&CPlayerCtrl2Instance::currentGroup>,
         "'int' getcurrentweapongroup", LevelObjects},
        {"setcurrentweapongroup", "v:i", "SCWG", CmdSetCurrentWeaponGroup, "", LevelObjects},
        {"getprimchargetime", "i:v", "GPCT",
         OnCurrent::Get<&CPlayerCtrl2Instance::primaryCharge, SecondsToMilliseconds>, "", LevelObjects},
        {"getscndchargetime", "i:v", "GSCT",
         OnCurrent::Get<&CPlayerCtrl2Instance::secondaryCharge, SecondsToMilliseconds>, "", LevelObjects},
        // Only compared (and the terrain's ray is bounded by its own step count): an infinite range reaches everywhere.
        // It is compared squared, where -inf would reach everywhere too: only the infinity above is kept.
        {"settargetrange", "v:f", "STGR", OnCurrent::Set<&CPlayerCtrl2Instance::targetRange, core::UnboundedAbove<>>,
         "settargetrange 'real'", LevelObjects},
        {"sethit", "v:b", "SEHT", CmdSetHit, "sethit 'bool'", LevelObjects},
        {"gethit", "b:v", "GEHT", OnCurrent::Get<&CPlayerCtrl2Instance::hitFlag>, "'bool' gethit", LevelObjects},
        {"setdest", "v:s", "SDST", CmdSetDest, "setdest [target|base]", LevelObjects},
        {"settargetcontainer", "v:s", "STGC", CmdSetTargetContainer, "settargetcontainer 'container'", LevelObjects},
        {"setcontainertarget", "v:s", "SCTG", CmdSetContainerTarget, "setcontainertarget 'object'", LevelObjects},
        {"selectclosesttarget", "v:v", "SCLG", CmdSelectClosestTarget, "selectclosesttarget", LevelObjects},
        {"setseecontainer", "v:s", "STSC", CmdSetSeeContainer, "setseecontainer 'container'", LevelObjects},
        {"setcollsafecontainer", "v:s", "SCSC", CmdSetCollSafeContainer, "setcollsafecontainer 'container'",
         LevelObjects},
        {"setconsiderheightflag", "v:b", "SCHF", OnLimits::Set<&ShipLimits::considerHeight>,
         "setconsiderheightflag 'bool'", LevelObjects},
        {"setlowyawlimit", "v:f", "SLYL", OnLimits::Set<&ShipLimits::lowYawLimit, Within<0, 1>>,
         "setlowyawlimit 'real' [0-1]", LevelObjects},
        {"setupyawlimit", "v:f", "SUYL", OnLimits::Set<&ShipLimits::upYawLimit, Within<0, 1>>,
         "setupyawlimit 'real' [0-1]", LevelObjects},
        {"seeobject", "b:s", "SEEO", CmdSeeObject, "'bool' seeobject 'object'", LevelObjects},
        {"seecontainerobj", "b:s", "SECO", CmdSeeContainerObj, "'bool' seecontainerobj 'container'", LevelObjects},
        {"getseencontainerobj", "s:v", "GSCB", CmdGetSeenContainerObj, "'object' getseencontainerobj", LevelObjects},
        // Only a ship above the maximum is pulled down: none is above +inf.
        {"sethoverheightmax", "v:f", "SHMX", OnTemplate::Set<&CPlayerCtrl2::hoverHeightMax, core::UnboundedAbove<>>,
         "sethoverheightmax 'real'", LevelObjects},
        {"sethoverheightmin", "v:f", "SHMN", OnTemplate::Set<&CPlayerCtrl2::hoverHeightMin>, "sethoverheightmin 'real'",
         LevelObjects},
        {"setinputmodel", "v:i", "SIML", CmdSetInputModel, "setinputmodel 'int' [0-4]", LevelObjects},
        {"handleinput", "v:b", "HAIT", CmdHandleInput, "handleinput 'bool'", LevelObjects},
        {"handleinput2", "v:sb", "HAI2", CmdHandleInput2, "handleinput2 'channel' 'bool'", LevelObjects},
        // Stored for scripts; nothing in the controller reads it.
        {"setwstolerance", "v:f", "SWST", OnCurrent::Set<&CPlayerCtrl2Instance::wsTolerance, core::Unbounded<>>,
         "setwstolerance 'real'", LevelObjects},
        {"attachanim", "b:ss", "ATAM", CmdAttachAnim, "'bool' attachanim 'animation' 'slot'", LevelObjects},
        {"setanimrepeattype", "v:ss", "RTAM", CmdSetAnimRepeatType, "", LevelObjects},
        {"setanimplaydir", "v:ss", "PDAM", CmdSetAnimPlayDir, "", LevelObjects},
        {"setanimtimescale", "v:sf", "TSAM", CmdSetAnimTimeScale, "", LevelObjects},
        {"sethovermodeonlyflag", "v:b", "SHOF", OnLimits::Set<&ShipLimits::hoverModeOnly>,
         "sethovermodeonlyflag 'bool'", LevelObjects},
        {"gethovermodeonlyflag", "b:v", "GHOF", OnLimits::Get<&ShipLimits::hoverModeOnly>,
         "'bool' gethovermodeonlyflag", LevelObjects},
        {"setjetmodeonlyflag", "v:b", "SJOF", OnLimits::Set<&ShipLimits::jetModeOnly>, "setjetmodeonlyflag 'bool'",
         LevelObjects},
        {"getjetmodeonlyflag", "b:v", "GJOF", OnLimits::Get<&ShipLimits::jetModeOnly>, "'bool' getjetmodeonlyflag",
         LevelObjects},
        // The angles are bounded, infinities included.
        {"sethooklimithoriz", "v:ff", "SHLH", CmdSetHookLimitHoriz, "sethooklimithoriz 'real' 'real'",
         core::Numbers::Any, LevelObjects},
        {"sethooklimitvert", "v:ff", "SHLV", CmdSetHookLimitVert, "sethooklimitvert 'real' 'real'", core::Numbers::Any,
         LevelObjects},
        {"activate", "v:b", "ACTV", OnCurrent::Call<&CPlayerCtrl2Instance::SetActive>, "activate 'bool'", LevelObjects},
        {"setfireability", "v:b", "SFAB", CmdSetFireAbility, "setfireability 'bool'", LevelObjects},
        {"forcefire", "v:v", "FRCF", OnCurrent::Call<&CPlayerCtrl2Instance::ForceFire>, "forcefire", LevelObjects},
        {"setfocuscontainer", "v:s", "SFSC", CmdSetFocusContainer, "setfocuscontainer 'container'", LevelObjects},
        {"setwgfocuscontainer", "v:si", "SWGF", CmdSetWgFocusContainer, "setwgfocuscontainer 'container' 'group'",
         LevelObjects},
        {"delwgfocuscontainer", "v:i", "DWGF", CmdDelWgFocusContainer, "delwgfocuscontainer 'group'", LevelObjects},
        {"gettarget", "s:v", "GTGT", CmdGetTarget, "'object' gettarget", LevelObjects},
        {"gettargetlocked", "s:v", "GTGL", CmdGetTargetLocked, "'object' gettargetlocked", LevelObjects},
        {"getkeeplockrange", "f:v", "GKLR", OnCurrent::Get<&CPlayerCtrl2Instance::keepLockRangeSq, SquareRoot>,
         "'real' getkeeplockrange", LevelObjects},
        // Its own refusal names the range, for an infinity too.
        {"setkeeplockrange", "v:f", "SKLR", CmdSetKeepLockRange, "setkeeplockrange 'real'", core::Numbers::Any,
         LevelObjects},
        {"unlocktarget", "v:v", "ULTG", OnCurrent::Call<&CPlayerCtrl2Instance::UnlockObject>, "unlocktarget",
         LevelObjects},
        {"setaftburnflag", "v:b", "SABF", CmdSetAftBurnFlag, "setaftburnflag 'bool'", LevelObjects},
        {"getaftburnflag", "b:v", "GABF", CmdGetAftBurnFlag, "'bool' getaftburnflag", LevelObjects},
        {"setaftburntime", "v:i", "SABT", CmdSetAftBurnTime, "setaftburntime 'int' [ms]", LevelObjects},
        {"getaftburntime", "i:v", "GABT", CmdGetAftBurnTime, "'int' getaftburntime", LevelObjects},
        {"setpitchlimits", "v:ff", "SPLT", CmdSetPitchLimits, "setpitchlimits 'up' 'down'", core::Numbers::Any,
         LevelObjects},
        {"setsecondarylaserprojectilenum", "v:i", "SSLP",
         OnTemplate::Set<&CPlayerCtrl2::secondaryProjectiles, AtMostOneProjectile>,
         "setsecondarylaserprojectilenum [num]", LevelObjects},
        {"setsecondarylaserchargetime", "v:f", "SSLT",
         OnTemplate::Set<&CPlayerCtrl2::secondaryChargeTime, core::Unbounded<AtMostATenth>>,
         "setsecondarylaserchargetime 'real'", LevelObjects},
        {"resetchargetimes", "v:v", "RTCH", OnCurrent::Call<&CPlayerCtrl2Instance::ResetCharges>, "", LevelObjects},
        {"sethyawacc", "v:f", "SHYA", OnCurrent::Set<&CPlayerCtrl2Instance::hoverYawAcc, NonNegativeDegrees>,
         "sethyawacc 'real'", LevelObjects},
        {"gethyawacc", "f:v", "GHYA", OnCurrent::Get<&CPlayerCtrl2Instance::hoverYawAcc, RadiansToDegrees>,
         "'real' gethyawacc", LevelObjects},
        {"setjyawacc", "v:f", "SJYA", OnCurrent::Set<&CPlayerCtrl2Instance::jetYawAcc, NonNegativeDegrees>,
         "setjyawacc 'real'", LevelObjects},
        {"getjyawacc", "f:v", "GJYA", OnCurrent::Get<&CPlayerCtrl2Instance::jetYawAcc, RadiansToDegrees>,
         "'real' getjyawacc", LevelObjects},
        {"sethyawmax", "v:f", "SHYX", OnCurrent::Set<&CPlayerCtrl2Instance::hoverYawMax, NonNegativeDegrees>,
         "sethyawmax 'real'", LevelObjects},
        {"gethyawmax", "f:v", "GHYX", OnCurrent::Get<&CPlayerCtrl2Instance::hoverYawMax, RadiansToDegrees>,
         "'real' gethyawmax", LevelObjects},
        {"setjyawmax", "v:f", "SJYX", OnCurrent::Set<&CPlayerCtrl2Instance::jetYawMax, NonNegativeDegrees>,
         "setjyawmax 'real'", LevelObjects},
        {"getjyawmax", "f:v", "GJYX", OnCurrent::Get<&CPlayerCtrl2Instance::jetYawMax, RadiansToDegrees>,
         "'real' getjyawmax", LevelObjects},
        {"setproficontrolflag", "v:b", "SPCF", OnCurrent::Set<&CPlayerCtrl2Instance::proControl>,
         "setproficontrolflag 'bool'", LevelObjects},
        {"getproficontrolflag", "b:v", "GPCF", OnCurrent::Get<&CPlayerCtrl2Instance::proControl>,
         "'bool' getproficontrolflag", LevelObjects},
        {"sethovernormalizeflag", "v:b", "SHNF", OnCurrent::Set<&CPlayerCtrl2Instance::hoverNormalize>,
         "sethovernormalizeflag 'bool'", LevelObjects},
        {"gethovernormalizeflag", "b:v", "GHNF", OnCurrent::Get<&CPlayerCtrl2Instance::hoverNormalize>,
         "'bool' gethovernormalizeflag", LevelObjects},
        {"respawn", "v:v", "RSPN", OnCurrent::Call<&CPlayerCtrl2Instance::RequestRespawn>, "respawn", LevelObjects},
        {"getplayerid", "i:v", "GTPI", CmdGetPlayerId, "'int' getplayerid", LevelObjects},
    };
    return rows;
}

} // namespace actors
