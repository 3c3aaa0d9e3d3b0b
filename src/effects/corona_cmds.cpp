// The script commands of "ccorona"; none writes a message of its own.
#include "core/commandbinding.h"
#include "effects/corona.h"
#include "render/renderdevice.h"
#include "render/services.h"

namespace world {
namespace corona_cmds {

// Hotspot and falloff are given as whole angles in degrees and kept as half-angles in radians.
struct HalfDegreesToRadians {
    static float Apply(float degrees) { return degrees * (0.017453292f * 0.5f); }
};

// Blend times are given in milliseconds.
struct Milliseconds {
    static float Apply(float ms) { return ms * 0.001f; }
};

// Without a render device, or for a texture that does not load, the texture stays.
bool CmdSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    if (render::CRenderDevice* device = render::GetRenderDevice()) {
        const int index = device->Textures().LoadTexture(p->ArgString(0));
        if (index != -1)
            core::Self<CCorona>(o)->texture = index;
    }
    return true;
}

bool CmdSetBlendTimes(core::CBase* o, core::CCommandPrototype* p) {
    CCorona* corona = core::Self<CCorona>(o);
    corona->blendInTime = Milliseconds::Apply(static_cast<float>(p->ArgInt(0)));
    corona->blendOutTime = Milliseconds::Apply(static_cast<float>(p->ArgInt(1)));
    return true;
}

} // namespace corona_cmds

core::CommandTable CCorona::Commands() {
    static const core::CommandDef rows[] = {
        {"settexture", "v:s", "STEX", corona_cmds::CmdSetTexture, "settexture 'string'"},
        {"setcolor", "v:i", "SCOL", core::Call<&CCorona::SetColor>, "setcolor 'int'"},
        {"settheta", "v:f", "STHT", core::Set<&CCorona::theta>, "settheta 'real'"},
        {"setphi", "v:f", "SPHI", core::Set<&CCorona::phi>, "setphi 'real'"},
        {"sethotspot", "v:f", "STHS", core::Set<&CCorona::theta, corona_cmds::HalfDegreesToRadians>, "sethotspot 'real'"},
        {"setfalloff", "v:f", "SPFO", core::Set<&CCorona::phi, corona_cmds::HalfDegreesToRadians>, "setfalloff 'real'"},
        {"setsize", "v:ff", "STSZ", core::SetAll<&CCorona::sizeX, &CCorona::sizeY>, "setsizex sizex sizey"},
        {"setsizex", "v:f", "SSZX", core::Set<&CCorona::sizeX>, "setsizex sizex"},
        {"setsizey", "v:f", "SSZY", core::Set<&CCorona::sizeY>, "setsizey sizey"},
        {"setattenuation", "v:fff", "SATT", core::Set<&CCorona::attenuation>, "setattenuation 'real' 'real' 'real'"},
        {"setblendtimes", "v:ii", "STBT", corona_cmds::CmdSetBlendTimes, "setblendtimes"},
        {"setculling", "v:b", "STCL", core::Set<&CCorona::culling>, ""},
        {"setvistestsize", "v:i", "STVS", core::Set<&CCorona::visTestSize>, ""},
    };
    return rows;
}

} // namespace world
