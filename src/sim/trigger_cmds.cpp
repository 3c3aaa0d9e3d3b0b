// The script commands of "ctrigger" and of its three shapes.
#include <cmath>

#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "sim/trigger.h"

namespace sim {
namespace {

bool CmdSetActuator(core::CBase* o, core::CCommandPrototype* p) {
    auto* t = dynamic_cast<CTrigger*>(o);
    if (t == nullptr || !t->SetActuatorContainer(p->ArgString(0)))
        return p->Fail("object is not a cobjcontainer!");
    return true;
}

bool CmdSetActuatorObj(core::CBase* o, core::CCommandPrototype* p) {
    if (auto* t = dynamic_cast<CTrigger*>(o))
        t->SetActuatorObject(p->ArgString(0));
    return true;
}

bool CmdGetStatus(core::CBase* o, core::CCommandPrototype* p) {
    auto* t = dynamic_cast<CTrigger*>(o);
    p->SetResultBool(0, t != nullptr && t->inRange);
    return true;
}

bool CmdGetActuatingObj(core::CBase* o, core::CCommandPrototype* p) {
    auto* t = dynamic_cast<CTrigger*>(o);
    core::CObjManager* kernel = core::GetObjManager();
    core::CBase* object = t != nullptr && t->actuatingObject != 0 && kernel != nullptr
                              ? kernel->GetObjectByHandle(t->actuatingObject)
                              : nullptr;
    p->SetResultString(0, object != nullptr ? object->GetFullName() : std::string());
    return true;
}

const core::CommandDef TriggerCommands[] = {
    {"setactuator", "v:s", "STAT", CmdSetActuator, "setactuator 'cntrname'"},
    {"setactuatorobj", "v:s", "STAO", CmdSetActuatorObj, "setactuatorobj 'objname'"},
    {"getstatus", "b:v", "GTST", CmdGetStatus, "getstatus"},
    {"getactuatingobj", "s:v", "GTAT", CmdGetActuatingObj, "getactuatingobj"},
};

math::Vec3 Extents(const core::CCommandPrototype* p) {
    return {std::fabs(p->ArgFloat(0)), std::fabs(p->ArgFloat(1)), std::fabs(p->ArgFloat(2))};
}

bool CmdBoxInRange(core::CBase* o, core::CCommandPrototype* p) {
    if (auto* t = dynamic_cast<CBoxTrigger*>(o))
        t->inRangeExtents = Extents(p);
    return true;
}

bool CmdBoxOutRange(core::CBase* o, core::CCommandPrototype* p) {
    if (auto* t = dynamic_cast<CBoxTrigger*>(o))
        t->outRangeExtents = Extents(p);
    return true;
}

bool CmdCylinderInRange(core::CBase* o, core::CCommandPrototype* p) {
    if (auto* t = dynamic_cast<CCylinderTrigger*>(o)) {
        t->inRangeRadius = p->ArgFloat(0);
        t->inRangeLength = p->ArgFloat(1);
    }
    return true;
}

bool CmdCylinderOutRange(core::CBase* o, core::CCommandPrototype* p) {
    if (auto* t = dynamic_cast<CCylinderTrigger*>(o)) {
        t->outRangeRadius = p->ArgFloat(0);
        t->outRangeLength = p->ArgFloat(1);
    }
    return true;
}

bool CmdSphereInRange(core::CBase* o, core::CCommandPrototype* p) {
    if (auto* t = dynamic_cast<CSphereTrigger*>(o))
        t->inRangeRadius = p->ArgFloat(0);
    return true;
}

bool CmdSphereOutRange(core::CBase* o, core::CCommandPrototype* p) {
    if (auto* t = dynamic_cast<CSphereTrigger*>(o))
        t->outRangeRadius = p->ArgFloat(0);
    return true;
}

const core::CommandDef BoxCommands[] = {
    {"setinrange", "v:fff", "SINR", CmdBoxInRange, "setinrange real real real"},
    {"setoutrange", "v:fff", "SOTR", CmdBoxOutRange, "setoutrange real real real"},
};

const core::CommandDef CylinderCommands[] = {
    {"setinrange", "v:ff", "SINR", CmdCylinderInRange, "setinrange radius length"},
    {"setoutrange", "v:ff", "SOTR", CmdCylinderOutRange, "setoutrange radius length"},
};

const core::CommandDef SphereCommands[] = {
    {"setinrange", "v:f", "SINR", CmdSphereInRange, "setinrange real"},
    {"setoutrange", "v:f", "SOTR", CmdSphereOutRange, "setoutrange real"},
};

} // namespace

core::CommandTable CTrigger::Commands() {
    return TriggerCommands;
}

core::CommandTable CBoxTrigger::Commands() {
    return BoxCommands;
}

core::CommandTable CCylinderTrigger::Commands() {
    return CylinderCommands;
}

core::CommandTable CSphereTrigger::Commands() {
    return SphereCommands;
}

} // namespace sim
