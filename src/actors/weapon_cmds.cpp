// The script commands of "cweapon" and "cblast".
#include <string>

#include "actors/weapon.h"
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "sim/objcontainer.h"

namespace actors {
namespace {

bool CmdSynchit(core::CBase* o, core::CCommandPrototype* p) {
    static_cast<CWeapon*>(o)->synchronisedHit = p->ArgBool(0);
    return true;
}

bool CmdSetRadius(core::CBase* o, core::CCommandPrototype* p) {
    static_cast<CBlast*>(o)->fullRadius = p->ArgFloat(0);
    return true;
}

bool CmdSetSpeed(core::CBase* o, core::CCommandPrototype* p) {
    const float ms = p->ArgFloat(0);
    static_cast<CBlast*>(o)->growthTime = ms > 0 ? ms * 0.001f : 0.0f;
    return true;
}

bool CmdSetContainer(core::CBase* o, core::CCommandPrototype* p) {
    auto* blast = static_cast<CBlast*>(o);
    const std::string& mode = p->ArgString(0);
    if (mode == "-exclude")
        blast->containerMode = 1;
    else if (mode == "-include")
        blast->containerMode = 0;
    else
        return p->FailFor(o, "wrong argument.");
    core::CObjManager* kernel = core::GetObjManager();
    sim::CObjContainer* container = kernel != nullptr ? sim::AsContainer(kernel->Lookup(p->ArgString(1))) : nullptr;
    if (container == nullptr)
        return p->FailFor(o, "container unknown.");
    blast->container = container->GetHandle();
    return true;
}

bool CmdSetGenerator(core::CBase* o, core::CCommandPrototype* p) {
    core::CObjManager* kernel = core::GetObjManager();
    world::CObj* generator = kernel != nullptr ? world::AsObj(kernel->Lookup(p->ArgString(0))) : nullptr;
    if (generator == nullptr)
        return p->FailFor(o, "object unknown.");
    static_cast<CBlast*>(o)->generator = generator->GetHandle();
    return true;
}

const core::CommandDef WeaponCommands[] = {
    {"synchit", "v:b", "SYNH", CmdSynchit, "synchit 0|1"},
};

const core::CommandDef BlastCommands[] = {
    {"setradius", "v:f", "SRAD", CmdSetRadius, "setradius REAL"},
    {"setspeed", "v:f", "SSPD", CmdSetSpeed, "setspeed REAL"},
    {"setcontainer", "v:ss", "SCNT", CmdSetContainer, "setcontainer [-exclude|-include] NAME"},
    {"setgenerator", "v:s", "SGEN", CmdSetGenerator, "setgenerator NAME"},
};

} // namespace

void CWeapon::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, WeaponCommands);
}

void CBlast::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, BlastCommands);
}

} // namespace actors
