// The script commands of "cpolystrip", which "cwavepolystrip" inherits.
#include <algorithm>

#include "core/classdescriptor.h"
#include "effects/polystrip.h"
#include "render/rendermode.h"

namespace world {
namespace polystrip_cmds {

// Only the trail classes register or inherit these, so every object that answers them is one.
CPolyStrip* Self(core::CBase* o) {
    return static_cast<CPolyStrip*>(o);
}

bool CmdReset(core::CBase* o, core::CCommandPrototype*) {
    return Self(o)->Reset();
}

template <int Entry> bool CmdSetColour(core::CBase* o, core::CCommandPrototype* p) {
    const auto argb = static_cast<uint32_t>(p->ArgInt(0));
    Self(o)->colors[Entry] = argb;
    Self(o)->currentColors[Entry] = argb;
    return true;
}

bool CmdSetSampleNum(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetSampleNum(static_cast<uint16_t>(p->ArgInt(0)));
    return true;
}

bool CmdSetSampleLength(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->sampleLength = static_cast<uint16_t>(p->ArgInt(0));
    return true;
}

// A texture that cannot be loaded leaves the trail untextured; the command succeeds either way.
bool CmdSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetTexture(p->ArgString(0));
    return true;
}

float NotNegative(float v) {
    return v < 0 ? 0.0f : v;
}

bool CmdSetStartSize(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->startSize = NotNegative(p->ArgFloat(0));
    return true;
}

bool CmdSetMiddleSize(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->middleSize = NotNegative(p->ArgFloat(0));
    return true;
}

bool CmdSetEndSize(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->endSize = NotNegative(p->ArgFloat(0));
    return true;
}

bool CmdSetTexRepeat(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->texRepeat = p->ArgInt(0);
    return true;
}

bool CmdFadeIn(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->FadeIn(static_cast<float>(p->ArgInt(0)) / 1000.0f);
    return true;
}

bool CmdFadeOut(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->FadeOut(static_cast<float>(p->ArgInt(0)) / 1000.0f);
    return true;
}

bool CmdSetForce(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetForce(p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2));
    return true;
}

// Another word fails without a text of its own and keeps the blend type.
bool CmdSetBlendType(core::CBase* o, core::CCommandPrototype* p) {
    return render::BlendTypeFromWord(p->ArgString(0), Self(o)->blendType);
}

bool CmdSetMiddleRatio(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->middleRatio = p->ArgFloat(0);
    return true;
}

bool CmdSetMode(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    if (word == "rail")
        Self(o)->mode = StripMode::Rail;
    else if (word == "strip")
        Self(o)->mode = StripMode::Strip;
    else
        return false;
    return true;
}

bool CmdSetStaticTexFlag(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->staticTex = p->ArgBool(0);
    return true;
}

bool CmdSetRestrictedFlag(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->restricted = p->ArgBool(0);
    return true;
}

bool CmdGetRestrictedFlag(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->restricted);
    return true;
}

bool CmdSetRestrictedPlaneNormal(core::CBase* o, core::CCommandPrototype* p) {
    const auto& v = p->ArgVector(0);
    Self(o)->restrictedPlaneNormal = math::Vec3{v[0], v[1], v[2]};
    Self(o)->restricted = true;
    return true;
}

bool CmdGetRestrictedPlaneNormal(core::CBase* o, core::CCommandPrototype* p) {
    const math::Vec3& n = Self(o)->restrictedPlaneNormal;
    p->SetResultVector(0, n.x, n.y, n.z);
    return true;
}

const core::CommandDef Commands[] = {
    {"reset", "v:v", "REST", CmdReset, "reset "},
    {"setstartcolor", "v:i", "SSCL", CmdSetColour<0>, "setstartcolor 'int' "},
    {"setmiddlecolor", "v:i", "SMCL", CmdSetColour<1>, "setmiddlecolor 'int' "},
    {"setendcolor", "v:i", "SECL", CmdSetColour<2>, "setendcolor 'int' "},
    {"setsamplenum", "v:i", "SSNM", CmdSetSampleNum, "setsamplenum 'int' "},
    {"setsamplelength", "v:i", "SSLH", CmdSetSampleLength, "setsamplelength 'int' "},
    {"settexture", "v:s", "STEX", CmdSetTexture, "settexture 'string' "},
    {"setstartsize", "v:f", "SSSZ", CmdSetStartSize, "setstartsize 'real' "},
    {"setmiddlesize", "v:f", "SMSZ", CmdSetMiddleSize, "setmiddlesize 'real' "},
    {"setendsize", "v:f", "SESZ", CmdSetEndSize, "setendsize 'real' "},
    {"settexrepeat", "v:i", "STRP", CmdSetTexRepeat, "settexrepeat 'int' "},
    {"fadein", "v:i", "FDEI", CmdFadeIn, "fadein 'int' "},
    {"fadeout", "v:i", "FDEO", CmdFadeOut, "fadeout 'int' "},
    {"setforce", "v:fff", "SETF", CmdSetForce, "setforce 'real' 'real' 'real' "},
    {"setblendtype", "v:s", "SBLT", CmdSetBlendType, "setblendtype 'string' "},
    {"setmiddleratio", "v:f", "SMRT", CmdSetMiddleRatio, "setmiddleratio 'real' "},
    {"setmode", "v:s", "SMDE", CmdSetMode, "setmode 'string' "},
    {"setstatictexflag", "v:b", "SSTF", CmdSetStaticTexFlag, "setstatictexflag 'bool' "},
    {"setrestrictedflag", "v:b", "SRSF", CmdSetRestrictedFlag, "setrestrictedflag [0|1]"},
    {"getrestrictedflag", "b:v", "GRSF", CmdGetRestrictedFlag, "[0|1] getrestrictedflag"},
    {"setrestrictedplanenormalv", "v:3", "SRPN", CmdSetRestrictedPlaneNormal, "setrestrictedplanenormalv 'vector'"},
    {"getrestrictedplanenormalv", "3:v", "GRPN", CmdGetRestrictedPlaneNormal, "'vector' getrestrictedplanenormalv"},
};

} // namespace polystrip_cmds

void CPolyStrip::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, polystrip_cmds::Commands);
}

} // namespace world
