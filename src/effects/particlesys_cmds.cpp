// The script commands of the particle systems: those of "cparticlesysroot" that every class inherits, the emitter
// commands each concrete class registers for itself, and the additions of "cparticlesys4" and "cstrparticlesys".
#include <cmath>
#include <string>

#include "core/commandbinding.h"
#include "effects/particlesys.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"

namespace world {
namespace particlesys_cmds {

constexpr float TwoPi = 6.2831855f;

math::Vec3 Vector(const core::CCommandPrototype* p, int first) {
    return math::Vec3{p->ArgFloat(first), p->ArgFloat(first + 1), p->ArgFloat(first + 2)};
}

// The spread is clamped to a full turn, whatever number it is; the direction must be one.
bool CmdSetInitDir(core::CBase* o, core::CCommandPrototype* p) {
    CParticleSysRoot* s = core::Self<CParticleSysRoot>(o);
    const math::Vec3 direction = Vector(p, 0);
    if (!math::IsFinite(direction))
        return p->FailFor(o, "value out of range.");
    s->SetDirection(direction);
    const float spread = p->ArgFloat(3);
    s->spread = !(spread > 0.0f) ? 0.0f : (!(spread < TwoPi) ? TwoPi : spread);
    return true;
}

// A texture that does not load leaves the particles untextured; the command still succeeds.
bool CmdSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    render::CRenderDevice* device = render::GetRenderDevice();
    const int index = device != nullptr ? device->Textures().LoadTexture(p->ArgString(0)) : -1;
    core::Self<CParticleSysRoot>(o)->texture = index < 0 ? 0 : index;
    return true;
}

// Every number gives 0 or 1.
bool CmdSetRestriction(core::CBase* o, core::CCommandPrototype* p) {
    const math::Vec3 v = Vector(p, 0);
    auto mask = [](float f) { return f > 1e-6f ? 1.0f : 0.0f; };
    core::Self<CParticleSysRoot>(o)->restriction = math::Vec3{mask(v.x), mask(v.y), mask(v.z)};
    return true;
}

// Each force is a number, and so must their sum be: two large ones would add up to an infinity.
bool CmdAddForce(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::Self<CParticleSysRoot>(o)->AddForce(Vector(p, 0)))
        return p->FailFor(o, "value out of range.");
    return true;
}

bool CmdSetBlendType(core::CBase* o, core::CCommandPrototype* p) {
    CParticleSysRoot* s = core::Self<CParticleSysRoot>(o);
    s->stagePreset = 0;
    int32_t type = 0;
    if (!render::BlendTypeFromWord(p->ArgString(0), type))
        return false;
    if (type == render::BlendColorModulate)
        s->stagePreset = 1;
    s->SetBlendType(static_cast<uint32_t>(type));
    return true;
}

// The emission time is kept as it is (an infinite one never runs out), except by "cparticlesys4", which runs its
// emission states through it; the lifetime, rate, speed and thrust make the particles' state index, their count and
// their motion and must be numbers; so must the spin and its rate where the class keeps them (the point systems
// accept and ignore both). "cparticlesys4" keeps the lifetime too but never reads it: its particles take theirs from
// the emission states.
bool CmdSetParams(core::CBase* o, core::CCommandPrototype* p) {
    CParticleSysRoot* s = core::Self<CParticleSysRoot>(o);
    const bool statesOverTime = dynamic_cast<CParticleSys4*>(s) != nullptr;
    const bool spins = dynamic_cast<CPointParticleSys*>(s) == nullptr;
    float values[7];
    for (int i = 0; i < 7; ++i) {
        values[i] = p->ArgFloat(1 + i);
        const bool anyNumber = (i == 0 && !statesOverTime) || (i == 1 && statesOverTime) || (i >= 5 && !spins);
        if (std::isnan(values[i]) || (!anyNumber && !std::isfinite(values[i])))
            return p->FailFor(o, "value out of range.");
    }
    s->SetParams(p->ArgBool(0), values);
    return true;
}

bool CmdAddEmitState(core::CBase* o, core::CCommandPrototype* p) {
    EmitState state;
    state.lifetime = p->ArgFloat(0);
    state.sizeScale = p->ArgFloat(1);
    state.boxSize = Vector(p, 2);
    core::Self<CParticleSys4>(o)->emitStates.push_back(state);
    return true;
}

// How far ahead "preinit" runs a system: any number, as Preinit bounds it (nothing for 0 or less, at most an hour).
struct AheadSeconds {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float seconds) { return seconds; }
    static bool Accepts(float) { return true; }
};

} // namespace particlesys_cmds

core::CommandTable CParticleSysRoot::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        // The delay only counts down: an infinite one never ends, a negative one is over at once.
        {"setdelay", "v:f", "SDEL", core::Set<&CParticleSysRoot::delay, core::Unbounded<>>, "setdelay 'milliseconds'",
         LevelObjects},
        {"setdir", "v:fff", "SDIR", core::Call<&CParticleSysRoot::SetDirection>, "setdir 'x' 'y' 'z'", LevelObjects},
        {"setinitdir", "v:ffff", "SIND", particlesys_cmds::CmdSetInitDir, "setinitdir 'x' 'y' 'z' 'spread'",
         core::Numbers::Any, LevelObjects},
        {"settexture", "v:s", "STEX", particlesys_cmds::CmdSetTexture, "settexture 'name'", LevelObjects},
        {"setradius", "v:fff", "SRDS", core::Set<&CParticleSysRoot::boxSize>, "setradius 'x' 'y' 'z'", LevelObjects},
        {"setvariation", "v:f", "SVAR", core::Set<&CParticleSysRoot::variation>, "setvariation 'real'", LevelObjects},
        {"addforce", "v:fff", "AFRC", particlesys_cmds::CmdAddForce, "addforce 'x' 'y' 'z'", LevelObjects},
        {"setloopflag", "v:b", "SLPF", core::Set<&CParticleSysRoot::loop>, "setloopflag 0|1", LevelObjects},
        {"setalternateflag", "v:b", "SATF", core::Set<&CParticleSysRoot::alternate>, "setalternateflag 0|1",
         LevelObjects},
        {"setrestriction", "v:fff", "SRST", particlesys_cmds::CmdSetRestriction, "setrestriction 'x' 'y' 'z'",
         core::Numbers::Any, LevelObjects},
        {"setblendtype", "v:s", "SMDE", particlesys_cmds::CmdSetBlendType,
         "setblendtype none|coloradd|coloraddsmooth|colormodulate|colormodulate2x|alphablend|coloraddalpha",
         LevelObjects},
        {"setshader", "v:i", "SSDR", core::Set<&CParticleSysRoot::stagePreset>, "setshader 'preset'", LevelObjects},
        {"setlod", "v:b", "SLOD", core::Set<&CParticleSysRoot::lod>, "setlod 0|1", LevelObjects},
    };
    return rows;
}

core::CommandTable CParticleSysRoot::EmitterCommands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"addstate", "v:if", "ADST", core::Call<&CParticleSysRoot::AddState>, "addstate 'argb' 'size'", LevelObjects},
        {"setparams", "v:bfffffff", "SPRM", particlesys_cmds::CmdSetParams,
         "setparams loop emittime lifetime rate speed thrust spin spinrate", core::Numbers::Any, LevelObjects},
        {"setparticles", "v:i", "SPTS", core::Call<&CParticleSysRoot::SetParticleCount>, "setparticles 'count'",
         LevelObjects},
        {"preinit", "v:f", "PREI", core::Call<&CParticleSysRoot::Preinit, particlesys_cmds::AheadSeconds>,
         "preinit 'seconds'", LevelObjects},
    };
    return rows;
}

core::CommandTable CParticleSys4::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"addemitstate", "v:fffff", "ADES", particlesys_cmds::CmdAddEmitState,
         "addemitstate lifetime sizescale boxx boxy boxz", LevelObjects},
    };
    return rows;
}

core::CommandTable CStrParticleSys::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"setaxis", "v:fff", "STAX", core::Try<&CStrParticleSys::SetAxis>, "setaxis 'x' 'y' 'z'", LevelObjects},
        {"setfactor", "v:f", "STFA", core::Set<&CStrParticleSys::stretchFactor>, "setfactor 'real'", LevelObjects},
    };
    return rows;
}

} // namespace world
