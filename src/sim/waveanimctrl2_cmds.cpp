// The script command of "cwaveanimctrl2": the instance's scale, through "ctrlcmd" only.
#include "core/classdescriptor.h"
#include "sim/waveanimctrl2.h"

namespace sim {
namespace waveanimctrl2_cmds {

bool CmdSetScale(core::CBase* o, core::CCommandPrototype* p) {
    auto* t = dynamic_cast<CWaveAnimCtrl2*>(o);
    auto* i = t != nullptr ? dynamic_cast<CWaveAnimCtrl2Instance*>(t->GetCurrentInstance()) : nullptr;
    if (i == nullptr)
        return p->FailFor(o, "call via 'ctrlcmd' only.");
    i->scale = p->ArgFloat(0);
    return true;
}

// The usage text is the one scripts have always been shown.
const core::CommandDef Commands[] = {
    {"setscale", "v:f", "STSC", CmdSetScale, "setlink scale"},
};

} // namespace waveanimctrl2_cmds

core::CommandTable CWaveAnimCtrl2::Commands() {
    return waveanimctrl2_cmds::Commands;
}

} // namespace sim
