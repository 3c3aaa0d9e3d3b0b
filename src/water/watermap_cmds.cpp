// The script commands of "cwatermap". None writes a message of its own.
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "water/watermap.h"

namespace world {
namespace watermap_cmds {

// Goes straight from the word to the flag that CWaterRenderer::Draw tests each frame. Only the
// exact words "none" and "add" are taken; with anything else the command answers false and the
// flag stays as it was. "add" alone does not force the shaded path, which also needs its pixel and
// vertex programs.
bool CmdUsePs(core::CBase* o, core::CCommandPrototype* p) {
    CWaterMap* self = core::Self<CWaterMap>(o);
    const std::string& word = p->ArgString(0);
    if (word == "none")
        self->SetUsePixelProgram(false);
    else if (word == "add")
        self->SetUsePixelProgram(true);
    else
        return false;
    return true;
}

// Argument i becomes bit i, so the order of the six booleans must match the bits in
// world::reflect: meshes, glows, strips, particles, sky, map. TRUE FALSE FALSE FALSE TRUE TRUE
// gives 0x01 + 0x10 + 0x20 = 0x31.
bool CmdSetRefMask(core::CBase* o, core::CCommandPrototype* p) {
    uint8_t bits = 0;
    for (int i = 0; i < 6; ++i)
        if (p->ArgBool(i))
            bits = static_cast<uint8_t>(bits | (1u << i));
    // Replaces the low six bits as a whole, so an argument that is FALSE switches its part off.
    core::Self<CWaterMap>(o)->SetReflectionMask(bits);
    return true;
}

} // namespace watermap_cmds

core::CommandTable CWaterMap::Commands() {
    using enum core::Mark;
    // The letters after the colon must agree in order and type with the handler's parameters:
    // "v:iiff" for setpatchanim feeds two integers and two floats to SetPatchAnim. The table is
    // static, so its rows outlive the call. Rows bound to CommandNoOp reach no member of the
    // water.
    static const core::CommandDef rows[] = {
        {"setenvmap", "v:s", "SENc", core::CommandNoOp, "setenvmap 'string' ", LevelObjects},
        {"settex", "v:s", "STEX", core::Call<&CWaterMap::SetWaveTexture>, "settex 'string' ", LevelObjects},
        {"addpatch", "v:iifis", "ADDP", core::CommandNoOp, "addpatch x z height color 'string' ", LevelObjects},
        {"ap", "v:iifis", "ADD2", core::CommandNoOp, "ap x z height color 'string' ", LevelObjects},
        {"setbumpscale", "v:f", "SBSC", core::Call<&CWaterMap::SetBumpScale>, "setbumpscale scale", LevelObjects},
        {"getbumpscale", "f:v", "GBSC", core::Call<&CWaterMap::BumpScale>, "getbumpscale", LevelObjects},
        {"settexscale", "v:f", "STSC", core::Call<&CWaterMap::SetTexScale>, "settexscale scale", LevelObjects},
        {"useps", "v:s", "USPS", watermap_cmds::CmdUsePs, "useps [none|add]", LevelObjects},
        {"setanimparam", "v:iffffffff", "SANP", core::Try<&CWaterMap::SetAnimParams>,
         "setanimparam layer dirspeed dirphase speed speedamp speedfreq weight weightamp weightfreq", LevelObjects},
        {"setfade", "v:f", "STFD", core::Call<&CWaterMap::SetFade>, "setfade fade", LevelObjects},
        {"setrefh", "v:f", "STRH", core::Call<&CWaterMap::SetRefHeight>, "setrefh height", LevelObjects},
        {"setpatchanim", "v:iiff", "STPA", core::Try<&CWaterMap::SetPatchAnim>, "setpatchanim x z height time",
         LevelObjects},
        {"setrefadapt", "v:b", "STRA", core::Call<&CWaterMap::SetRefAdapt>, "setrefadapt [TRUE|FALSE]", LevelObjects},
        {"setrefmask", "v:bbbbbb", "STRM", watermap_cmds::CmdSetRefMask, "setrefmask meshes glows strips psys sky map",
         LevelObjects},
        {"setwaveparam", "v:fffff", "STWP", core::Call<&CWaterMap::SetWaveParams>,
         "setwaveparam wind_x wind_z speed height colorfactor", LevelObjects},
        {"setwavehscale", "v:f", "STWH", core::Call<&CWaterMap::SetWaveHeightScale>, "setwavehscale height",
         LevelObjects},
        {"setwavecscale", "v:f", "STWC", core::Call<&CWaterMap::SetWaveColorScale>, "setwavecscale colorfactor",
         LevelObjects},
        {"loadmap", "v:s", "LMAP", core::Try<&CWaterMap::LoadMap>, "loadmap 'string' ", LevelObjects},
    };
    return rows;
}

} // namespace world
