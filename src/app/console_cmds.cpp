// The script commands of the console "/sys/console".
#include "app/console.h"
#include "core/commandbinding.h"
#include "core/commandprototype.h"

namespace app {
namespace console_cmds {

// Kept for the scripts that call them: the console shows what lines return, not what scripts print, and has one
// size.
bool CmdAcceptAndIgnore(core::CBase*, core::CCommandPrototype*) {
    return true;
}

} // namespace console_cmds

core::CommandTable CConsole::Commands() {
    // "show" succeeds also when the console cannot open yet: scripts ask, the device decides.
    static const core::CommandDef rows[] = {
        {"hide", "v:v", "HIDE", core::Call<&CConsole::Hide>, "hide"},
        {"print", "v:s", "PRNT", console_cmds::CmdAcceptAndIgnore, "print 'string'"},
        {"show", "v:v", "SHOW", core::Call<&CConsole::Show>, "show"},
        {"stretch", "v:b", "STCH", console_cmds::CmdAcceptAndIgnore, "stretch [0|1]"},
    };
    return rows;
}

} // namespace app
