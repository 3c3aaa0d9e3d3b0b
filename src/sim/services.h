#pragma once
// The simulation area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace sim {

class CObjAnimManager2;

inline core::ServiceSlot<CObjAnimManager2> objAnimManagerSlot;

// The object animation manager "/sys/objanimmgr", or null while there is none.
inline CObjAnimManager2* GetObjAnimManager() {
    return objAnimManagerSlot.Get();
}

} // namespace sim
