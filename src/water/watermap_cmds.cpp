// The script commands of "cwatermap". None writes a message of its own.
#include "core/classdescriptor.h"
#include "water/watermap.h"

namespace world {
namespace watermap_cmds {

// Only the class init of CWaterMap registers these, so every object that answers them is one.
CWaterMap* Self(core::CBase* o) {
    return static_cast<CWaterMap*>(o);
}

bool CmdSetTex(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetWaveTexture(p->ArgString(0));
    return true;
}

bool CmdSetBumpScale(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetBumpScale(p->ArgFloat(0));
    return true;
}

bool CmdGetBumpScale(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, Self(o)->BumpScale());
    return true;
}

bool CmdSetTexScale(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetTexScale(p->ArgFloat(0));
    return true;
}

bool CmdUsePs(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    if (word == "none")
        Self(o)->SetUsePixelProgram(false);
    else if (word == "add")
        Self(o)->SetUsePixelProgram(true);
    else
        return false;
    return true;
}

bool CmdSetAnimParam(core::CBase* o, core::CCommandPrototype* p) {
    float params[8];
    for (int i = 0; i < 8; ++i)
        params[i] = p->ArgFloat(i + 1);
    return Self(o)->SetAnimParams(static_cast<uint32_t>(p->ArgInt(0)), params);
}

bool CmdSetFade(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetFade(p->ArgFloat(0));
    return true;
}

bool CmdSetRefHeight(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetRefHeight(p->ArgFloat(0));
    return true;
}

// A cell outside the grid (or before there is one) changes nothing.
bool CmdSetPatchAnim(core::CBase* o, core::CCommandPrototype* p) {
    return Self(o)->SetPatchAnim(static_cast<uint32_t>(p->ArgInt(0)), static_cast<uint32_t>(p->ArgInt(1)),
                                 p->ArgFloat(2), p->ArgFloat(3));
}

bool CmdSetRefAdapt(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetRefAdapt(p->ArgBool(0));
    return true;
}

bool CmdSetRefMask(core::CBase* o, core::CCommandPrototype* p) {
    uint8_t bits = 0;
    for (int i = 0; i < 6; ++i)
        if (p->ArgBool(i))
            bits = static_cast<uint8_t>(bits | (1u << i));
    Self(o)->SetReflectionMask(bits);
    return true;
}

bool CmdSetWaveParam(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetWaveParams(p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3), p->ArgFloat(4));
    return true;
}

bool CmdSetWaveHScale(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetWaveHeightScale(p->ArgFloat(0));
    return true;
}

bool CmdSetWaveCScale(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetWaveColorScale(p->ArgFloat(0));
    return true;
}

bool CmdLoadMap(core::CBase* o, core::CCommandPrototype* p) {
    return Self(o)->LoadMap(p->ArgString(0));
}

const core::CommandDef Commands[] = {
    {"setenvmap", "v:s", "SENc", core::CommandNoOp, "setenvmap 'string' "},
    {"settex", "v:s", "STEX", CmdSetTex, "settex 'string' "},
    {"addpatch", "v:iifis", "ADDP", core::CommandNoOp, "addpatch x z height color 'string' "},
    {"ap", "v:iifis", "ADD2", core::CommandNoOp, "ap x z height color 'string' "},
    {"setbumpscale", "v:f", "SBSC", CmdSetBumpScale, "setbumpscale scale"},
    {"getbumpscale", "f:v", "GBSC", CmdGetBumpScale, "getbumpscale"},
    {"settexscale", "v:f", "STSC", CmdSetTexScale, "settexscale scale"},
    {"useps", "v:s", "USPS", CmdUsePs, "useps [none|add]"},
    {"setanimparam", "v:iffffffff", "SANP", CmdSetAnimParam,
     "setanimparam layer dirspeed dirphase speed speedamp speedfreq weight weightamp weightfreq"},
    {"setfade", "v:f", "STFD", CmdSetFade, "setfade fade"},
    {"setrefh", "v:f", "STRH", CmdSetRefHeight, "setrefh height"},
    {"setpatchanim", "v:iiff", "STPA", CmdSetPatchAnim, "setpatchanim x z height time"},
    {"setrefadapt", "v:b", "STRA", CmdSetRefAdapt, "setrefadapt [TRUE|FALSE]"},
    {"setrefmask", "v:bbbbbb", "STRM", CmdSetRefMask, "setrefmask meshes glows strips psys sky map"},
    {"setwaveparam", "v:fffff", "STWP", CmdSetWaveParam, "setwaveparam wind_x wind_z speed height colorfactor"},
    {"setwavehscale", "v:f", "STWH", CmdSetWaveHScale, "setwavehscale height"},
    {"setwavecscale", "v:f", "STWC", CmdSetWaveCScale, "setwavecscale colorfactor"},
    {"loadmap", "v:s", "LMAP", CmdLoadMap, "loadmap 'string' "},
};

} // namespace watermap_cmds

void CWaterMap::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, watermap_cmds::Commands);
}

} // namespace world
