// The script commands of "cglow" (which "caglow" inherits), of "caglow" and of "cglowcone". None writes a message of
// its own; the blend-type words outside the list fail.
#include <algorithm>

#include "core/commandbinding.h"
#include "effects/glow.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"

namespace world {
namespace glow_cmds {

struct AtMostMaxSprites {
    static uint32_t Apply(uint32_t count) { return std::min(count, CGlowCone::MaxSprites); }
};

// Without a render device, or for a texture that does not load, the texture stays.
template <class T> bool CmdSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    if (render::CRenderDevice* device = render::GetRenderDevice()) {
        const int index = device->Textures().LoadTexture(p->ArgString(0));
        if (index != -1)
            core::Self<T>(o)->texture = index;
    }
    return true;
}

template <class T> bool CmdSetBlendType(core::CBase* o, core::CCommandPrototype* p) {
    return render::BlendTypeFromWord(p->ArgString(0), core::Self<T>(o)->blendType);
}

// The spacing exponent: any above 0, an infinite one too (it packs every sprite but the last at the object); 0 or
// below, however far below, fails without a message and changes nothing.
bool CmdConeSetDistExp(core::CBase* o, core::CCommandPrototype* p) {
    const float e = p->ArgFloat(0);
    if (!(e > 0))
        return false;
    core::Self<CGlowCone>(o)->distanceExponent = e;
    return true;
}

} // namespace glow_cmds

core::CommandTable CGlow::Commands() {
    using core::HalfDegreesToRadians;
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"settexture", "v:s", "STEX", glow_cmds::CmdSetTexture<CGlow>, "settexture 'string'", LevelObjects},
        {"setcolor", "v:i", "SCOL", core::Set<&CGlow::colour>, "setcolor 'int'", LevelObjects},
        {"settheta", "v:f", "STHT", core::Set<&CGlow::theta>, "settheta 'real'", LevelObjects},
        {"setphi", "v:f", "SPHI", core::Set<&CGlow::phi>, "setphi 'real'", LevelObjects},
        {"sethotspot", "v:f", "STHS", core::Set<&CGlow::theta, HalfDegreesToRadians>, "sethotspot 'real'",
         LevelObjects},
        {"setfalloff", "v:f", "SPFO", core::Set<&CGlow::phi, HalfDegreesToRadians>, "setfalloff 'real'", LevelObjects},
        {"setsize", "v:ff", "STSZ", core::SetAll<&CGlow::sizeX, &CGlow::sizeY>, "setsizex sizex sizey", LevelObjects},
        {"setsizex", "v:f", "SSZX", core::Set<&CGlow::sizeX>, "setsizex sizex", LevelObjects},
        {"setsizey", "v:f", "SSZY", core::Set<&CGlow::sizeY>, "setsizey sizey", LevelObjects},
        // a = 1 / (constant + linear d + quadratic d^2): an infinite coefficient dims it to nothing, and what is no
        // number (opposite infinities) gives no colour either.
        {"setattenuation", "v:fff", "SATT", core::Set<&CGlow::attenuation, core::Unbounded<>>,
         "setattenuation 'real' 'real' 'real'", LevelObjects},
        {"setblendtype", "v:s", "SMDE", glow_cmds::CmdSetBlendType<CGlow>, "setblendtype 'string'", LevelObjects},
        {"setspin", "v:f", "STSP", core::Set<&CGlow::spin, core::DegreesToRadians>, "", LevelObjects},
    };
    return rows;
}

core::CommandTable CAGlow::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        // Stored only: no drawing reads the align axis, so any number is kept as it is.
        {"setalignaxis", "v:fff", "STAL", core::Set<&CAGlow::alignAxis, core::Unbounded<>>, "", LevelObjects},
    };
    return rows;
}

core::CommandTable CGlowCone::Commands() {
    using core::HalfDegreesToRadians;
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"settexture", "v:s", "STEX", glow_cmds::CmdSetTexture<CGlowCone>, "settexture 'string'", LevelObjects},
        {"setstartcolor", "v:i", "SSCL", core::Set<&CGlowCone::startColour>, "", LevelObjects},
        {"setendcolor", "v:i", "SECL", core::Set<&CGlowCone::endColour>, "", LevelObjects},
        {"sethotspot", "v:f", "STHS", core::Set<&CGlowCone::theta, HalfDegreesToRadians>, "sethotspot 'real'",
         LevelObjects},
        {"setfalloff", "v:f", "SPFO", core::Set<&CGlowCone::phi, HalfDegreesToRadians>, "setfalloff 'real'",
         LevelObjects},
        {"setblendtype", "v:s", "SMDE", glow_cmds::CmdSetBlendType<CGlowCone>, "setblendtype 'string'", LevelObjects},
        {"setdistexp", "v:f", "STDS", glow_cmds::CmdConeSetDistExp, "setdistexp 'real'", core::Numbers::Any,
         LevelObjects},
        {"setstartsize", "v:f", "STST", core::Set<&CGlowCone::startSize>, "", LevelObjects},
        {"setendsize", "v:f", "STED", core::Set<&CGlowCone::endSize>, "", LevelObjects},
        {"setlength", "v:f", "STLG", core::Set<&CGlowCone::length>, "", LevelObjects},
        {"setglowcount", "v:i", "STGC", core::Set<&CGlowCone::spriteCount, glow_cmds::AtMostMaxSprites>, "",
         LevelObjects},
    };
    return rows;
}

} // namespace world
