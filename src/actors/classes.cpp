/*
 * Ties the weapon script class names to their C++ types and command tables, after the player's
 * classes.
 */
#include "actors/classes.h"

#include "actors/playerctrl2.h"
#include "actors/weapon.h"
#include "actors/weaponctrl2.h"
#include "actors/weaponsys.h"
#include "core/scriptclass.h"

namespace actors {

void InstallActorClasses() {
    InstallPlayerClasses();
    core::RegisterScriptClass<CWeapon>("cweapon", {CWeapon::Commands()});
    core::RegisterScriptClass<CBlast>("cblast", {CBlast::Commands()});
    // Both IsWeaponSystem functions look up this exact string, so change them together.
    core::RegisterScriptClass<CWeaponSys>("cweaponsys", {CWeaponSys::Commands()});
    core::RegisterScriptClass<CWeaponCtrl2>("cweaponctrl2", {CWeaponCtrl2::Commands()});
}

} // namespace actors
