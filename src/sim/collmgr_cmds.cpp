// The script commands of "ccollmgr".
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "sim/collmgr.h"

namespace sim {

core::CommandTable CCollMgr::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"hascoll", "b:v", "HCOL", core::Get<&CCollMgr::enabled>, "hascoll", LevelObjects},
        // Lasts until the end of the frame: the level switches the pass on again after every frame.
        {"setcoll", "v:b", "SCOL", core::Set<&CCollMgr::enabled>, "setcoll TRUE|FALSE", LevelObjects},
        // Accepted for old scripts; the mask filter always applies and there is no debug display of the pass.
        {"debug", "v:b", "DEBG", core::CommandNoOp, "debug TRUE|FALSE", LevelObjects},
        {"mask", "v:b", "USEM", core::CommandNoOp, "mask TRUE|FALSE", LevelObjects},
    };
    return rows;
}

} // namespace sim
