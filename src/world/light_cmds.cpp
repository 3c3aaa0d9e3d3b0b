// The script commands of "clight".
#include "core/classdescriptor.h"
#include "world/light.h"

namespace world {
namespace light_cmds {

// Only the class init of CLight registers these, so every object that answers them is one.
CLight* Self(core::CBase* o) { return static_cast<CLight*>(o); }

bool CmdSetDiffuse(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->colour = math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)};
    return true;
}

bool CmdSetDirection(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->direction = math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)};
    return true;
}

bool CmdSetRange(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetRange(p->ArgFloat(0));
    return true;
}

// Spot lights are not made: any other word than the two fails and keeps the type.
bool CmdSetType(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    if (word == "directional")
        Self(o)->type = render::LightType::Directional;
    else if (word == "point")
        Self(o)->type = render::LightType::Point;
    else
        return false;
    return true;
}

const core::CommandDef Commands[] = {
    {"setattenuation", "v:fff", "SATT", core::CommandNoOp, "setattenuation 'real' 'real' 'real'"},
    {"setdiffuse", "v:fff", "SDIF", CmdSetDiffuse, "setdiffuse 'real' 'real' 'real'"},
    {"setdirection", "v:fff", "SDIR", CmdSetDirection, "setdirection 'real' 'real' 'real'"},
    {"setrange", "v:f", "SRNG", CmdSetRange, "setrange 'real'"},
    {"settype", "v:s", "STYP", CmdSetType, "settype directional|point|spot"},
};

} // namespace light_cmds

void CLight::RegisterCommands(core::CClassDescriptor* descriptor) { core::RegisterCommandTable(descriptor, light_cmds::Commands); }

} // namespace world
