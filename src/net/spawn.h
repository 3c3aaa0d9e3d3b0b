#pragma once
// Placing the players' ships of a network game. The ships wait in the object pools "player-N" (N the ship
// type), one per player: "player-N_h000" is the host's, "player-N_h00k" that of the client in slot k - 1. Both
// machines build the pools alike, so a ship has the same handle everywhere.
//
// Each player's ship lands at a place of its own, 800 units over the highest corner of the cell there: the host's
// above the centre of the level map, client slot k's on rings around it (see LandingPoint), so that ships that
// have not yet flown (a client sends where its ship is only once it has loaded the level) never stand inside each
// other and ram each other to pieces. A ship taken from its pool starts whole, whatever its last pilot left of
// it. When a pool lacks the ship asked for, a random smaller ship type is tried, down to type 0.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// Landing places around the centre: place 0 (the host's) is the centre, place k + 1 (client slot k) the
// ((k % 8) + 1)-th of eight points, an eighth of a turn apart, on the ring of radius LandingSpacing x (k / 8 + 1).
// Neighbours on the first ring are about 230 units apart, more than twice the largest ship's sphere.
inline constexpr uint32_t LandingRingPlaces = 8;
inline constexpr float LandingSpacing = 300.0f;
math::Vec3 LandingPoint(uint32_t place);

// Every health controller of the ship back to its maximum, with no event and no message: a pooled ship's new pilot
// starts with a whole ship.
void MakeWhole(const world::CObj& ship);

// The ship of client slot k, taken from its pool to its landing place with player collision (mask 0x36) and its
// player controller off: the client flies it, not the host's controls. Null when no pool holds one.
world::CObj* SpawnClientPlayer(uint32_t shipIndex, uint32_t slot);
// The host's ship: the previous one goes back first; the new one is taken, activated, bound as the level's
// player with its controller on, gets player collision (mask 0x3E), the group "CFG_NET_PLAYERGROUP", the
// local player's name and the Tcl variable "PLAYER". Null when no pool holds one.
world::CObj* SpawnOwnPlayer(uint32_t shipIndex);

// A player's ship leaves the match (its client left, or the host said it did): it goes back to its pool and waits
// there inactive, so that nothing of the level shows or aims at it any more (the radar, the display's marks and the
// level's containers take only active objects) until a spawn takes it again. Another pooled object the host names
// only goes back. False when it was nothing taken out of its pool.
bool RemoveFromMatch(uint32_t ship);

// The longest player's name a match carries: the spawn message holds it with its NUL in 128 bytes, so every machine
// names a player alike.
inline constexpr size_t MaxPlayerName = 127;
// A player's name as the match carries it: its first MaxPlayerName characters, and the setting's default "player"
// for a name of blanks alone, which would name nobody in the scores.
std::string MatchPlayerName(std::string_view name);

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
