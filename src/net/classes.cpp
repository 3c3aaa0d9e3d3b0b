#include "net/classes.h"

#include "core/classlist.h"
#include "net/netmgr.h"

namespace net {

void InstallNetClasses() {
    core::SetClassImplementation("cnetmgr", CNetMgr::ClassInit, CNetMgr::ClassFactory);
}

} // namespace net
