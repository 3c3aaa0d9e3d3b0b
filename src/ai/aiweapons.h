#pragma once
// What the AI pilot asks of a weapon system: whether an object is one, and firing its first slot at a target
// (or along its own direction without one).
namespace world {
class CObj;
}

namespace actors {

// True for objects of the class "cweaponsys" or one derived from it.
bool IsWeaponSystem(const world::CObj* object);
// Fires slot 0 of the weapon system at the target, or straight ahead for none; true when the slot was ready and
// fired.
bool FireWeaponSystem(world::CObj* weaponSystem, world::CObj* target);

} // namespace actors
