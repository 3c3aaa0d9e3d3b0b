/*
 * Ties the script class name "cqodmgr" to CQODManager and its own Commands().
 */
#include "mesh/classes.h"

#include "core/scriptclass.h"
#include "mesh/qodmgr.h"

namespace mesh {

void InstallMeshClasses() {
    core::RegisterScriptClass<CQODManager>("cqodmgr", {CQODManager::Commands()});
}

} // namespace mesh
