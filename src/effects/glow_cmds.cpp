// The script commands of "cglow" (which "caglow" inherits), of "caglow" and of "cglowcone". None writes a message of
// its own; the blend-type words outside the list fail.
#include <algorithm>

#include "core/classdescriptor.h"
#include "effects/glow.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"

namespace world {
namespace glow_cmds {

constexpr float Degree = 0.017453292f;
constexpr float HalfDegree = Degree * 0.5f;

// Only the glow classes register these, so every object that answers them is one of that class.
CGlow* Glow(core::CBase* o) {
    return static_cast<CGlow*>(o);
}
CGlowCone* Cone(core::CBase* o) {
    return static_cast<CGlowCone*>(o);
}

// Without a render device, or for a texture that does not load, the texture stays.
void LoadTexture(const std::string& name, int32_t& texture) {
    if (render::CRenderDevice* device = render::GetRenderDevice()) {
        const int index = device->Textures().LoadTexture(name);
        if (index != -1)
            texture = index;
    }
}

bool CmdGlowSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    LoadTexture(p->ArgString(0), Glow(o)->texture);
    return true;
}

bool CmdGlowSetColor(core::CBase* o, core::CCommandPrototype* p) {
    Glow(o)->colour = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}

bool CmdGlowSetTheta(core::CBase* o, core::CCommandPrototype* p) {
    Glow(o)->theta = p->ArgFloat(0);
    return true;
}

bool CmdGlowSetPhi(core::CBase* o, core::CCommandPrototype* p) {
    Glow(o)->phi = p->ArgFloat(0);
    return true;
}

bool CmdGlowSetHotspot(core::CBase* o, core::CCommandPrototype* p) {
    Glow(o)->theta = p->ArgFloat(0) * HalfDegree;
    return true;
}

bool CmdGlowSetFalloff(core::CBase* o, core::CCommandPrototype* p) {
    Glow(o)->phi = p->ArgFloat(0) * HalfDegree;
    return true;
}

bool CmdGlowSetSize(core::CBase* o, core::CCommandPrototype* p) {
    Glow(o)->sizeX = p->ArgFloat(0);
    Glow(o)->sizeY = p->ArgFloat(1);
    return true;
}

bool CmdGlowSetSizeX(core::CBase* o, core::CCommandPrototype* p) {
    Glow(o)->sizeX = p->ArgFloat(0);
    return true;
}

bool CmdGlowSetSizeY(core::CBase* o, core::CCommandPrototype* p) {
    Glow(o)->sizeY = p->ArgFloat(0);
    return true;
}

bool CmdGlowSetAttenuation(core::CBase* o, core::CCommandPrototype* p) {
    Glow(o)->attenuation = math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)};
    return true;
}

bool CmdGlowSetBlendType(core::CBase* o, core::CCommandPrototype* p) {
    return render::BlendTypeFromWord(p->ArgString(0), Glow(o)->blendType);
}

bool CmdGlowSetSpin(core::CBase* o, core::CCommandPrototype* p) {
    Glow(o)->spin = p->ArgFloat(0) * Degree;
    return true;
}

bool CmdSetAlignAxis(core::CBase* o, core::CCommandPrototype* p) {
    static_cast<CAGlow*>(o)->alignAxis = math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)};
    return true;
}

bool CmdConeSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    LoadTexture(p->ArgString(0), Cone(o)->texture);
    return true;
}

bool CmdConeSetStartColor(core::CBase* o, core::CCommandPrototype* p) {
    Cone(o)->startColour = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}

bool CmdConeSetEndColor(core::CBase* o, core::CCommandPrototype* p) {
    Cone(o)->endColour = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}

bool CmdConeSetHotspot(core::CBase* o, core::CCommandPrototype* p) {
    Cone(o)->theta = p->ArgFloat(0) * HalfDegree;
    return true;
}

bool CmdConeSetFalloff(core::CBase* o, core::CCommandPrototype* p) {
    Cone(o)->phi = p->ArgFloat(0) * HalfDegree;
    return true;
}

bool CmdConeSetBlendType(core::CBase* o, core::CCommandPrototype* p) {
    return render::BlendTypeFromWord(p->ArgString(0), Cone(o)->blendType);
}

// The spacing exponent must be above 0.
bool CmdConeSetDistExp(core::CBase* o, core::CCommandPrototype* p) {
    const float e = p->ArgFloat(0);
    if (!(e > 0))
        return false;
    Cone(o)->distanceExponent = e;
    return true;
}

bool CmdConeSetStartSize(core::CBase* o, core::CCommandPrototype* p) {
    Cone(o)->startSize = p->ArgFloat(0);
    return true;
}

bool CmdConeSetEndSize(core::CBase* o, core::CCommandPrototype* p) {
    Cone(o)->endSize = p->ArgFloat(0);
    return true;
}

bool CmdConeSetLength(core::CBase* o, core::CCommandPrototype* p) {
    Cone(o)->length = p->ArgFloat(0);
    return true;
}

bool CmdConeSetGlowCount(core::CBase* o, core::CCommandPrototype* p) {
    Cone(o)->spriteCount = std::min(static_cast<uint32_t>(p->ArgInt(0)), CGlowCone::MaxSprites);
    return true;
}

const core::CommandDef GlowCommands[] = {
    {"settexture", "v:s", "STEX", CmdGlowSetTexture, "settexture 'string'"},
    {"setcolor", "v:i", "SCOL", CmdGlowSetColor, "setcolor 'int'"},
    {"settheta", "v:f", "STHT", CmdGlowSetTheta, "settheta 'real'"},
    {"setphi", "v:f", "SPHI", CmdGlowSetPhi, "setphi 'real'"},
    {"sethotspot", "v:f", "STHS", CmdGlowSetHotspot, "sethotspot 'real'"},
    {"setfalloff", "v:f", "SPFO", CmdGlowSetFalloff, "setfalloff 'real'"},
    {"setsize", "v:ff", "STSZ", CmdGlowSetSize, "setsizex sizex sizey"},
    {"setsizex", "v:f", "SSZX", CmdGlowSetSizeX, "setsizex sizex"},
    {"setsizey", "v:f", "SSZY", CmdGlowSetSizeY, "setsizey sizey"},
    {"setattenuation", "v:fff", "SATT", CmdGlowSetAttenuation, "setattenuation 'real' 'real' 'real'"},
    {"setblendtype", "v:s", "SMDE", CmdGlowSetBlendType, "setblendtype 'string'"},
    {"setspin", "v:f", "STSP", CmdGlowSetSpin, ""},
};

const core::CommandDef AGlowCommands[] = {
    {"setalignaxis", "v:fff", "STAL", CmdSetAlignAxis, ""},
};

const core::CommandDef ConeCommands[] = {
    {"settexture", "v:s", "STEX", CmdConeSetTexture, "settexture 'string'"},
    {"setstartcolor", "v:i", "SSCL", CmdConeSetStartColor, ""},
    {"setendcolor", "v:i", "SECL", CmdConeSetEndColor, ""},
    {"sethotspot", "v:f", "STHS", CmdConeSetHotspot, "sethotspot 'real'"},
    {"setfalloff", "v:f", "SPFO", CmdConeSetFalloff, "setfalloff 'real'"},
    {"setblendtype", "v:s", "SMDE", CmdConeSetBlendType, "setblendtype 'string'"},
    {"setdistexp", "v:f", "STDS", CmdConeSetDistExp, "setdistexp 'real'"},
    {"setstartsize", "v:f", "STST", CmdConeSetStartSize, ""},
    {"setendsize", "v:f", "STED", CmdConeSetEndSize, ""},
    {"setlength", "v:f", "STLG", CmdConeSetLength, ""},
    {"setglowcount", "v:i", "STGC", CmdConeSetGlowCount, ""},
};

} // namespace glow_cmds

void CGlow::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, glow_cmds::GlowCommands);
}

void CAGlow::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, glow_cmds::AGlowCommands);
}

void CGlowCone::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, glow_cmds::ConeCommands);
}

} // namespace world
