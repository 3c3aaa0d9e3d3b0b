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
    static const core::CommandDef rows[] = {
        {"settexture", "v:s", "STEX", glow_cmds::CmdSetTexture<CGlow>, "settexture 'string'"},
        {"setcolor", "v:i", "SCOL", core::Set<&CGlow::colour>, "setcolor 'int'"},
        {"settheta", "v:f", "STHT", core::Set<&CGlow::theta>, "settheta 'real'"},
        {"setphi", "v:f", "SPHI", core::Set<&CGlow::phi>, "setphi 'real'"},
        {"sethotspot", "v:f", "STHS", core::Set<&CGlow::theta, HalfDegreesToRadians>, "sethotspot 'real'"},
        {"setfalloff", "v:f", "SPFO", core::Set<&CGlow::phi, HalfDegreesToRadians>, "setfalloff 'real'"},
        {"setsize", "v:ff", "STSZ", core::SetAll<&CGlow::sizeX, &CGlow::sizeY>, "setsizex sizex sizey"},
        {"setsizex", "v:f", "SSZX", core::Set<&CGlow::sizeX>, "setsizex sizex"},
        {"setsizey", "v:f", "SSZY", core::Set<&CGlow::sizeY>, "setsizey sizey"},
        {"setattenuation", "v:fff", "SATT", core::Set<&CGlow::attenuation>, "setattenuation 'real' 'real' 'real'"},
        {"setblendtype", "v:s", "SMDE", glow_cmds::CmdSetBlendType<CGlow>, "setblendtype 'string'"},
        {"setspin", "v:f", "STSP", core::Set<&CGlow::spin, core::DegreesToRadians>, ""},
    };
    return rows;
}

core::CommandTable CAGlow::Commands() {
    static const core::CommandDef rows[] = {
        // Stored only: no drawing reads the align axis, so any number is kept as it is.
        {"setalignaxis", "v:fff", "STAL", core::Set<&CAGlow::alignAxis, core::Unbounded<>>, ""},
    };
    return rows;
}

core::CommandTable CGlowCone::Commands() {
    using core::HalfDegreesToRadians;
    static const core::CommandDef rows[] = {
        {"settexture", "v:s", "STEX", glow_cmds::CmdSetTexture<CGlowCone>, "settexture 'string'"},
        {"setstartcolor", "v:i", "SSCL", core::Set<&CGlowCone::startColour>, ""},
        {"setendcolor", "v:i", "SECL", core::Set<&CGlowCone::endColour>, ""},
        {"sethotspot", "v:f", "STHS", core::Set<&CGlowCone::theta, HalfDegreesToRadians>, "sethotspot 'real'"},
        {"setfalloff", "v:f", "SPFO", core::Set<&CGlowCone::phi, HalfDegreesToRadians>, "setfalloff 'real'"},
        {"setblendtype", "v:s", "SMDE", glow_cmds::CmdSetBlendType<CGlowCone>, "setblendtype 'string'"},
        {"setdistexp", "v:f", "STDS", glow_cmds::CmdConeSetDistExp, "setdistexp 'real'", core::Reach::Nothing,
         core::Numbers::Any},
        {"setstartsize", "v:f", "STST", core::Set<&CGlowCone::startSize>, ""},
        {"setendsize", "v:f", "STED", core::Set<&CGlowCone::endSize>, ""},
        {"setlength", "v:f", "STLG", core::Set<&CGlowCone::length>, ""},
        {"setglowcount", "v:i", "STGC", core::Set<&CGlowCone::spriteCount, glow_cmds::AtMostMaxSprites>, ""},
    };
    return rows;
}

} // namespace world
