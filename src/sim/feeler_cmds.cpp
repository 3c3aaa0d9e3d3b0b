// The script command of "cfeeler".
#include "core/classdescriptor.h"
#include "sim/feeler.h"

namespace sim {
namespace feeler_cmds {

bool CmdSetDist(core::CBase* o, core::CCommandPrototype* p) {
    static_cast<CFeeler*>(o)->SetLength(p->ArgFloat(0));
    return true;
}

const core::CommandDef Commands[] = {
    {"setdist", "v:f", "SETD", CmdSetDist, "setdist REAL"},
};

} // namespace feeler_cmds

core::CommandTable CFeeler::Commands() {
    return feeler_cmds::Commands;
}

} // namespace sim
