#include "world/worldclasses.h"

#include "core/classlist.h"
#include "core/objmanager.h"
#include "world/ctrl2.h"
#include "world/heapmgr.h"
#include "world/light.h"
#include "world/obj.h"
#include "world/scene.h"
#include "world/smesh.h"
#include "world/viewer.h"

namespace world {

void InstallWorldClasses() {
    core::SetClassImplementation("cobj", CObj::ClassInit, CObj::ClassFactory);
    core::SetClassImplementation("cviewer", CViewer::ClassInit, CViewer::ClassFactory);
    core::SetClassImplementation("clight", CLight::ClassInit, CLight::ClassFactory);
    core::SetClassImplementation("cctrl2", CCtrl2::ClassInit, core::NullFactory);
    core::SetClassImplementation("cscene", CScene::ClassInit, CScene::ClassFactory);
    core::SetClassImplementation("csmesh", CSMesh::ClassInit, CSMesh::ClassFactory);
    core::SetClassImplementation("cgstmesh", CGstMesh::ClassInit, CGstMesh::ClassFactory);
    core::SetClassImplementation("csky", CSky::ClassInit, CSky::ClassFactory);
    core::SetClassImplementation("cheapentry", CHeapEntry::ClassInit, CHeapEntry::ClassFactory);
    core::SetClassImplementation("cheapmgr", CHeapMgr::ClassInit, CHeapMgr::ClassFactory);
}

core::CClassDescriptor* FindWorldClass(std::string_view name) {
    return CObj::Descriptor != nullptr ? CObj::Descriptor->Kernel()->GetClass(name) : nullptr;
}

} // namespace world
