// The script commands of "cfsm".
#include "ai/fsm.h"
#include "ai/fsmstate.h"
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "world/ctrl2.h"
#include "world/scripterror.h"

namespace actors {
namespace fsm_cmds {

bool CmdGetCurrentState(core::CBase* o, core::CCommandPrototype* p) {
    // Without a current state the name is empty.
    const CFSMState* state = core::Self<CFSM>(o)->GetCurrentState();
    p->SetResultString(0, state != nullptr ? state->GetName() : std::string());
    return true;
}

// A machine that was never bound and one whose host has been deleted both give an empty name, and
// the command still succeeds.
bool CmdGetHost(core::CBase* o, core::CCommandPrototype* p) {
    world::CCtrl2* host = core::Self<CFSM>(o)->GetHost();
    p->SetResultString(0, host != nullptr ? host->GetFullName() : std::string());
    return true;
}

// Fails for a machine without children or when the script budget runs out. Duplicate names and bad
// transitions only raise message boxes, and the command still succeeds.
bool CmdCollectStates(core::CBase* o, core::CCommandPrototype* p) {
    // Copied first, because collecting runs scripts and message boxes that may delete the machine,
    // and the failure message needs its name.
    const std::string name = o->GetName();
    if (!core::Self<CFSM>(o)->CollectStates())
        return p->Fail("%s.%s -  a problem occured while collecting states.", name.c_str(), p->name.c_str());
    return true;
}

bool CmdHostCmd(core::CBase* o, core::CCommandPrototype* p) {
    return RunHostCommand(*core::Self<CFSM>(o), p);
}

} // namespace fsm_cmds

bool RunHostCommand(CFSM& fsm, core::CCommandPrototype* p) {
    bool scriptFailed = false;
    // The script may delete the machine, so nothing after this call touches fsm.
    if (fsm.HostCommand(p->ArgString(0), &scriptFailed))
        return true;
    // A failing script fails the command with the script's own error; other refusals have no message.
    return scriptFailed ? world::FailWithScriptError(p) : false;
}

core::CommandTable CFSM::Commands() {
    using enum core::Mark;
    // In a signature the result stands before the colon and the arguments after it: "s:v" returns
    // a string and takes nothing, "v:s" takes one string and returns nothing. Static rows are
    // built once and stay valid after the return.
    static const core::CommandDef rows[] = {
        {"getstatenum", "i:v", "GTSN", core::CommandNoOp, "getstatenum", LevelObjects},
        {"getcurrentstate", "s:v", "GTCS", fsm_cmds::CmdGetCurrentState, "getcurrentstate", LevelObjects},
        {"setcurrentstate", "v:s", "STCS", core::Call<&CFSM::SetStateByName>, "setcurrentstate 'string'", LevelObjects},
        {"gethost", "s:v", "GHST", fsm_cmds::CmdGetHost, "gethost", LevelObjects},
        {"collectstates", "v:v", "CLCS", fsm_cmds::CmdCollectStates, "collectstates", LevelObjects},
        {"hostcmd", "v:s", "HSTC", fsm_cmds::CmdHostCmd, "hostcmd 'string'", LevelObjects},
    };
    return rows;
}

} // namespace actors
