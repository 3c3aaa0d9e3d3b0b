/*
 * Ties the scene core's script class names to their C++ types, and later finds any class by name
 * through the kernel that the descriptor of CObj points to.
 */
#include "world/worldclasses.h"

#include "core/objmanager.h"
#include "core/scriptclass.h"
#include "world/ctrl2.h"
#include "world/heapmgr.h"
#include "world/light.h"
#include "world/obj.h"
#include "world/scene.h"
#include "world/smesh.h"
#include "world/viewer.h"

namespace world {

void InstallWorldClasses() {
    core::RegisterScriptClass<CObj>("cobj", {CObj::Commands()});
    core::RegisterScriptClass<CViewer>("cviewer", {CViewer::Commands()});
    core::RegisterScriptClass<CLight>("clight", {CLight::Commands()});
    core::RegisterScriptClass<CCtrl2>("cctrl2", {CCtrl2::Commands()});
    // No command table is passed here, unlike for the classes above.
    core::RegisterScriptClass<CScene>("cscene");
    core::RegisterScriptClass<CSMesh>("csmesh", {CSMesh::Commands()});
    core::RegisterScriptClass<CGstMesh>("cgstmesh");
    core::RegisterScriptClass<CSky>("csky");
    core::RegisterScriptClass<CHeapEntry>("cheapentry");
    core::RegisterScriptClass<CHeapMgr>("cheapmgr", {CHeapMgr::Commands()});
}

core::CClassDescriptor* FindWorldClass(std::string_view name) {
    // The static descriptor is the only route to the kernel here, so it is tested before use: a
    // call made while it is still unset yields null instead of dereferencing it.
    return CObj::Descriptor != nullptr ? CObj::Descriptor->Kernel()->GetClass(name) : nullptr;
}

} // namespace world
