// The script commands of "cpolystrip", which "cwavepolystrip" inherits.
#include <algorithm>

#include "core/commandbinding.h"
#include "effects/polystrip.h"
#include "render/rendermode.h"

namespace world {
namespace polystrip_cmds {

// Writes the shown colour as well, so the change is seen without a reset. During a fade the next
// step overwrites the shown one: a fade-in then heads for the new colour, while a fade-out carries
// on from the colours FadeOut saved.
template <int Entry> bool CmdSetColour(core::CBase* o, core::CCommandPrototype* p) {
    CPolyStrip* self = core::Self<CPolyStrip>(o);
    // The conversion keeps the bit pattern of a negative script integer: -65281 becomes
    // 0xFFFF00FF.
    const auto argb = static_cast<uint32_t>(p->ArgInt(0));
    self->colors[Entry] = argb;
    self->currentColors[Entry] = argb;
    return true;
}

// Fade times are given in whole milliseconds.
template <void (CPolyStrip::*Fade)(float)> bool CmdFade(core::CBase* o, core::CCommandPrototype* p) {
    (core::Self<CPolyStrip>(o)->*Fade)(static_cast<float>(p->ArgInt(0)) / 1000.0f);
    // An argument of 1500 gives 1.5 seconds. Zero or less is accepted too: a fade-in then shows
    // the set colours at once, and a fade-out ends at its first step.
    return true;
}

// Another word fails without a text of its own and keeps the blend type.
bool CmdSetBlendType(core::CBase* o, core::CCommandPrototype* p) {
    return render::BlendTypeFromWord(p->ArgString(0), core::Self<CPolyStrip>(o)->blendType);
}

// The words are compared exactly, case included, and another word keeps the mode. Switching leaves
// the samples and the head as they are, so a trail put into rail mode draws only once a rail of at
// least two samples has been laid.
bool CmdSetMode(core::CBase* o, core::CCommandPrototype* p) {
    CPolyStrip* self = core::Self<CPolyStrip>(o);
    const std::string& word = p->ArgString(0);
    if (word == "rail")
        self->mode = StripMode::Rail;
    else if (word == "strip")
        self->mode = StripMode::Strip;
    else
        return false;
    return true;
}

bool CmdSetRestrictedPlaneNormal(core::CBase* o, core::CCommandPrototype* p) {
    CPolyStrip* self = core::Self<CPolyStrip>(o);
    const auto& v = p->ArgVector(0);
    // The length of the vector does not matter, since BuildVertices normalises the side it derives
    // from it. A zero vector makes that side fall back to the x axis.
    self->restrictedPlaneNormal = math::Vec3{v[0], v[1], v[2]};
    // Giving a normal also turns the restriction on; setrestrictedflag turns it off again and
    // keeps the normal.
    self->restricted = true;
    return true;
}

} // namespace polystrip_cmds

core::CommandTable CPolyStrip::Commands() {
    using enum core::Mark;
    // The rows are static, so they outlive the call. Those that bind a field directly take effect
    // at the next update or draw; the sample count goes through its method because the ring must
    // be rebuilt with it. A sample length of 0 is stored as given and counts as 1 where samples
    // are laid.
    static const core::CommandDef rows[] = {
        {"reset", "v:v", "REST", core::Try<&CPolyStrip::Reset>, "reset ", LevelObjects},
        {"setstartcolor", "v:i", "SSCL", polystrip_cmds::CmdSetColour<0>, "setstartcolor 'int' ", LevelObjects},
        {"setmiddlecolor", "v:i", "SMCL", polystrip_cmds::CmdSetColour<1>, "setmiddlecolor 'int' ", LevelObjects},
        {"setendcolor", "v:i", "SECL", polystrip_cmds::CmdSetColour<2>, "setendcolor 'int' ", LevelObjects},
        {"setsamplenum", "v:i", "SSNM", core::Call<&CPolyStrip::SetSampleNum>, "setsamplenum 'int' ", LevelObjects},
        {"setsamplelength", "v:i", "SSLH", core::Set<&CPolyStrip::sampleLength>, "setsamplelength 'int' ",
         LevelObjects},
        // A texture that cannot be loaded leaves the trail untextured; the command succeeds either way.
        {"settexture", "v:s", "STEX", core::Call<&CPolyStrip::SetTexture>, "settexture 'string' ", LevelObjects},
        {"setstartsize", "v:f", "SSSZ", core::Set<&CPolyStrip::startSize, core::AtLeast<0>>, "setstartsize 'real' ",
         LevelObjects},
        {"setmiddlesize", "v:f", "SMSZ", core::Set<&CPolyStrip::middleSize, core::AtLeast<0>>, "setmiddlesize 'real' ",
         LevelObjects},
        {"setendsize", "v:f", "SESZ", core::Set<&CPolyStrip::endSize, core::AtLeast<0>>, "setendsize 'real' ",
         LevelObjects},
        {"settexrepeat", "v:i", "STRP", core::Set<&CPolyStrip::texRepeat>, "settexrepeat 'int' ", LevelObjects},
        {"fadein", "v:i", "FDEI", polystrip_cmds::CmdFade<&CPolyStrip::FadeIn>, "fadein 'int' ", LevelObjects},
        {"fadeout", "v:i", "FDEO", polystrip_cmds::CmdFade<&CPolyStrip::FadeOut>, "fadeout 'int' ", LevelObjects},
        {"setforce", "v:fff", "SETF", core::Call<&CPolyStrip::SetForce>, "setforce 'real' 'real' 'real' ",
         LevelObjects},
        {"setblendtype", "v:s", "SBLT", polystrip_cmds::CmdSetBlendType, "setblendtype 'string' ", LevelObjects},
        {"setmiddleratio", "v:f", "SMRT", core::Set<&CPolyStrip::middleRatio>, "setmiddleratio 'real' ", LevelObjects},
        {"setmode", "v:s", "SMDE", polystrip_cmds::CmdSetMode, "setmode 'string' ", LevelObjects},
        {"setstatictexflag", "v:b", "SSTF", core::Set<&CPolyStrip::staticTex>, "setstatictexflag 'bool' ",
         LevelObjects},
        {"setrestrictedflag", "v:b", "SRSF", core::Set<&CPolyStrip::restricted>, "setrestrictedflag [0|1]",
         LevelObjects},
        {"getrestrictedflag", "b:v", "GRSF", core::Get<&CPolyStrip::restricted>, "[0|1] getrestrictedflag",
         LevelObjects},
        {"setrestrictedplanenormalv", "v:3", "SRPN", polystrip_cmds::CmdSetRestrictedPlaneNormal,
         "setrestrictedplanenormalv 'vector'", LevelObjects},
        {"getrestrictedplanenormalv", "3:v", "GRPN", core::Get<&CPolyStrip::restrictedPlaneNormal>,
         "'vector' getrestrictedplanenormalv", LevelObjects},
    };
    return rows;
}

} // namespace world
