#pragma once
// The classes of the network area.

namespace net {

// Supplies the implementation of "cnetmgr"; call before the kernel registers its classes. The game server
// "cnetserver" and client "cnetclient" are still plain objects.
void InstallNetClasses();

} // namespace net
