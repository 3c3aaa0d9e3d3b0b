// The script commands of "cqodmgr".
#include "core/commandbinding.h"
#include "mesh/qodmgr.h"

namespace mesh {

core::CommandTable CQODManager::Commands() {
    using enum core::Mark;
    // loadqod prepends the path last set by setpath, but a file name that loaded before returns
    // true even after the path changes.
    static const core::CommandDef rows[] = {
        {"setpath", "v:s", "SPTH", core::Call<&CQODManager::SetPath>, "setpath 'path' ", LevelObjects},
        {"loadqod", "b:s", "LQOD", core::Call<&CQODManager::LoadQOD>, "loadqod 'filename' ", LevelObjects},
    };
    return rows;
}

} // namespace mesh
