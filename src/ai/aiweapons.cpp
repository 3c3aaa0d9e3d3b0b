/*
 * Casts plain world objects to weapon systems at run time, so null or an object of another class
 * simply yields false.
 */
#include "ai/aiweapons.h"

#include "actors/weaponsys.h"
#include "world/obj.h"

namespace actors {

bool IsWeaponSystem(const world::CObj* object) {
    return dynamic_cast<const CWeaponSys*>(object) != nullptr;
}

bool FireWeaponSystem(world::CObj* weaponSystem, world::CObj* target) {
    auto* system = dynamic_cast<CWeaponSys*>(weaponSystem);
    return system != nullptr && system->Fire(target, 0);
}

} // namespace actors
