#pragma once
// The simulation area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace sim {

class CObjAnimManager2;
class CCollMgr;

inline core::ServiceSlot<CObjAnimManager2> objAnimManagerSlot;
inline core::ServiceSlot<CCollMgr> collMgrSlot;

// The object animation manager "/sys/objanimmgr", or null while there is none.
inline CObjAnimManager2* GetObjAnimManager() {
    return objAnimManagerSlot.Get();
}

// The collision manager "/sys/collmgr", or null while there is none.
inline CCollMgr* GetCollMgr() {
    return collMgrSlot.Get();
}

} // namespace sim
