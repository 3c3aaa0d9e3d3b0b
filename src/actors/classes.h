#pragma once
// The classes of the actors area.

namespace actors {

// Supplies the implementations of the player's ship ("cplayer", "cplayerctrl2", with the level's player controls)
// and of the weapons ("cweaponsys", "cweapon", "cblast", "cweaponctrl2"); call before the kernel registers its
// classes.
void InstallActorClasses();

} // namespace actors
