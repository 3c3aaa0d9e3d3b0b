// The script commands of "cqodmgr".
#include "core/commandbinding.h"
#include "mesh/qodmgr.h"

namespace mesh {

core::CommandTable CQODManager::Commands() {
    static const core::CommandDef rows[] = {
        {"setpath", "v:s", "SPTH", core::Call<&CQODManager::SetPath>, "setpath 'path' "},
        {"loadqod", "b:s", "LQOD", core::Call<&CQODManager::LoadQOD>, "loadqod 'filename' "},
    };
    return rows;
}

} // namespace mesh
