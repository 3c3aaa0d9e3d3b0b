#pragma once
// What the gun controllers ask of their weapon systems ("cweaponsys" objects): fire a slot, the speed of the
// slot's projectiles, the lead point on a target, the generator root. One place for the calls, so that the
// controllers test the class once and read the projectiles' settings the same way. Game thread only.
#include <cstdint>

#include "math/types.h"

namespace core {
class CBase;
}

namespace world {
class CObj;
}

namespace actors::gunweapons {

// The object is a weapon system ("cweaponsys" or a class below it).
bool IsWeaponSystem(const core::CBase* object);

// The firing operations of the weapon system; each true when the slot fired.
bool FireAtAimPoint(world::CObj* weaponSystem, world::CObj* target, const math::Vec3& aimPoint, uint32_t slot);
bool FireFocused(world::CObj* weaponSystem, world::CObj* target, uint32_t slot);
bool FireAtTarget(world::CObj* weaponSystem, world::CObj* target, uint32_t slot);

// The flight speed of the slot's projectiles (their guidance template's maximum linear velocity); false when the
// slot's pool has no projectile with a guidance controller.
bool SlotProjectileSpeed(world::CObj* weaponSystem, uint32_t slot, float& speed);
// Where to aim so that a projectile of that speed meets the target; the origin without a target.
math::Vec3 LeadPoint(world::CObj* weaponSystem, world::CObj* target, float speed);
void SetGeneratorRoot(world::CObj* weaponSystem, uint32_t handle);

// For the player gun's assist: whether the slot has a pool, and the focus cone (a cosine) of its projectiles,
// 0.99 when the first pooled projectile has no guidance controller.
bool SlotAssistCone(world::CObj* weaponSystem, uint32_t slot, float& cone);

} // namespace actors::gunweapons
