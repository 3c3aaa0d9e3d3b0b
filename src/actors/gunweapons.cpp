/*
 * Recognises weapon systems through the kernel's class lookup and gives the point to aim at for a
 * target.
 */
#include "actors/gunweapons.h"

#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "world/obj.h"

namespace actors::gunweapons {

bool IsWeaponSystem(const core::CBase* object) {
    core::CObjManager* kernel = core::GetObjManager();
    // A missing kernel becomes a null class, which the next line turns into false.
    const core::CClassDescriptor* d = kernel != nullptr ? kernel->GetClass("cweaponsys") : nullptr;
    return object != nullptr && d != nullptr && object->IsA(d);
}

bool FireAtAimPoint(world::CObj*, world::CObj*, const math::Vec3&, uint32_t) {
    return false;
}

bool FireFocused(world::CObj*, world::CObj*, uint32_t) {
    return false;
}

bool FireAtTarget(world::CObj*, world::CObj*, uint32_t) {
    return false;
}

// The float is left unwritten when this returns false, so callers need their own value.
bool SlotProjectileSpeed(world::CObj*, uint32_t, float&) {
    return false;
}

math::Vec3 LeadPoint(world::CObj*, world::CObj* target, float) {
    // A null target gives a value-initialised vector instead of being dereferenced.
    return target != nullptr ? target->GetPosition() : math::Vec3{};
}

void SetGeneratorRoot(world::CObj*, uint32_t) {}

bool SlotAssistCone(world::CObj*, uint32_t, float&) {
    return false;
}

} // namespace actors::gunweapons
