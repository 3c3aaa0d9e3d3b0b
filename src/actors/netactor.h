#pragma once
// What a network game asks of the actors. The game server carries out a client's shot requests and the client
// replays the host's shots; both reach the weapon system ("cweaponsys") and the player's ship controller
// ("cplayerctrl2") of an object through these interfaces, which those classes implement. An object without them
// simply does not shoot over the network.
#include <cstdint>

#include "core/interfaces.h"
#include "math/types.h"

namespace actors {

class INetWeaponSystem {
public:
    virtual ~INetWeaponSystem() = default;
    // The number of weapon slots; a slot index from the wire is checked against it.
    virtual uint32_t NetSlotCount() const = 0;
    // Seconds between two shots of the slot; 0 for a slot that does not exist.
    virtual float NetShotInterval(uint32_t slot) const = 0;
    // Why the slot could not fire now, its interval aside (the host times a client's requests itself): null when
    // it can (the weapon system is active, the slot exists and the ammunition is there).
    virtual const char* NetCannotFire(uint32_t slot) = 0;
    // The host, on a client's request whose timing it has checked: fires as asked (and tells every client, 35 and
    // 37). False when nothing fired.
    virtual bool NetFireAtTarget(uint32_t target, uint32_t slot) = 0;
    virtual bool NetFireAtPoint(const math::Vec3& origin, const math::Vec3& direction, float distance,
                                uint32_t slot) = 0;
    // A client: the host's shot again, with the projectile the host took from the pool.
    virtual bool ReplayFireAtTarget(const core::NetShotAtTarget& shot) = 0;
    virtual bool ReplayFireAtPoint(const core::NetShotAtPoint& shot) = 0;
};

// The player controller instance of a ship.
class INetShipControl {
public:
    virtual ~INetShipControl() = default;
    // A charged shot from the network: from a client's request on the host (fromClient, which also tells every
    // client) or the host's shot replayed on a client. True when any shot fired.
    virtual bool FireFromNet(const core::NetPlayerShot& shot, bool fromClient) = 0;
    // Whether the weapon group could fire a shot now: its first weapon system exists, is active and has
    // ammunition (the host checks a client's fire request against its own copy of the ship).
    virtual bool CanFireGroup(uint32_t group) const = 0;
    // "objlockoff" and no locked target (the host's respawn).
    virtual void UnlockObject() = 0;
    // The host keeps a client's ship on the ground: ground contact without crash handling, then the altitude
    // band.
    virtual void UpdateRemoteShip(float dt, bool collisionOn) = 0;
    // The object of the handle is the ship's aimed target, or what its aiming probe hit in the last step (the
    // network ships show their name tags to the player aiming at them).
    virtual bool IsAimedAt(uint32_t handle) const = 0;
};

} // namespace actors
