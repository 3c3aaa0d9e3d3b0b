#pragma once
// A ground-vehicle model beside the physics controller: the simple rigid-body controller "cvphysicsctrl2"
// (below "chealthctrl2"), the wheeled vehicle controller "cvehiclectrl2" built on it, and the vehicle system
// "cvehiclesys" that collects wheel contacts.
//
// Their per-frame update is only the health step: nothing drives the wheel probe, the wheel forces or the force
// step, no command fills the wheel table, and the wheel forces are computed but act on nothing. The operations
// are kept so that the model is there for whoever drives it.
//
// Because the registry lists "cphysicsctrl2" as the vehicle's parent, name lookup offers the physics commands
// on vehicle templates and, via "ctrlcmd", on vehicle instances too; neither carries the physics fields, so those
// commands refuse them. The health commands work on both. Game thread only.
#include <cstdint>
#include <vector>

#include "core/base.h"
#include "math/types.h"
#include "sim/healthctrl2.h"
#include "sim/services.h"

namespace sim {

class CVPhysicsCtrl2 : public CHealthCtrl2 {
public:
    // With none, makes a simple body at rest; then fills its health part.
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    static inline core::CClassDescriptor* Descriptor = nullptr;
};

class CVPhysicsCtrl2Instance : public CHealthCtrl2Instance {
public:
    // The health step only; returns IsActive.
    bool Update(float dt) override;

    // The force step: weight and velocity damping in proportion to the mass, and spin damping when the spin
    // matrix can be inverted (it is replaced by its inverse). Nothing unless the force gate is above 0.
    void ApplyGravity(float dt);
    // velocity + angular velocity x (p - position).
    math::Vec3 PointVelocity(const math::Vec3& p) const;

    float mass = 0;
    float forceGate = 0;
    math::Vec3 position;
    math::Quat orientation;
    math::Vec3 velocity;
    math::Vec3 angularVelocity;
    math::Mat3 spin;
    math::Vec3 force;
    math::Vec3 torque;
};

class CVehicleCtrl2 : public CVPhysicsCtrl2 {
public:
    // With none, makes a vehicle instance without wheels; then the simple body's fill.
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    static inline core::CClassDescriptor* Descriptor = nullptr;
};

struct Wheel {
    math::Vec3 point;           // attachment in the object's frame
    float suspensionLength = 0; // at rest, along the object's down axis
    float currentLength = 0;    // after the last probe
    math::Vec3 contact;         // ground point of the last probe (world)
    float ratio = 1;            // rest length / distance to the ground point: below 1 means the wheel touches
};

class CVehicleCtrl2Instance : public CVPhysicsCtrl2Instance {
public:
    static constexpr int32_t ContactKind = 3;
    static constexpr float ContactFactor = 5.0f;

    // Casts every wheel's suspension down onto the terrain, and records a contact with the vehicle system for
    // each touching wheel pair (0, 1), (2, 3), (4, 5). Nothing without an object.
    void ProbeWheels(float dt);
    // The force step, then each touching wheel's force from its suspension, its side slip and (rear wheels)
    // the throttle, into wheelForces. Nothing without an object.
    void ComputeWheelForces(float dt);

    std::vector<Wheel> wheels;
    float steering = 0; // radians about the world y axis, turning the front wheels' side axis
    float throttle = 0;
    // The force of each wheel in the last ComputeWheelForces (zero for a wheel off the ground); applied to
    // nothing.
    std::vector<math::Vec3> wheelForces;
};

// A wheel contact collected by the vehicle system.
struct VehicleContact {
    int32_t kind = 0;
    uint32_t word = 0;
    uint32_t vehicle = 0; // the handle of the object whose vehicle controller made it
    math::Vec3 point;
    math::Vec3 direction;
    float factor = 0;
};

// CVehicleSys ("cvehiclesys", below "cbase"): one object at a time, reached through sim::GetVehicleSys(). It
// owns the contact records the wheels add; nothing reads them yet.
class CVehicleSys : public core::CBase {
public:
    CVehicleSys() = default;
    ~CVehicleSys() override = default;

    // A record with the word and the vehicle's object handle, the rest zero.
    VehicleContact& AddContact(uint32_t word, uint32_t vehicle);
    const std::vector<VehicleContact>& Contacts() const { return contacts_; }

    uint32_t word = 0; // given to every contact; never set

    static inline core::CClassDescriptor* Descriptor = nullptr;

private:
    std::vector<VehicleContact> contacts_;

    // In its slot for its whole life; declared last, so it leaves it before any member goes.
    core::ServiceAttachment<CVehicleSys> attached_{vehicleSysSlot, this};
};

} // namespace sim
