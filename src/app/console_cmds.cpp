// The script commands of the console "/sys/console".
#include "app/console.h"
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/commandprototype.h"

namespace app {

core::CommandTable CConsole::Commands() {
    // "show" succeeds also when the console cannot open yet: scripts ask, the device decides. "print" and
    // "stretch" are kept for the scripts that call them: the console shows what lines return, not what scripts
    // print, and has one size.
    using enum core::Remote;
    static const core::CommandDef rows[] = {
        {"hide", "v:v", "HIDE", core::Call<&CConsole::Hide>, "hide"},
        {"print", "v:s", "PRNT", core::CommandNoOp, "print 'string'", Open},
        {"show", "v:v", "SHOW", core::Call<&CConsole::Show>, "show"},
        {"stretch", "v:b", "STCH", core::CommandNoOp, "stretch [0|1]", Open},
    };
    return rows;
}

} // namespace app
