/*
 * Resolves a command's first argument to an object or a container, and runs a script argument with
 * a machine as the current object. The two lookups record the failure on the command before they
 * return null, so a caller that gets null only has to return false.
 */
#include "ai/sharedcmds.h"

#include "ai/fsm.h"
#include "core/tclmanager.h"
#include "core/tclobjref.h"
#include "sim/objcontainer.h"

namespace actors::sharedcmds {

core::CBase* ObjectAt(core::CBase* o, core::CCommandPrototype* p, const char* missing) {
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr) {
        p->FailFor(o, "missing objectmanager.");
        return nullptr;
    }
    core::CBase* object = core::LookupArgument(p->ArgString(0));
    if (object == nullptr)
        p->FailFor(o, missing);
    return object;
}

sim::CObjContainer* ContainerAt(core::CBase* o, core::CCommandPrototype* p, const char* missing) {
    core::CBase* object = ObjectAt(o, p, missing);
    if (object == nullptr)
        return nullptr;
    sim::CObjContainer* container = sim::AsContainer(object);
    if (container == nullptr)
        p->FailFor(o, missing);
    return container;
}

bool RunOnMachine(core::CBase* o, core::CCommandPrototype* p, CFSM& fsm, const char* failure) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CTclManager* tcl = core::GetTclManager();
    // Doing nothing counts as success here, whereas ObjectAt fails the command when the object
    // manager is absent.
    if (kernel == nullptr || tcl == nullptr)
        return true;
    const std::string name = o->GetName();
    core::CTclObjRef script = core::CTclObjRef::FromText(p->ArgString(0));
    // The game's own interpreter, as every script: it has no files, sockets or processes.
    kernel->PushCurrent(&fsm);
    const bool ok = tcl->EvalScript(&script, 0);
    // Popped before the result is checked, so the push is undone on the failure path too.
    kernel->PopCurrent();
    if (!ok)
        return p->Fail("%s.%s - %s", name.c_str(), p->name.c_str(), failure);
    return true;
}

} // namespace actors::sharedcmds
