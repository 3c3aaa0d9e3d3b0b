#pragma once
// Placing the players' ships of a network game. The ships wait in the object pools "player-N" (N the ship
// type), one per player: "player-N_h000" is the host's, "player-N_h00k" that of the client in slot k - 1. Both
// machines build the pools alike, so a ship has the same handle everywhere.
//
// A ship lands above the centre of the level map, 800 units over the highest corner of the cell there. When a
// pool lacks the ship asked for, a random smaller ship type is tried, down to type 0.
#include <cstdint>

#include "core/interfaces.h"
#include "math/types.h"

namespace core {
class CBase;
class CClassDescriptor;
} // namespace core

namespace world {
class CObj;
class CCtrl2Instance;
} // namespace world

namespace sim {
class CHealthCtrl2Instance;
}

namespace net {

math::Vec3 LandingPoint();

// The ship of client slot k, taken from its pool to the landing point with player collision (mask 0x36) and its
// player controller off: the client flies it, not the host's controls. Null when no pool holds one.
world::CObj* SpawnClientPlayer(uint32_t shipIndex, uint32_t slot);
// The host's ship: the previous one goes back first; the new one is taken, activated, bound as the level's
// player with its controller on, gets player collision (mask 0x3E), the group "CFG_NET_PLAYERGROUP", the
// local player's name and the Tcl variable "PLAYER". Null when no pool holds one.
world::CObj* SpawnOwnPlayer(uint32_t shipIndex);

// The player controller instance ("cplayerctrl2") of an object, or null.
world::CCtrl2Instance* PlayerControllerOf(const core::CBase* object);
// The first health controller instance of an object, or null.
sim::CHealthCtrl2Instance* HealthOf(const core::CBase* object);
// A ship's health in percent for the spawn message: 100 when inactive or without health, 0 for a maximum of 0.
float HealthPercentOf(const world::CObj& ship);
// Rebuilds a contact from the wire and hands it to the collision manager, which checks its objects.
bool ApplyNetContact(const core::NetContact& contact);
// Whether the object's class is the named class or derives from it.
bool IsOfClass(const core::CBase* object, const char* className);

} // namespace net
