// The script commands of "cfsm".
#include "ai/fsm.h"
#include "ai/fsmstate.h"
#include "core/classdescriptor.h"
#include "world/ctrl2.h"
#include "world/scripterror.h"

namespace actors {
namespace fsm_cmds {

CFSM* Self(core::CBase* o, core::CCommandPrototype* p) {
    CFSM* fsm = AsFSM(o);
    if (fsm == nullptr)
        p->FailFor(o, "wrong type.");
    return fsm;
}

bool CmdGetCurrentState(core::CBase* o, core::CCommandPrototype* p) {
    CFSM* fsm = Self(o, p);
    if (fsm == nullptr)
        return false;
    // Without a current state the name is empty.
    const CFSMState* state = fsm->GetCurrentState();
    p->SetResultString(0, state != nullptr ? state->GetName() : std::string());
    return true;
}

bool CmdSetCurrentState(core::CBase* o, core::CCommandPrototype* p) {
    CFSM* fsm = Self(o, p);
    if (fsm == nullptr)
        return false;
    fsm->SetStateByName(p->ArgString(0));
    return true;
}

bool CmdGetHost(core::CBase* o, core::CCommandPrototype* p) {
    CFSM* fsm = Self(o, p);
    if (fsm == nullptr)
        return false;
    world::CCtrl2* host = fsm->GetHost();
    p->SetResultString(0, host != nullptr ? host->GetFullName() : std::string());
    return true;
}

bool CmdCollectStates(core::CBase* o, core::CCommandPrototype* p) {
    CFSM* fsm = Self(o, p);
    if (fsm == nullptr)
        return false;
    const std::string name = o->GetName();
    if (!fsm->CollectStates())
        return p->Fail("%s.%s -  a problem occured while collecting states.", name.c_str(), p->name.c_str());
    return true;
}

bool CmdHostCmd(core::CBase* o, core::CCommandPrototype* p) {
    CFSM* fsm = Self(o, p);
    return fsm != nullptr && RunHostCommand(*fsm, p);
}

const core::CommandDef Commands[] = {
    {"getstatenum", "i:v", "GTSN", core::CommandNoOp, "getstatenum"},
    {"getcurrentstate", "s:v", "GTCS", CmdGetCurrentState, "getcurrentstate"},
    {"setcurrentstate", "v:s", "STCS", CmdSetCurrentState, "setcurrentstate 'string'"},
    {"gethost", "s:v", "GHST", CmdGetHost, "gethost"},
    {"collectstates", "v:v", "CLCS", CmdCollectStates, "collectstates"},
    {"hostcmd", "v:s", "HSTC", CmdHostCmd, "hostcmd 'string'"},
};

} // namespace fsm_cmds

bool RunHostCommand(CFSM& fsm, core::CCommandPrototype* p) {
    bool scriptFailed = false;
    if (fsm.HostCommand(p->ArgString(0), &scriptFailed))
        return true;
    // A failing script fails the command with the script's own error; other refusals have no message.
    return scriptFailed ? world::FailWithScriptError(p) : false;
}

void CFSM::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, fsm_cmds::Commands);
}

} // namespace actors
