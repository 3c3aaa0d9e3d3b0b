// The script commands of "ccorona"; none writes a message of its own.
#include "core/classdescriptor.h"
#include "effects/corona.h"
#include "render/renderdevice.h"
#include "render/services.h"

namespace world {
namespace corona_cmds {

constexpr float HalfDegree = 0.017453292f * 0.5f;

// Only the corona class registers these, so every object that answers them is one.
CCorona* Self(core::CBase* o) {
    return static_cast<CCorona*>(o);
}

// Without a render device, or for a texture that does not load, the texture stays.
bool CmdSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    if (render::CRenderDevice* device = render::GetRenderDevice()) {
        const int index = device->Textures().LoadTexture(p->ArgString(0));
        if (index != -1)
            Self(o)->texture = index;
    }
    return true;
}

bool CmdSetColor(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetColor(static_cast<uint32_t>(p->ArgInt(0)));
    return true;
}

bool CmdSetTheta(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->theta = p->ArgFloat(0);
    return true;
}

bool CmdSetPhi(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->phi = p->ArgFloat(0);
    return true;
}

bool CmdSetHotspot(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->theta = p->ArgFloat(0) * HalfDegree;
    return true;
}

bool CmdSetFalloff(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->phi = p->ArgFloat(0) * HalfDegree;
    return true;
}

bool CmdSetSize(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->sizeX = p->ArgFloat(0);
    Self(o)->sizeY = p->ArgFloat(1);
    return true;
}

bool CmdSetSizeX(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->sizeX = p->ArgFloat(0);
    return true;
}

bool CmdSetSizeY(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->sizeY = p->ArgFloat(0);
    return true;
}

bool CmdSetAttenuation(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->attenuation = math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)};
    return true;
}

bool CmdSetBlendTimes(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->blendInTime = static_cast<float>(p->ArgInt(0)) * 0.001f;
    Self(o)->blendOutTime = static_cast<float>(p->ArgInt(1)) * 0.001f;
    return true;
}

bool CmdSetCulling(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->culling = p->ArgBool(0);
    return true;
}

bool CmdSetVisTestSize(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->visTestSize = static_cast<float>(p->ArgInt(0));
    return true;
}

const core::CommandDef Commands[] = {
    {"settexture", "v:s", "STEX", CmdSetTexture, "settexture 'string'"},
    {"setcolor", "v:i", "SCOL", CmdSetColor, "setcolor 'int'"},
    {"settheta", "v:f", "STHT", CmdSetTheta, "settheta 'real'"},
    {"setphi", "v:f", "SPHI", CmdSetPhi, "setphi 'real'"},
    {"sethotspot", "v:f", "STHS", CmdSetHotspot, "sethotspot 'real'"},
    {"setfalloff", "v:f", "SPFO", CmdSetFalloff, "setfalloff 'real'"},
    {"setsize", "v:ff", "STSZ", CmdSetSize, "setsizex sizex sizey"},
    {"setsizex", "v:f", "SSZX", CmdSetSizeX, "setsizex sizex"},
    {"setsizey", "v:f", "SSZY", CmdSetSizeY, "setsizey sizey"},
    {"setattenuation", "v:fff", "SATT", CmdSetAttenuation, "setattenuation 'real' 'real' 'real'"},
    {"setblendtimes", "v:ii", "STBT", CmdSetBlendTimes, "setblendtimes"},
    {"setculling", "v:b", "STCL", CmdSetCulling, ""},
    {"setvistestsize", "v:i", "STVS", CmdSetVisTestSize, ""},
};

} // namespace corona_cmds

void CCorona::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, corona_cmds::Commands);
}

} // namespace world
