/*
 * Tests objects against the kernel's "cweaponsys" class, looked up by name on each call.
 */
#include "actors/aiweapons.h"

#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "world/obj.h"

namespace actors {

bool IsWeaponSystem(const world::CObj* object) {
    // Without a kernel, class or object the answer is false, and IsA is never reached.
    core::CObjManager* kernel = core::GetObjManager();
    const core::CClassDescriptor* weaponSys = kernel != nullptr ? kernel->GetClass("cweaponsys") : nullptr;
    return object != nullptr && weaponSys != nullptr && object->IsA(weaponSys);
}

bool FireWeaponSystem(world::CObj* weaponSystem, world::CObj* target) {
    (void)weaponSystem;
    (void)target;
    return false;
}

} // namespace actors
