// The script command of "cwaveanimctrl2": the instance's scale, through "ctrlcmd" only.
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "sim/waveanimctrl2.h"
#include "world/ctrl2.h"

namespace sim {

core::CommandTable CWaveAnimCtrl2::Commands() {
    using Current = core::On<&world::CurrentInstance<CWaveAnimCtrl2Instance>>;
    // The usage text is the one scripts have always been shown.
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"setscale", "v:f", "STSC", Current::Set<&CWaveAnimCtrl2Instance::scale>, "setlink scale", LevelObjects},
    };
    return rows;
}

} // namespace sim
