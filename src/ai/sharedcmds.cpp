#include "ai/sharedcmds.h"

#include "ai/fsm.h"
#include "core/tclmanager.h"
#include "core/tclobjref.h"

namespace actors::sharedcmds {

bool RunOnMachine(core::CBase* o, core::CCommandPrototype* p, CFSM& fsm, const char* failure) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CTclManager* tcl = core::GetTclManager();
    if (kernel == nullptr || tcl == nullptr)
        return true;
    const std::string name = o->GetName();
    core::CTclObjRef script = core::CTclObjRef::FromText(p->ArgString(0));
    // The game's own interpreter, as every script: it has no files, sockets or processes.
    kernel->PushCurrent(&fsm);
    const bool ok = tcl->EvalScript(&script, 0);
    kernel->PopCurrent();
    if (!ok)
        return p->Fail("%s.%s - %s", name.c_str(), p->name.c_str(), failure);
    return true;
}

} // namespace actors::sharedcmds
