#include "world/worldclasses.h"

#include "core/classlist.h"
#include "core/objmanager.h"
#include "world/bolt.h"
#include "world/clonemesh.h"
#include "world/corona.h"
#include "world/ctrl2.h"
#include "world/effectmesh.h"
#include "world/glow.h"
#include "world/heapmgr.h"
#include "world/levelmap.h"
#include "world/light.h"
#include "world/obj.h"
#include "world/objemitter.h"
#include "world/particlesys.h"
#include "world/polystrip.h"
#include "world/scene.h"
#include "world/smesh.h"
#include "world/viewer.h"
#include "world/watermap.h"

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
    core::SetClassImplementation("clevelmap", CLevelMap::ClassInit, CLevelMap::ClassFactory);
    core::SetClassImplementation("cwatermap", CWaterMap::ClassInit, CWaterMap::ClassFactory);
    core::SetClassImplementation("cheapentry", CHeapEntry::ClassInit, CHeapEntry::ClassFactory);
    core::SetClassImplementation("cheapmgr", CHeapMgr::ClassInit, CHeapMgr::ClassFactory);
    core::SetClassImplementation("cclmesh", CClMesh::ClassInit, CClMesh::ClassFactory);
    core::SetClassImplementation("cvrmesh", CVrMesh::ClassInit, CVrMesh::ClassFactory);
    core::SetClassImplementation("crainmesh", CRainMesh::ClassInit, CRainMesh::ClassFactory);
    core::SetClassImplementation("cparticlesysroot", CParticleSysRoot::ClassInit, core::NullFactory);
    core::SetClassImplementation("cparticlesys", CParticleSys::ClassInit, CParticleSys::ClassFactory);
    core::SetClassImplementation("cparticlesys3", CParticleSys3::ClassInit, CParticleSys3::ClassFactory);
    core::SetClassImplementation("cparticlesys4", CParticleSys4::ClassInit, CParticleSys4::ClassFactory);
    core::SetClassImplementation("cpointparticlesys", CPointParticleSys::ClassInit, CPointParticleSys::ClassFactory);
    core::SetClassImplementation("cstrparticlesys", CStrParticleSys::ClassInit, CStrParticleSys::ClassFactory);
    core::SetClassImplementation("cpolystrip", CPolyStrip::ClassInit, CPolyStrip::ClassFactory);
    core::SetClassImplementation("cwavepolystrip", CWavePolyStrip::ClassInit, CWavePolyStrip::ClassFactory);
    core::SetClassImplementation("cbolt", CBolt::ClassInit, CBolt::ClassFactory);
    core::SetClassImplementation("ccorona", CCorona::ClassInit, CCorona::ClassFactory);
    core::SetClassImplementation("cglow", CGlow::ClassInit, CGlow::ClassFactory);
    core::SetClassImplementation("caglow", CAGlow::ClassInit, CAGlow::ClassFactory);
    core::SetClassImplementation("cglowcone", CGlowCone::ClassInit, CGlowCone::ClassFactory);
    core::SetClassImplementation("cobjemitter", CObjEmitter::ClassInit, CObjEmitter::ClassFactory);
}

core::CClassDescriptor* FindWorldClass(std::string_view name) {
    return CObj::Descriptor != nullptr ? CObj::Descriptor->Kernel()->GetClass(name) : nullptr;
}

} // namespace world
