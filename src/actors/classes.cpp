#include "actors/classes.h"

#include "actors/playerctrl2.h"
#include "actors/weapon.h"
#include "actors/weaponctrl2.h"
#include "actors/weaponsys.h"
#include "core/classlist.h"

namespace actors {

void InstallActorClasses() {
    InstallPlayerClasses();
    core::SetClassImplementation("cweapon", CWeapon::ClassInit, CWeapon::ClassFactory);
    core::SetClassImplementation("cblast", CBlast::ClassInit, CBlast::ClassFactory);
    core::SetClassImplementation("cweaponsys", CWeaponSys::ClassInit, CWeaponSys::ClassFactory);
    core::SetClassImplementation("cweaponctrl2", CWeaponCtrl2::ClassInit, CWeaponCtrl2::ClassFactory);
}

} // namespace actors
