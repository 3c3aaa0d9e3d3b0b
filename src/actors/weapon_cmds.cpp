// The script commands of "cweapon" and "cblast".
#include <string>

#include "actors/weapon.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "sim/objcontainer.h"

namespace actors {
namespace weapon_cmds {

// The growth time is given in milliseconds; anything not above zero means the blast is at full size at once, and one
// past the float range grows as slowly as a float can say.
struct GrowthMilliseconds {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float ms) { return ms > 0 ? core::FloatRange::Apply(ms) * 0.001f : 0.0f; }
};

bool CmdSetContainer(core::CBase* o, core::CCommandPrototype* p) {
    auto* blast = core::Self<CBlast>(o);
    const std::string& mode = p->ArgString(0);
    if (mode == "-exclude")
        blast->containerMode = 1;
    else if (mode == "-include")
        blast->containerMode = 0;
    else
        return p->FailFor(o, "wrong argument.");
    sim::CObjContainer* container = sim::AsContainer(core::LookupArgument(p->ArgString(1)));
    if (container == nullptr)
        return p->FailFor(o, "container unknown.");
    blast->container = container->GetHandle();
    return true;
}

bool CmdSetGenerator(core::CBase* o, core::CCommandPrototype* p) {
    world::CObj* generator = world::AsObj(core::LookupArgument(p->ArgString(0)));
    if (generator == nullptr)
        return p->FailFor(o, "object unknown.");
    core::Self<CBlast>(o)->generator = generator->GetHandle();
    return true;
}

} // namespace weapon_cmds

core::CommandTable CWeapon::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"synchit", "v:b", "SYNH", core::Set<&CWeapon::synchronisedHit>, "synchit 0|1", LevelObjects},
    };
    return rows;
}

core::CommandTable CBlast::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"setradius", "v:f", "SRAD", core::Set<&CBlast::fullRadius>, "setradius REAL", LevelObjects},
        {"setspeed", "v:f", "SSPD", core::Set<&CBlast::growthTime, weapon_cmds::GrowthMilliseconds>, "setspeed REAL",
         LevelObjects},
        {"setcontainer", "v:ss", "SCNT", weapon_cmds::CmdSetContainer, "setcontainer [-exclude|-include] NAME",
         LevelObjects},
        {"setgenerator", "v:s", "SGEN", weapon_cmds::CmdSetGenerator, "setgenerator NAME", LevelObjects},
    };
    return rows;
}

} // namespace actors
