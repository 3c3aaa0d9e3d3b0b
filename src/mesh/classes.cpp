#include "mesh/classes.h"

#include "core/classlist.h"
#include "mesh/qodmgr.h"

namespace mesh {

void InstallMeshClasses() {
    core::SetClassImplementation("cqodmgr", CQODManager::ClassInit, CQODManager::ClassFactory);
}

} // namespace mesh
