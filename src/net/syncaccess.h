#pragma once
// What replication reads from and drives on the controllers of a replicated object: the velocities of its
// physics controller, and the flight controls, turret and flight mode of its player controller. A controller
// instance offers them by implementing these interfaces; replication finds them on the instance that decides
// the object's kind of record (SyncPhysicsOf, SyncPlayerOf), and an instance without them replicates as one
// at rest (no velocity, no controls).
#include <cstdint>

#include "math/types.h"

namespace world {
class CCtrl2Instance;
}

namespace net {

class IPhysicsSync {
public:
    virtual ~IPhysicsSync() = default;
    virtual math::Vec3 GetLinearVelocity() const = 0;
    virtual math::Vec3 GetAngularVelocity() const = 0;
    virtual void SetLinearVelocity(const math::Vec3& velocity) = 0;
};

// The ship's control inputs as its animations read them, each -1..1 (engine targets 0..1).
struct PlayerControls {
    float leftFlap = 0;
    float rightFlap = 0;
    float leftEngineSpeed = 0;
    float leftEngineTarget = 1;
    float rightEngineSpeed = 0;
    float rightEngineTarget = 1;
    float gunHatch = 0;
};

class IPlayerSync : public IPhysicsSync {
public:
    virtual PlayerControls GetControls() const = 0;
    // The linked turret's current target and behaviour; false without a linked turret whose gun controller is
    // active.
    virtual bool GetTurret(uint32_t& target, uint8_t& behaviour) const = 0;
    // Aims the linked turret (clearing its target container, target and target index first); nothing without a
    // linked turret with a gun controller.
    virtual void SetTurret(uint32_t target, uint8_t behaviour) = 0;
    // FlightMode: 0 hover, 1 jet.
    virtual int32_t GetFlightMode() const = 0;
    virtual void SetFlightMode(int32_t mode) = 0;
    virtual void DriveLeftFlap(float value) = 0;
    virtual void DriveRightFlap(float value) = 0;
    virtual void DriveLeftEngine(float speed, float target) = 0;
    virtual void DriveRightEngine(float speed, float target) = 0;
    virtual void DriveGunHatch(float value, float speed) = 0;
};

IPhysicsSync* SyncPhysicsOf(world::CCtrl2Instance* instance);
IPlayerSync* SyncPlayerOf(world::CCtrl2Instance* instance);

} // namespace net
