/*
 * Passes the gun code's requests on to weapon systems that it holds as plain scene objects. The
 * functions cast the pointer to CWeaponSys first, and a failed cast ends in false, a zero vector
 * or no action, so callers need no class test of their own. Nothing is stored here; slots, pools
 * and guidance belong to the weapon system.
 */
#include "ai/gunweapons.h"

#include "actors/weaponctrl2.h"
#include "actors/weaponsys.h"
#include "world/obj.h"

namespace actors::gunweapons {
namespace {

CWeaponSys* AsSystem(world::CObj* object) {
    // The cast gives null for a null pointer as well as for an object of another class, so one
    // test covers both.
    return dynamic_cast<CWeaponSys*>(object);
}

} // namespace

bool IsWeaponSystem(const core::CBase* object) {
    return dynamic_cast<const CWeaponSys*>(object) != nullptr;
}

bool FireAtAimPoint(world::CObj* weaponSystem, world::CObj* target, const math::Vec3& aimPoint, uint32_t slot) {
    CWeaponSys* system = AsSystem(weaponSystem);
    return system != nullptr && system->FireAtAimPoint(target, aimPoint.x, aimPoint.y, aimPoint.z, slot);
}

bool FireFocused(world::CObj* weaponSystem, world::CObj* target, uint32_t slot) {
    CWeaponSys* system = AsSystem(weaponSystem);
    return system != nullptr && system->FireFocused(target, slot);
}

bool FireAtTarget(world::CObj* weaponSystem, world::CObj* target, uint32_t slot) {
    CWeaponSys* system = AsSystem(weaponSystem);
    return system != nullptr && system->FireAtTarget(target, slot);
}

bool SlotProjectileSpeed(world::CObj* weaponSystem, uint32_t slot, float& speed) {
    CWeaponSys* system = AsSystem(weaponSystem);
    CWeaponCtrl2Instance* guidance = system != nullptr ? system->GetSlotWeaponCtrl(slot) : nullptr;
    const CWeaponCtrl2* t = guidance != nullptr ? guidance->WeaponTemplate() : nullptr;
    // Any missing link, from system to guidance to template, ends here, and speed keeps the
    // caller's value.
    if (t == nullptr)
        return false;
    speed = t->maxSpeed;
    return true;
}

math::Vec3 LeadPoint(world::CObj* weaponSystem, world::CObj* target, float speed) {
    CWeaponSys* system = AsSystem(weaponSystem);
    if (system == nullptr || target == nullptr)
        return math::Vec3{};
    return system->GetLeadPoint(target, speed);
}

void SetGeneratorRoot(world::CObj* weaponSystem, uint32_t handle) {
    if (CWeaponSys* system = AsSystem(weaponSystem))
        system->generatorRoot = handle;
}

bool SlotAssistCone(world::CObj* weaponSystem, uint32_t slot, float& cone) {
    CWeaponSys* system = AsSystem(weaponSystem);
    // The pool is tested before the guidance, so that an empty slot returns false and not the 0.99
    // default.
    if (system == nullptr || system->GetSlotHeapEntry(slot) == 0)
        return false;
    const CWeaponCtrl2Instance* guidance = system->GetSlotWeaponCtrl(slot);
    cone = guidance != nullptr ? guidance->cosFocusAngle : 0.99f;
    return true;
}

} // namespace actors::gunweapons
