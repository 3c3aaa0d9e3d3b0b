// The script commands of "ccollmgr".
#include "core/classdescriptor.h"
#include "sim/collmgr.h"

namespace sim {
namespace {

CCollMgr* Self(core::CBase* o) {
    return static_cast<CCollMgr*>(o);
}

bool CmdHasColl(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->enabled);
    return true;
}

// Lasts until the end of the frame: the level switches the pass on again after every frame.
bool CmdSetColl(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->enabled = p->ArgBool(0);
    return true;
}

const core::CommandDef CollisionCommands[] = {
    {"hascoll", "b:v", "HCOL", CmdHasColl, "hascoll"},
    {"setcoll", "v:b", "SCOL", CmdSetColl, "setcoll TRUE|FALSE"},
    // Accepted for old scripts; the mask filter always applies and there is no debug display of the pass.
    {"debug", "v:b", "DEBG", core::CommandNoOp, "debug TRUE|FALSE"},
    {"mask", "v:b", "USEM", core::CommandNoOp, "mask TRUE|FALSE"},
};

} // namespace

core::CommandTable CCollMgr::Commands() {
    return CollisionCommands;
}

} // namespace sim
