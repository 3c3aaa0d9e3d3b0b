// The script commands of "clight".
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "world/light.h"

namespace world {
namespace light_cmds {

// Spot lights are not made: any other word than the two fails and keeps the type.
bool CmdSetType(core::CBase* o, core::CCommandPrototype* p) {
    CLight* self = core::Self<CLight>(o);
    const std::string& word = p->ArgString(0);
    if (word == "directional")
        self->type = render::LightType::Directional;
    else if (word == "point")
        self->type = render::LightType::Point;
    else
        return false;
    return true;
}

} // namespace light_cmds

core::CommandTable CLight::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"setattenuation", "v:fff", "SATT", core::CommandNoOp, "setattenuation 'real' 'real' 'real'", LevelObjects},
        {"setdiffuse", "v:fff", "SDIF", core::Set<&CLight::colour>, "setdiffuse 'real' 'real' 'real'", LevelObjects},
        {"setdirection", "v:fff", "SDIR", core::Set<&CLight::direction>, "setdirection 'real' 'real' 'real'",
         LevelObjects},
        // The range is capped (at 5000), so an infinite one is the cap; one past the float range's other end is held
        // at its end, a light that reaches nothing.
        {"setrange", "v:f", "SRNG", core::Call<&CLight::SetRange, core::FloatRange>, "setrange 'real'", LevelObjects},
        {"settype", "v:s", "STYP", light_cmds::CmdSetType, "settype directional|point|spot", LevelObjects},
    };
    return rows;
}

} // namespace world
