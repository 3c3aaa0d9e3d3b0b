#pragma once
// Command handlers that the AI pilot, the gun turret and the player's gun have in common. The instance handlers
// act on the template's current instance I and fail as every instance command does without one; the angle
// rules and limits serve the "both" commands, which act on whatever settings their target returns.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "math/types.h"
#include "world/ctrl2.h"
#include "world/obj.h"

namespace sim {
class CObjContainer;
}

namespace actors {

class CFSM;

namespace sharedcmds {

constexpr float DegreesToRadians = 0.017453292f;

// A view or tolerance angle given in degrees (0 ... 180, any number clamped into it), kept as its cosine.
struct DegreesToCosine {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float degrees) { return std::cos(std::clamp(degrees, 0.0f, 180.0f) * DegreesToRadians); }
};

// An angle given in degrees (-180 ... 180, any number clamped into it), kept in radians.
struct SignedDegreesToRadians {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float degrees) { return std::clamp(degrees, -180.0f, 180.0f) * DegreesToRadians; }
};

// "seeobject": whether the instance sees the object at the path (false for one that is not a scene object); a
// path that names nothing fails with the controller's own text.
template <class I, const char* Missing> bool SeeObject(core::CBase* o, core::CCommandPrototype* p) {
    I* i = world::CurrentInstance<I>(o, p);
    if (i == nullptr)
        return false;
    core::CBase* found = core::LookupArgument(p->ArgString(0));
    if (found == nullptr)
        return p->FailFor(o, Missing);
    const world::CObj* seen = world::AsObj(found);
    p->SetResultBool(0, seen != nullptr && i->CanSee(seen->GetPosition()));
    return true;
}

// "gettargetposv": the target's position, the origin without one.
template <class I> bool GetTargetPosition(core::CBase* o, core::CCommandPrototype* p) {
    I* i = world::CurrentInstance<I>(o, p);
    if (i == nullptr)
        return false;
    const world::CObj* t = i->Target();
    const math::Vec3 v = t != nullptr ? t->GetPosition() : math::Vec3{};
    p->SetResultVector(0, v.x, v.y, v.z);
    return true;
}

// "gettargetobj": the target's path, empty without one.
template <class I> bool GetTargetPath(core::CBase* o, core::CCommandPrototype* p) {
    I* i = world::CurrentInstance<I>(o, p);
    if (i == nullptr)
        return false;
    const world::CObj* t = i->Target();
    p->SetResultString(0, t != nullptr ? t->GetFullName() : std::string());
    return true;
}

// A pair of angle limits in degrees (lower, upper) into the two fields of the settings that Target returns; every
// number is clamped, infinities included.
template <auto Target, auto Lower, auto Upper>
constexpr core::CommandHandler SetAngleLimits =
    &core::On<Target>::template SetAll<core::Via<Lower, SignedDegreesToRadians>,
                                       core::Via<Upper, SignedDegreesToRadians>>;

// The object at the path given as the first argument; null after failing the command ("missing objectmanager."
// or the text given) when there is no object manager or no such object.
core::CBase* ObjectAt(core::CBase* o, core::CCommandPrototype* p, const char* missing);
// The container at the path given as the first argument; a path that names something else fails as one that
// names nothing.
sim::CObjContainer* ContainerAt(core::CBase* o, core::CCommandPrototype* p, const char* missing);

// "fsmcmd": the script run with the machine as the current object. The script may delete the controller, so
// a failure is reported under the name it had before; without an object manager or interpreter nothing runs.
bool RunOnMachine(core::CBase* o, core::CCommandPrototype* p, CFSM& fsm, const char* failure);

} // namespace sharedcmds
} // namespace actors
