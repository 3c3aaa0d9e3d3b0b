// The script commands of the console "/sys/console".
#include "app/console.h"
#include "core/classdescriptor.h"
#include "core/commandprototype.h"

namespace app {
namespace console_cmds {

CConsole* Self(core::CBase* o) {
    return static_cast<CConsole*>(o);
}

bool CmdHide(core::CBase* o, core::CCommandPrototype*) {
    Self(o)->Hide();
    return true;
}

// Kept for the scripts that call it; the console shows what lines return, not what scripts print.
bool CmdPrint(core::CBase*, core::CCommandPrototype*) {
    return true;
}

// Succeeds also when the console cannot open yet: scripts ask, the device decides.
bool CmdShow(core::CBase* o, core::CCommandPrototype*) {
    Self(o)->Show();
    return true;
}

bool CmdStretch(core::CBase*, core::CCommandPrototype*) {
    return true;
}

const core::CommandDef ConsoleCommands[] = {
    {"hide", "v:v", "HIDE", CmdHide, "hide"},
    {"print", "v:s", "PRNT", CmdPrint, "print 'string'"},
    {"show", "v:v", "SHOW", CmdShow, "show"},
    {"stretch", "v:b", "STCH", CmdStretch, "stretch [0|1]"},
};

} // namespace console_cmds

core::CommandTable CConsole::Commands() {
    return console_cmds::ConsoleCommands;
}

} // namespace app
