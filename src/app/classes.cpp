#include "app/classes.h"

#include "app/configinfo.h"
#include "app/console.h"
#include "core/classlist.h"

namespace app {

void InstallAppClasses() {
    core::SetClassImplementation("cconfiginfo", CConfigInfo::ClassInit, CConfigInfo::ClassFactory);
    core::SetClassImplementation("cconsole", CConsole::ClassInit, CConsole::ClassFactory);
}

} // namespace app
