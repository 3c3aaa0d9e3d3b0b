#pragma once
// The simulation area's process-wide objects (core/services.h has the rule; sim/interfaces.h the interfaces).
#include "core/services.h"

namespace sim {

class CObjAnimManager2;
class CCollMgr;
class CVehicleSys;
class IContactSource;

inline core::ServiceSlot<CObjAnimManager2> objAnimManagerSlot;
inline core::ServiceSlot<CCollMgr> collMgrSlot;
inline core::ServiceSlot<CVehicleSys> vehicleSysSlot;
// Filled by the collision manager while it exists.
inline core::ServiceSlot<IContactSource> contactSourceSlot;

// The object animation manager "/sys/objanimmgr", or null while there is none.
inline CObjAnimManager2* GetObjAnimManager() {
    return objAnimManagerSlot.Get();
}
// The vehicle system ("cvehiclesys"), or null while there is none.
inline CVehicleSys* GetVehicleSys() {
    return vehicleSysSlot.Get();
}
// The contact the collision pass is delivering, through its manager; null while there is no manager.
inline IContactSource* GetContactSource() {
    return contactSourceSlot.Get();
}

// The collision manager "/sys/collmgr", or null while there is none.
inline CCollMgr* GetCollMgr() {
    return collMgrSlot.Get();
}

} // namespace sim
