#include "world/worldclasses.h"

#include "core/classlist.h"
#include "core/objmanager.h"
#include "world/ctrl2.h"
#include "world/light.h"
#include "world/obj.h"
#include "world/scene.h"
#include "world/smesh.h"
#include "world/viewer.h"

namespace world {
namespace {

WorldClassSet classes;
bool looked = false;

} // namespace

void InstallWorldClasses() {
    core::SetClassImplementation("cobj", CObj::ClassInit, CObj::ClassFactory);
    core::SetClassImplementation("cviewer", CViewer::ClassInit, CViewer::ClassFactory);
    core::SetClassImplementation("clight", CLight::ClassInit, CLight::ClassFactory);
    core::SetClassImplementation("cctrl2", CCtrl2::ClassInit, core::NullFactory);
    core::SetClassImplementation("cscene", CScene::ClassInit, CScene::ClassFactory);
    core::SetClassImplementation("csmesh", CSMesh::ClassInit, CSMesh::ClassFactory);
    core::SetClassImplementation("cgstmesh", CGstMesh::ClassInit, CGstMesh::ClassFactory);
    core::SetClassImplementation("csky", CSky::ClassInit, CSky::ClassFactory);
}

const WorldClassSet& WorldClasses() {
    if (!looked && CObj::Descriptor != nullptr) {
        core::CObjManager* kernel = CObj::Descriptor->Kernel();
        classes.mesh = kernel->GetClass("csmesh");
        classes.health = kernel->GetClass("chealthctrl2");
        classes.player = kernel->GetClass("cplayerctrl2");
        classes.playerGun = kernel->GetClass("cplayergunctrl2");
        looked = true;
    }
    return classes;
}

void ForgetWorldClasses() {
    classes = WorldClassSet{};
    looked = false;
}

} // namespace world
