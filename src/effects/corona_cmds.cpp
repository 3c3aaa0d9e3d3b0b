// The script commands of "ccorona"; none writes a message of its own.
#include "core/commandbinding.h"
#include "effects/corona.h"
#include "render/renderdevice.h"
#include "render/services.h"

namespace world {
namespace corona_cmds {

// Without a render device, or for a texture that does not load, the texture stays.
bool CmdSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    if (render::CRenderDevice* device = render::GetRenderDevice()) {
        const int index = device->Textures().LoadTexture(p->ArgString(0));
        if (index != -1)
            core::Self<CCorona>(o)->texture = index;
    }
    return true;
}

} // namespace corona_cmds

core::CommandTable CCorona::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"settexture", "v:s", "STEX", corona_cmds::CmdSetTexture, "settexture 'string'", LevelObjects},
        {"setcolor", "v:i", "SCOL", core::Call<&CCorona::SetColor>, "setcolor 'int'", LevelObjects},
        {"settheta", "v:f", "STHT", core::Set<&CCorona::theta>, "settheta 'real'", LevelObjects},
        {"setphi", "v:f", "SPHI", core::Set<&CCorona::phi>, "setphi 'real'", LevelObjects},
        {"sethotspot", "v:f", "STHS", core::Set<&CCorona::theta, core::HalfDegreesToRadians>, "sethotspot 'real'",
         LevelObjects},
        {"setfalloff", "v:f", "SPFO", core::Set<&CCorona::phi, core::HalfDegreesToRadians>, "setfalloff 'real'",
         LevelObjects},
        {"setsize", "v:ff", "STSZ", core::SetAll<&CCorona::sizeX, &CCorona::sizeY>, "setsizex sizex sizey",
         LevelObjects},
        {"setsizex", "v:f", "SSZX", core::Set<&CCorona::sizeX>, "setsizex sizex", LevelObjects},
        {"setsizey", "v:f", "SSZY", core::Set<&CCorona::sizeY>, "setsizey sizey", LevelObjects},
        // a = 1 / (constant + linear d + quadratic d^2): an infinite coefficient dims it to nothing, and what is no
        // number (opposite infinities) gives no colour either.
        {"setattenuation", "v:fff", "SATT", core::Set<&CCorona::attenuation, core::Unbounded<>>,
         "setattenuation 'real' 'real' 'real'", LevelObjects},
        {"setblendtimes", "v:ii", "STBT",
         core::SetAll<core::Via<&CCorona::blendInTime, core::MsToSeconds>,
                      core::Via<&CCorona::blendOutTime, core::MsToSeconds>>,
         "setblendtimes", LevelObjects},
        {"setculling", "v:b", "STCL", core::Set<&CCorona::culling>, "", LevelObjects},
        {"setvistestsize", "v:i", "STVS", core::Set<&CCorona::visTestSize>, "", LevelObjects},
    };
    return rows;
}

} // namespace world
