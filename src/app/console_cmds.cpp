// The script commands of the console "/sys/console".
#include "app/console.h"
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "core/lastingchanges.h"

namespace app {
namespace {

// Code from another machine opens or closes the console only until the match or the level it ran in ends.
void KeepVisibility(CConsole* console) {
    core::KeepAsFound("the console", [visible = console->IsVisible()] {
        if (CConsole* now = GetConsole())
            visible ? static_cast<void>(now->Show()) : now->Hide();
    });
}

bool CmdHide(core::CBase* o, core::CCommandPrototype*) {
    KeepVisibility(core::Self<CConsole>(o));
    core::Self<CConsole>(o)->Hide();
    return true;
}

bool CmdShow(core::CBase* o, core::CCommandPrototype*) {
    KeepVisibility(core::Self<CConsole>(o));
    core::Self<CConsole>(o)->Show();
    return true;
}

} // namespace

core::CommandTable CConsole::Commands() {
    // "show" succeeds also when the console cannot open yet: scripts ask, the device decides. "print" and
    // "stretch" are kept for the scripts that call them: the console shows what lines return, not what scripts
    // print, and has one size.
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"hide", "v:v", "HIDE", CmdHide, "hide", Open},
        {"print", "v:s", "PRNT", core::CommandNoOp, "print 'string'", Open},
        {"show", "v:v", "SHOW", CmdShow, "show", Open},
        {"stretch", "v:b", "STCH", core::CommandNoOp, "stretch [0|1]", Open},
    };
    return rows;
}

} // namespace app
