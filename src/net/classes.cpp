#include "net/classes.h"

#include "core/classlist.h"
#include "net/netclient.h"
#include "net/netmgr.h"
#include "net/netplayer.h"
#include "net/netserver.h"

namespace net {

void InstallNetClasses() {
    core::SetClassImplementation("cnetmgr", CNetMgr::ClassInit, CNetMgr::ClassFactory);
    core::SetClassImplementation("cnetserver", CNetServer::ClassInit, CNetServer::ClassFactory);
    core::SetClassImplementation("cnetclient", CNetClient::ClassInit, CNetClient::ClassFactory);
    core::SetClassImplementation("cnetplayer", CNetPlayer::ClassInit, CNetPlayer::ClassFactory);
}

} // namespace net
