#include "effects/classes.h"

#include "core/classlist.h"
#include "core/scriptclass.h"
#include "effects/bolt.h"
#include "effects/clonemesh.h"
#include "effects/corona.h"
#include "effects/effectmesh.h"
#include "effects/glow.h"
#include "effects/objemitter.h"
#include "effects/particlesys.h"
#include "effects/polystrip.h"

namespace world {

void InstallEffectsClasses() {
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
    core::RegisterScriptClass<CCorona>("ccorona", {CCorona::Commands()});
    core::SetClassImplementation("cglow", CGlow::ClassInit, CGlow::ClassFactory);
    core::SetClassImplementation("caglow", CAGlow::ClassInit, CAGlow::ClassFactory);
    core::SetClassImplementation("cglowcone", CGlowCone::ClassInit, CGlowCone::ClassFactory);
    core::SetClassImplementation("cobjemitter", CObjEmitter::ClassInit, CObjEmitter::ClassFactory);
}

} // namespace world
