// The script commands of "ctrigger" and of its three shapes.
#include <cmath>

#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "sim/trigger.h"

namespace sim {
namespace trigger_cmds {

// Has its own handler, where setactuatorobj is bound straight to its method, because
// SetActuatorContainer can refuse a path and the script must see that as an error. On a refusal
// the trigger keeps the container it had.
bool CmdSetActuator(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::Self<CTrigger>(o)->SetActuatorContainer(p->ArgString(0)))
        return p->Fail("object is not a cobjcontainer!");
    return true;
}

// Gives a name only to a script running inside the "inrange" event, since the handle is set just
// for that time. At other moments the result is an empty string and the command still succeeds.
bool CmdGetActuatingObj(core::CBase* o, core::CCommandPrototype* p) {
    const uint32_t actuating = core::Self<CTrigger>(o)->actuatingObject;
    core::CObjManager* kernel = core::GetObjManager();
    // The handle is resolved on each call, so an object deleted earlier in the same event yields
    // null here and not a dangling pointer.
    core::CBase* object = actuating != 0 && kernel != nullptr ? kernel->GetObjectByHandle(actuating) : nullptr;
    p->SetResultString(0, object != nullptr ? object->GetFullName() : std::string());
    return true;
}

// A box's half extents are taken without their signs. Ranges take every number: one past the float range (an
// infinity) is the largest float, a volume that holds every place an object can be.
struct Magnitudes {
    static constexpr bool takesAnyNumber = true;
    static math::Vec3 Apply(const math::Vec3& v) {
        // The signs go first, so a negative infinity also ends up as the largest positive float.
        // For example (-2, 5, -0.5) is stored as (2, 5, 0.5).
        return core::FloatRange::Apply(math::Vec3{std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    }
};

} // namespace trigger_cmds

core::CommandTable CTrigger::Commands() {
    using enum core::Mark;
    // In the signatures the result stands before the colon and the arguments after it, with v for
    // none. The rows are static, so they outlive the call that returns the table.
    static const core::CommandDef rows[] = {
        {"setactuator", "v:s", "STAT", trigger_cmds::CmdSetActuator, "setactuator 'cntrname'", LevelObjects},
        {"setactuatorobj", "v:s", "STAO", core::Call<&CTrigger::SetActuatorObject>, "setactuatorobj 'objname'",
         LevelObjects},
        {"getstatus", "b:v", "GTST", core::Get<&CTrigger::inRange>, "getstatus", LevelObjects},
        {"getactuatingobj", "s:v", "GTAT", trigger_cmds::CmdGetActuatingObj, "getactuatingobj", LevelObjects},
    };
    return rows;
}

core::CommandTable CBoxTrigger::Commands() {
    using enum core::Mark;
    // The three numbers are half extents: "setinrange 4 2 4" gives a box 8 by 4 by 8 in the
    // trigger's own axes.
    static const core::CommandDef rows[] = {
        {"setinrange", "v:fff", "SINR", core::Set<&CBoxTrigger::inRangeExtents, trigger_cmds::Magnitudes>,
         "setinrange real real real", LevelObjects},
        {"setoutrange", "v:fff", "SOTR", core::Set<&CBoxTrigger::outRangeExtents, trigger_cmds::Magnitudes>,
         "setoutrange real real real", LevelObjects},
    };
    return rows;
}

core::CommandTable CCylinderTrigger::Commands() {
    using enum core::Mark;
    // The arguments fill the members in the listed order, radius before length. They pass through
    // FloatRange alone, without the box's step that drops the signs.
    static const core::CommandDef rows[] = {
        {"setinrange", "v:ff", "SINR",
         core::SetAll<core::Via<&CCylinderTrigger::inRangeRadius, core::FloatRange>,
                      core::Via<&CCylinderTrigger::inRangeLength, core::FloatRange>>,
         "setinrange radius length", LevelObjects},
        {"setoutrange", "v:ff", "SOTR",
         core::SetAll<core::Via<&CCylinderTrigger::outRangeRadius, core::FloatRange>,
                      core::Via<&CCylinderTrigger::outRangeLength, core::FloatRange>>,
         "setoutrange radius length", LevelObjects},
    };
    return rows;
}

core::CommandTable CSphereTrigger::Commands() {
    using enum core::Mark;
    // Names and four-letter codes match those of the other shapes, but the argument count differs:
    // one number here, two for the cylinder, three for the box.
    static const core::CommandDef rows[] = {
        {"setinrange", "v:f", "SINR", core::Set<&CSphereTrigger::inRangeRadius, core::FloatRange>, "setinrange real",
         LevelObjects},
        {"setoutrange", "v:f", "SOTR", core::Set<&CSphereTrigger::outRangeRadius, core::FloatRange>, "setoutrange real",
         LevelObjects},
    };
    return rows;
}

} // namespace sim
