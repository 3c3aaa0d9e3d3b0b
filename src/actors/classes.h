#pragma once
// The classes of the actors area.

namespace actors {

// Supplies the implementations of the state machine classes ("cfsm", "cfsmstate"), of the player's ship
// ("cplayer", "cplayerctrl2", with the level's player controls), of the AI pilot ("caictrl2"), of the gun
// controllers ("cgunctrl2", "cplayergunctrl2"), of the weapons ("cweaponsys", "cweapon", "cblast", "cweaponctrl2")
// and lets the level start the machines under "/fsm" (game::IStateMachines); call before the kernel registers its
// classes.
void InstallActorClasses();

} // namespace actors
