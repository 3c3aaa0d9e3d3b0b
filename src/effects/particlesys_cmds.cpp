// The script commands of the particle systems: those of "cparticlesysroot" that every class inherits, the emitter
// commands each concrete class registers for itself, and the additions of "cparticlesys4" and "cstrparticlesys".
#include <string>

#include "core/classdescriptor.h"
#include "effects/particlesys.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"

namespace world {
namespace particlesys_cmds {

constexpr float TwoPi = 6.2831855f;

// Only the particle classes register these, so every object that answers them is one.
CParticleSysRoot* Self(core::CBase* o) {
    return static_cast<CParticleSysRoot*>(o);
}

math::Vec3 Vector(const core::CCommandPrototype* p, int first) {
    return math::Vec3{p->ArgFloat(first), p->ArgFloat(first + 1), p->ArgFloat(first + 2)};
}

bool CmdSetDelay(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->delay = p->ArgFloat(0);
    return true;
}

bool CmdSetDir(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetDirection(Vector(p, 0));
    return true;
}

bool CmdSetInitDir(core::CBase* o, core::CCommandPrototype* p) {
    CParticleSysRoot* s = Self(o);
    s->SetDirection(Vector(p, 0));
    const float spread = p->ArgFloat(3);
    s->spread = !(spread > 0.0f) ? 0.0f : (!(spread < TwoPi) ? TwoPi : spread);
    return true;
}

// A texture that does not load leaves the particles untextured; the command still succeeds.
bool CmdSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    render::CRenderDevice* device = render::GetRenderDevice();
    const int index = device != nullptr ? device->Textures().LoadTexture(p->ArgString(0)) : -1;
    Self(o)->texture = index < 0 ? 0 : index;
    return true;
}

bool CmdSetRadius(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->boxSize = Vector(p, 0);
    return true;
}

bool CmdSetVariation(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->variation = p->ArgFloat(0);
    return true;
}

bool CmdAddForce(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->AddForce(Vector(p, 0));
    return true;
}

bool CmdSetLoopFlag(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->loop = p->ArgBool(0);
    return true;
}

bool CmdSetAlternateFlag(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->alternate = p->ArgBool(0);
    return true;
}

bool CmdSetRestriction(core::CBase* o, core::CCommandPrototype* p) {
    const math::Vec3 v = Vector(p, 0);
    auto mask = [](float f) { return f > 1e-6f ? 1.0f : 0.0f; };
    Self(o)->restriction = math::Vec3{mask(v.x), mask(v.y), mask(v.z)};
    return true;
}

bool CmdSetBlendType(core::CBase* o, core::CCommandPrototype* p) {
    CParticleSysRoot* s = Self(o);
    s->stagePreset = 0;
    int32_t type = 0;
    if (!render::BlendTypeFromWord(p->ArgString(0), type))
        return false;
    if (type == render::BlendColorModulate)
        s->stagePreset = 1;
    s->SetBlendType(static_cast<uint32_t>(type));
    return true;
}

bool CmdSetShader(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->stagePreset = p->ArgInt(0);
    return true;
}

bool CmdSetLod(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->lod = p->ArgBool(0);
    return true;
}

const core::CommandDef RootCommands[] = {
    {"setdelay", "v:f", "SDEL", CmdSetDelay, "setdelay 'milliseconds'"},
    {"setdir", "v:fff", "SDIR", CmdSetDir, "setdir 'x' 'y' 'z'"},
    {"setinitdir", "v:ffff", "SIND", CmdSetInitDir, "setinitdir 'x' 'y' 'z' 'spread'"},
    {"settexture", "v:s", "STEX", CmdSetTexture, "settexture 'name'"},
    {"setradius", "v:fff", "SRDS", CmdSetRadius, "setradius 'x' 'y' 'z'"},
    {"setvariation", "v:f", "SVAR", CmdSetVariation, "setvariation 'real'"},
    {"addforce", "v:fff", "AFRC", CmdAddForce, "addforce 'x' 'y' 'z'"},
    {"setloopflag", "v:b", "SLPF", CmdSetLoopFlag, "setloopflag 0|1"},
    {"setalternateflag", "v:b", "SATF", CmdSetAlternateFlag, "setalternateflag 0|1"},
    {"setrestriction", "v:fff", "SRST", CmdSetRestriction, "setrestriction 'x' 'y' 'z'"},
    {"setblendtype", "v:s", "SMDE", CmdSetBlendType,
     "setblendtype none|coloradd|coloraddsmooth|colormodulate|colormodulate2x|alphablend|coloraddalpha"},
    {"setshader", "v:i", "SSDR", CmdSetShader, "setshader 'preset'"},
    {"setlod", "v:b", "SLOD", CmdSetLod, "setlod 0|1"},
};

bool CmdAddState(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->AddState(static_cast<uint32_t>(p->ArgInt(0)), p->ArgFloat(1));
    return true;
}

bool CmdSetParams(core::CBase* o, core::CCommandPrototype* p) {
    float values[7];
    for (int i = 0; i < 7; ++i)
        values[i] = p->ArgFloat(1 + i);
    Self(o)->SetParams(p->ArgBool(0), values);
    return true;
}

bool CmdSetParticles(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetParticleCount(p->ArgInt(0));
    return true;
}

bool CmdPreinit(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->Preinit(p->ArgFloat(0));
    return true;
}

const core::CommandDef EmitterCommands[] = {
    {"addstate", "v:if", "ADST", CmdAddState, "addstate 'argb' 'size'"},
    {"setparams", "v:bfffffff", "SPRM", CmdSetParams,
     "setparams loop emittime lifetime rate speed thrust spin spinrate"},
    {"setparticles", "v:i", "SPTS", CmdSetParticles, "setparticles 'count'"},
    {"preinit", "v:f", "PREI", CmdPreinit, "preinit 'seconds'"},
};

bool CmdAddEmitState(core::CBase* o, core::CCommandPrototype* p) {
    EmitState state;
    state.lifetime = p->ArgFloat(0);
    state.sizeScale = p->ArgFloat(1);
    state.boxSize = Vector(p, 2);
    static_cast<CParticleSys4*>(o)->emitStates.push_back(state);
    return true;
}

const core::CommandDef Emitter4Commands[] = {
    {"addemitstate", "v:fffff", "ADES", CmdAddEmitState, "addemitstate lifetime sizescale boxx boxy boxz"},
};

bool CmdSetAxis(core::CBase* o, core::CCommandPrototype* p) {
    return static_cast<CStrParticleSys*>(o)->SetAxis(Vector(p, 0));
}

bool CmdSetFactor(core::CBase* o, core::CCommandPrototype* p) {
    static_cast<CStrParticleSys*>(o)->stretchFactor = p->ArgFloat(0);
    return true;
}

const core::CommandDef StretchCommands[] = {
    {"setaxis", "v:fff", "STAX", CmdSetAxis, "setaxis 'x' 'y' 'z'"},
    {"setfactor", "v:f", "STFA", CmdSetFactor, "setfactor 'real'"},
};

} // namespace particlesys_cmds

void CParticleSysRoot::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, particlesys_cmds::RootCommands);
}

void CParticleSysRoot::RegisterEmitterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, particlesys_cmds::EmitterCommands);
}

void CParticleSys4::RegisterCommands(core::CClassDescriptor* descriptor) {
    RegisterEmitterCommands(descriptor);
    core::RegisterCommandTable(descriptor, particlesys_cmds::Emitter4Commands);
}

void CStrParticleSys::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, particlesys_cmds::StretchCommands);
}

} // namespace world
