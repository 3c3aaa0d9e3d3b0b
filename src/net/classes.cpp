/*
 * Ties each script class name of the network area to the C++ class behind it, passing along what
 * that class's Commands() returns as its command list.
 */
#include "net/classes.h"

#include "core/scriptclass.h"
#include "net/netclient.h"
#include "net/netmgr.h"
#include "net/netplayer.h"
#include "net/netserver.h"

namespace net {

void InstallNetClasses() {
    core::RegisterScriptClass<CNetMgr>("cnetmgr", {CNetMgr::Commands()});
    core::RegisterScriptClass<CNetServer>("cnetserver", {CNetServer::Commands()});
    core::RegisterScriptClass<CNetClient>("cnetclient", {CNetClient::Commands()});
    core::RegisterScriptClass<CNetPlayer>("cnetplayer", {CNetPlayer::Commands()});
}

} // namespace net
