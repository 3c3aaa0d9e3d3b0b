#pragma once
// The network area's process-wide objects (core/services.h has the rule). The network manager also fills the
// core's network sink and the game's network step.
#include "core/services.h"

namespace net {

class CNetMgr;

inline core::ServiceSlot<CNetMgr> netManagerSlot;

// "/sys/netmgr", or null before the game manager made it.
inline CNetMgr* GetNetManager() {
    return netManagerSlot.Get();
}

} // namespace net
