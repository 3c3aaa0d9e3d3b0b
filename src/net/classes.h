#pragma once
// The classes of the network area.

namespace net {

// Supplies the implementations of "cnetmgr", "cnetserver", "cnetclient" and "cnetplayer"; call before the kernel
// registers its classes.
void InstallNetClasses();

} // namespace net
