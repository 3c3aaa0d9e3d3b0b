// The script commands of "cfsmstate".
#include "ai/fsm.h"
#include "ai/fsmstate.h"
#include "core/classdescriptor.h"

namespace actors {
namespace fsmstate_cmds {

bool CmdAddStateTransition(core::CBase* o, core::CCommandPrototype* p) {
    CFSMState* state = AsFSMState(o);
    if (state == nullptr)
        return p->FailFor(o, "wrong type.");
    return state->AddTransition(p->ArgString(0), p->ArgString(1));
}

// The machine's "hostcmd" on behalf of one of its states.
bool CmdHostCmd(core::CBase* o, core::CCommandPrototype* p) {
    CFSM* fsm = AsFSM(o->GetParent());
    if (fsm == nullptr)
        return p->FailFor(o, "missing statemachine.");
    return RunHostCommand(*fsm, p);
}

const core::CommandDef Commands[] = {
    {"addstatetransition", "v:ss", "ADST", CmdAddStateTransition, "addstatetransition 'string' 'string'"},
    {"hostcmd", "v:s", "HSTC", CmdHostCmd, "hostcmd 'string'"},
};

} // namespace fsmstate_cmds

void CFSMState::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, fsmstate_cmds::Commands);
}

} // namespace actors
