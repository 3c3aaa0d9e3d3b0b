#pragma once
// Replication records. Whichever machine owns an object holds the sending record for it, which writes the
// object's state into a message 29 every 50 ms. Every other machine gets a receiving record when the first such
// message arrives; it stores each update with two times, the sender's stamp and when it came in here, and once a
// frame moves the local copy of the object to match.
//
// The kind of record follows from the controllers on the object (ChooseSyncKind), so every machine picks the
// same kind for the same object and reads the fields the sender wrote:
//   - PlayerSyncObject (a player controller): position, rotation, scale if changed, velocities, flight
//     controls, turret and flight mode, extrapolated from the latest sample;
//   - PhysicsSyncObject (a physics controller): position, rotation, scale if changed, velocities,
//     extrapolated from the latest sample;
//   - SplineSyncObject (a spline animation controller): position and rotation when changed and a flag while the
//     animation does not run, moved linearly from the latest target;
//   - SyncObject (none of these): position, rotation and scale, set at once on receipt.
//
// A record refers to its object by handle and to its controller through the object, looked up at every use, so
// an object or controller that goes away is simply not found. What a record reads and drives is the engine's own
// controller: the physics controller's velocities (an AI pilot's too, whose controller is one), the player
// controller's flight controls and flight mode, and the gun controller of the ship's rear turret. Times are seconds
// of the network clock. Game thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "math/types.h"
#include "net/messages.h"

namespace core {
class CClassDescriptor;
}

namespace world {
class CObj;
class CCtrl2Instance;
} // namespace world

namespace sim {
class CPhysicsCtrl2Instance;
}

namespace actors {
class CPlayerCtrl2Instance;
}

namespace net {

// A ship's control inputs as its animations read them, each -1..1 (engine targets 0..1).
struct PlayerControls {
    float leftFlap = 0;
    float rightFlap = 0;
    float leftEngineSpeed = 0;
    float leftEngineTarget = 1;
    float rightEngineSpeed = 0;
    float rightEngineTarget = 1;
    float gunHatch = 0;
};

SyncKind ChooseSyncKind(const world::CObj& object);

class SyncObject {
public:
    explicit SyncObject(world::CObj& object);
    virtual ~SyncObject() = default;
    SyncObject(const SyncObject&) = delete;
    SyncObject& operator=(const SyncObject&) = delete;

    virtual SyncKind Kind() const { return SyncKind::Plain; }
    // Fills a message 29 with the object's state; true when it is to be sent.
    virtual bool Serialize(NetMessage& message);
    // Takes a message 29 received at the local time (seconds); the payload bytes read, 0 when the message does
    // not fit this kind (nothing changes then).
    virtual size_t Deserialize(const NetMessage& message, float receiveTime);
    // Starts a fresh received record before its first message.
    virtual void SetTime(float time);
    // Shows the state at the local network time; once per frame for every received record.
    virtual void Apply(float time);

    uint32_t ObjectId() const { return handle_; }
    // The object, or null once it is gone.
    world::CObj* Object() const;

    // The latest state sent (own record) or received (received record).
    math::Vec3 position;
    math::Quat rotation;
    float scale = 1;
    float sampleTime = 0;  // the sender's stamp of the latest message, in seconds
    float receiveTime = 0; // the local time at which it was taken

protected:
    // The instance of the controller class that decided the kind, or null.
    world::CCtrl2Instance* Controller() const;
    // Head and plain fields of an own record: position and rotation always, the scale when it changed.
    bool GatherPlain(ObjectState& state);

    uint32_t handle_;
    const core::CClassDescriptor* controllerClass_ = nullptr;
    bool scaleSent_ = false;
};

class SplineSyncObject : public SyncObject {
public:
    explicit SplineSyncObject(world::CObj& object);
    SyncKind Kind() const override { return SyncKind::Spline; }
    bool Serialize(NetMessage& message) override;
    size_t Deserialize(const NetMessage& message, float receiveTime) override;
    void SetTime(float time) override;
    void Apply(float time) override;

    float previousSampleTime = 0;
    float previousReceiveTime = 0;
    math::Vec3 startPosition; // P0; the target P1 is `position`
    math::Quat startRotation; // Q0; the target Q1 is `rotation`
    math::Vec3 velocity;
    bool running = false;
};

class PhysicsSyncObject : public SyncObject {
public:
    explicit PhysicsSyncObject(world::CObj& object);
    SyncKind Kind() const override { return SyncKind::Physics; }
    bool Serialize(NetMessage& message) override;
    size_t Deserialize(const NetMessage& message, float receiveTime) override;
    void SetTime(float time) override;
    void Apply(float time) override;

    math::Vec3 linearVelocity;  // V1
    math::Vec3 angularVelocity; // W1
    float previousSampleTime = 0;
    float previousReceiveTime = 0;
    math::Vec3 previousPosition; // P0
    math::Quat previousRotation; // Q0
    float previousScale = 1;
    math::Vec3 previousLinearVelocity;  // V0
    math::Vec3 previousAngularVelocity; // W0
    float extrapolationTime = 0;

protected:
    // The physics head of an own record (plain fields, then the velocities), and of a received one.
    void GatherPhysics(ObjectState& state);
    void TakePhysics(const ObjectState& state, float receiveTime, float stamp);
    // The object's physics controller instance (an AI pilot's or a ship's alike), or null.
    sim::CPhysicsCtrl2Instance* Body() const;

    math::Vec3 sentLinearVelocity_;
    math::Vec3 sentAngularVelocity_;
};

class PlayerSyncObject final : public PhysicsSyncObject {
public:
    explicit PlayerSyncObject(world::CObj& object);
    SyncKind Kind() const override { return SyncKind::Player; }
    bool Serialize(NetMessage& message) override;
    size_t Deserialize(const NetMessage& message, float receiveTime) override;
    // Also brings the copy to hover, the mode a fresh record holds (unless the ship flies only as a jet): the sender
    // sends its mode only when it differs from hover, so a pooled ship that an earlier pilot left in jet would
    // otherwise stay in jet here.
    void SetTime(float time) override;
    void Apply(float time) override;

    PlayerControls controls; // the values sent last (own record) or received (received record)
    int32_t flightMode = 0;

private:
    // The ship's player controller instance, or null.
    actors::CPlayerCtrl2Instance* Pilot() const;
};

// A record of the kind the object's controllers call for.
std::unique_ptr<SyncObject> CreateSyncObject(world::CObj& object);

// The records of one side, by object id (own records or received records of a server or a client).
class SyncTable {
public:
    using Map = std::map<uint32_t, std::unique_ptr<SyncObject>>;

    // The object's record, made of its kind unless the table holds one for the object already.
    SyncObject* Add(world::CObj& object);
    bool Remove(uint32_t id);
    SyncObject* Find(uint32_t id) const;
    void Clear() { records_.clear(); }
    size_t Size() const { return records_.size(); }
    const Map& Records() const { return records_; }

    // Serialises every record in ascending id order, handing each message that is to be sent to `send`.
    template <class Send> void SerializeAll(Send&& send) {
        for (auto& [id, record] : records_) {
            NetMessage message;
            if (record->Serialize(message))
                send(message);
        }
    }
    void ApplyAll(float time);
    // Takes a received message 29 at time t. The first message of an object makes its record, started at
    // t - 0.1 with a first take at `firstTake`. False (nothing changes) when the object does not exist or the
    // message does not fit its kind.
    bool Receive(const NetMessage& message, float t, float firstTake);

private:
    Map records_;
};

} // namespace net
