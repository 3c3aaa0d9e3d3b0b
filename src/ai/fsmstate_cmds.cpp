// The script commands of "cfsmstate".
#include "ai/fsm.h"
#include "ai/fsmstate.h"
#include "core/classdescriptor.h"
#include "core/commandbinding.h"

namespace actors {
namespace fsmstate_cmds {

// The machine's "hostcmd" on behalf of one of its states.
bool CmdHostCmd(core::CBase* o, core::CCommandPrototype* p) {
    CFSM* fsm = AsFSM(o->GetParent());
    if (fsm == nullptr)
        return p->FailFor(o, "missing statemachine.");
    return RunHostCommand(*fsm, p);
}

} // namespace fsmstate_cmds

core::CommandTable CFSMState::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"addstatetransition", "v:ss", "ADST", core::Try<&CFSMState::AddTransition>,
         "addstatetransition 'string' 'string'", LevelObjects},
        {"hostcmd", "v:s", "HSTC", fsmstate_cmds::CmdHostCmd, "hostcmd 'string'", LevelObjects},
    };
    return rows;
}

} // namespace actors
