#include "app/classes.h"

#include "app/configinfo.h"
#include "app/console.h"
#include "core/scriptclass.h"

namespace app {

void InstallAppClasses() {
    core::RegisterScriptClass<CConfigInfo>("cconfiginfo", {CConfigInfo::Commands()});
    core::RegisterScriptClass<CConsole>("cconsole", {CConsole::Commands()});
}

} // namespace app
