/*
 * Binds script class names to the C++ types behind them, one registration per class, and hands
 * over the command tables the classes supply through their own static functions. A new command
 * therefore goes into its class's table, and only a new class needs a line here.
 */
#include "effects/classes.h"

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
    core::RegisterScriptClass<CClMesh>("cclmesh", {CClMesh::Commands()});
    core::RegisterScriptClass<CVrMesh>("cvrmesh", {CVrMesh::Commands()});
    core::RegisterScriptClass<CRainMesh>("crainmesh", {CRainMesh::Commands()});
    core::RegisterScriptClass<CParticleSysRoot>("cparticlesysroot", {CParticleSysRoot::Commands()});
    // The emitter rows belong to the root class and are passed to four registrations here, so a
    // change to that table reaches all four.
    core::RegisterScriptClass<CParticleSys>("cparticlesys", {CParticleSysRoot::EmitterCommands()});
    core::RegisterScriptClass<CParticleSys3>("cparticlesys3", {CParticleSysRoot::EmitterCommands()});
    // Takes two tables: the shared emitter rows and the class's own.
    core::RegisterScriptClass<CParticleSys4>("cparticlesys4",
                                             {CParticleSysRoot::EmitterCommands(), CParticleSys4::Commands()});
    core::RegisterScriptClass<CPointParticleSys>("cpointparticlesys", {CParticleSysRoot::EmitterCommands()});
    core::RegisterScriptClass<CStrParticleSys>("cstrparticlesys", {CStrParticleSys::Commands()});
    core::RegisterScriptClass<CPolyStrip>("cpolystrip", {CPolyStrip::Commands()});
    // Passes no command table, unlike the other registrations.
    core::RegisterScriptClass<CWavePolyStrip>("cwavepolystrip");
    core::RegisterScriptClass<CBolt>("cbolt", {CBolt::Commands()});
    core::RegisterScriptClass<CCorona>("ccorona", {CCorona::Commands()});
    core::RegisterScriptClass<CGlow>("cglow", {CGlow::Commands()});
    core::RegisterScriptClass<CAGlow>("caglow", {CAGlow::Commands()});
    core::RegisterScriptClass<CGlowCone>("cglowcone", {CGlowCone::Commands()});
    core::RegisterScriptClass<CObjEmitter>("cobjemitter", {CObjEmitter::Commands()});
}

} // namespace world
