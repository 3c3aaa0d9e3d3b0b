// The script commands of "cobjhealthcontainer", and the three that the AI and gun containers register again for
// their own controllers.
#include <string>

#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "sim/objhealthcontainer.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/obj.h"

namespace sim {
namespace objhealthcontainer_cmds {

std::string PathOf(const core::CBase* object) {
    return object != nullptr ? object->GetFullName() : std::string();
}

bool CmdAddObj(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::Self<CObjHealthContainer>(o)->AddObject(p->ArgString(0)))
        return p->FailFor(o, "ERROR: could not add object.");
    return true;
}

bool CmdGetHealth(core::CBase* o, core::CCommandPrototype* p) {
    const std::string name = o->GetName();
    const float percent = core::Self<CObjHealthContainer>(o)->GetHealthPercent();
    if (percent < 0)
        return p->Fail("%s.%s - ERROR: getpercent failed.", name.c_str(), p->name.c_str());
    p->SetResultFloat(0, percent);
    return true;
}

// The path of the member the finder picks, or "" for none.
template <world::CObj* (CObjHealthContainer::*Find)()>
bool CmdGetHealthObj(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultString(0, PathOf((core::Self<CObjHealthContainer>(o)->*Find)()));
    return true;
}

bool CmdAddHealthEvent(core::CBase* o, core::CCommandPrototype* p) {
    // A second event at a threshold that has one is dropped without complaint. A threshold is only compared: an
    // infinite one is one the group's percentage never crosses.
    core::Self<CObjHealthContainer>(o)->events.Add(p->ArgString(0), p->ArgFloat(1));
    return true;
}

bool CmdDelHealthEvent(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::Self<CObjHealthContainer>(o)->events.Remove(p->ArgString(0)))
        return p->FailFor(o, "no such event.");
    return true;
}

// The script once for each existing member (only the active ones when activeOnly) that carries a controller of
// the container's class, with that controller's template as the current object and the member's instance as
// the template's current instance. Members without one are skipped.
bool ForEachController(core::CBase* o, core::CCommandPrototype* p, bool activeOnly) {
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return p->FailFor(o, "missing objectmanager.");
    CObjHealthContainer* self = core::Self<CObjHealthContainer>(o);
    const char* kind = dynamic_cast<CObjAIContainer*>(o)    ? "AICONTAINER"
                       : dynamic_cast<CObjGunContainer*>(o) ? "GUNCONTAINER"
                                                            : "HEALTHCONTAINER";
    const std::string name = o->GetName();
    const core::CClassDescriptor* controllerClass = kernel->GetClass(self->ControllerClass());
    core::CTclManager* tcl = core::GetTclManager();
    if (controllerClass == nullptr || tcl == nullptr)
        return true;
    const uint32_t selfHandle = self->GetHandle();
    core::CTclObjRef script = core::CTclObjRef::FromText(p->ArgString(0));
    for (int32_t i = 0; i < self->Count(); ++i) {
        world::CObj* member = self->GetObjectAt(i);
        if (member == nullptr || (activeOnly && !member->IsActive()))
            continue;
        world::CCtrl2Instance* instance = member->FindController(controllerClass);
        if (instance == nullptr || instance->GetTemplate() == nullptr)
            continue;
        const bool ok = instance->RunOnBehalf([&](world::CCtrl2* t) {
            kernel->PushCurrent(t);
            const bool evaluated = tcl->EvalScript(&script, 0);
            kernel->PopCurrent();
            return evaluated;
        });
        if (!ok)
            return p->Fail("%s.%s - ERROR occured while processing %s::foreach .", name.c_str(), p->name.c_str(), kind);
        if (kernel->GetObjectByHandle(selfHandle) != self)
            break;
    }
    return true;
}

bool CmdForEachCtrl(core::CBase* o, core::CCommandPrototype* p) {
    return ForEachController(o, p, true);
}

bool CmdForAllCtrls(core::CBase* o, core::CCommandPrototype* p) {
    return ForEachController(o, p, false);
}

const core::CommandDef HealthCommands[] = {
    {"addobj", "v:s", "AOBJ", CmdAddObj, "addobj 'string'", core::Mark::LevelObjects},
    {"delobj", "v:s", "DELO", core::Call<&CObjHealthContainer::RemoveByName>, "delobj 'string'",
     core::Mark::LevelObjects},
    {"gethealth", "f:v", "GPCT", CmdGetHealth, "[0-100] gethealth", core::Mark::LevelObjects},
    {"addhealthevent", "v:sf", "AEVT", CmdAddHealthEvent, "addhealthevent NAME REAL", core::Numbers::Any,
     core::Mark::LevelObjects},
    {"delhealthevent", "v:s", "DEVT", CmdDelHealthEvent, "delhealthevent NAME", core::Mark::LevelObjects},
    {"getmaxhealthobj", "s:v", "GMHO", CmdGetHealthObj<&CObjHealthContainer::FindMaxHealthObject>,
     "NAME getmaxhealthobj", core::Mark::LevelObjects},
    {"getminhealthobj", "s:v", "GLHO", CmdGetHealthObj<&CObjHealthContainer::FindMinHealthObject>,
     "NAME getminhealthobj", core::Mark::LevelObjects},
    {"foreachctrl", "v:s", "FECT", CmdForEachCtrl, "foreachctrl 'controller-command'", core::Mark::LevelObjects},
    {"forallctrls", "v:s", "FACT", CmdForAllCtrls, "forallctrls 'controller-command'", core::Mark::LevelObjects},
};

// The AI and gun containers register these again, so "addobj" reports its failure there too.
const core::CommandDef GroupCommands[] = {
    {"addobj", "v:s", "AOBJ", CmdAddObj, "addobj 'string'", core::Mark::LevelObjects},
    {"foreachctrl", "v:s", "FECT", CmdForEachCtrl, "foreachctrl 'controller-command'", core::Mark::LevelObjects},
    {"forallctrls", "v:s", "FACT", CmdForAllCtrls, "forallctrls 'controller-command'", core::Mark::LevelObjects},
};

} // namespace objhealthcontainer_cmds

core::CommandTable CObjHealthContainer::Commands() {
    return objhealthcontainer_cmds::HealthCommands;
}

core::CommandTable CObjAIContainer::Commands() {
    return objhealthcontainer_cmds::GroupCommands;
}

core::CommandTable CObjGunContainer::Commands() {
    return objhealthcontainer_cmds::GroupCommands;
}

} // namespace sim
