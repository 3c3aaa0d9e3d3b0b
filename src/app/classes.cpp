#include "app/classes.h"

#include "app/configinfo.h"
#include "core/classlist.h"

namespace app {

void InstallAppClasses() {
    core::SetClassImplementation("cconfiginfo", CConfigInfo::ClassInit, CConfigInfo::ClassFactory);
}

} // namespace app
