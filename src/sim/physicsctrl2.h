#pragma once
// The physics controller ("cphysicsctrl2", below "chealthctrl2", so every physics controller also carries
// health): moves a scene object as a body with mass. Each frame it adds up quadratic drag, linear damping, gravity
// and the applied force and torque, then steps the body with the midpoint rule in 0.01 s slices (the frame's last
// slice is whatever remains), so the motion does not depend on the frame rate. Speeds are capped, linear and
// angular, before the pose goes back to the object. Inertia is the unit matrix, so angular momentum is angular
// velocity.
//
// The template holds the body's constants (drag, damping, mass, speed limits), stored as the force computation
// uses them: drag and damping negated, gravity as a force. Position and orientation are read from the object at
// the start of every frame's integration, so whoever moves the object between frames moves the body; momenta
// persist. A plain physics controller (not one derived from it) also fires "map_coll" or "water_coll" in every
// frame in which its object is within 18 units above the terrain's cell maximum or the water.
//
// Units: scripts give metres, metres per second and degrees; the world has 10 units per metre and radians;
// gravity is 98.1 units per second squared. The AI pilot, the player ship and guided projectiles derive their
// controllers from these classes and replace the force computation. Game thread only.
#include <cstdint>

#include "core/commandprototype.h"
#include "math/types.h"
#include "sim/healthctrl2.h"
#include "world/interfaces.h"

namespace sim {

enum class MassDistribution : uint8_t { Point = 0, Body = 1 };

class CPhysicsCtrl2 : public CHealthCtrl2 {
public:
    static constexpr float Gravity = 9.81f * 10.0f;
    static constexpr float UnitsPerMetre = 10.0f;
    // Within this height above the terrain or the water, a plain physics controller fires its events.
    static constexpr float NearGround = 18.0f;

    // With none, makes a physics instance at rest; then fills its health part. A given instance keeps its
    // physics fields.
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    // Takes a mass with its inverse and its weight; false (nothing changed) for one that cannot be integrated: 0,
    // or a mass, inverse or weight beyond the float range.
    bool SetMass(float value);

    float quadraticDrag = 0;      // stored negated
    float linearDamping = -0.15f; // -k x the mass at the time it was set
    math::Vec3 angularDamping{-0.35f, -0.35f, -0.35f};
    float gravityForce = -Gravity; // along y: -98.1 x mass
    float mass = 1;
    float inverseMass = 1;
    MassDistribution massDistribution = MassDistribution::Point; // stored only: both move alike
    float maxSpeed = 500;                                        // units per second
    float maxSpeedSquared = 250000;
    math::Vec3 maxAngularSpeed{0.87266463f, 0.87266463f, 0.87266463f}; // radians per second, per axis

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

class CPhysicsCtrl2Instance : public CHealthCtrl2Instance, public world::IPhysicsMotion {
public:
    static constexpr float Step = 0.01f;
    // The most steps one frame takes: ten seconds of game time. A longer frame (a time scale in the hundreds) moves
    // the body as far as these take it; with no bound, a frame time past 2^24 steps would never be stepped through.
    static constexpr int MaxSteps = 1000;

    // Momenta to zero, then the template's "init" for this instance.
    bool Init() override;
    // The health step; when active, the ground and water events of a plain physics controller, then Integrate.
    bool Update(float dt) override;

    // The frame's steps (at most MaxSteps), from the object's position and rotation back to them. A step whose
    // result leaves the float range is not taken, nor are the frame's steps after it.
    virtual void Integrate(float dt);
    // Force and torque from the velocities: drag, damping, gravity, then the applied force and torque.
    virtual void ComputeForces();
    // Velocity from momentum, then the speed limit (rescaling momentum) and the per-axis angular limit.
    virtual void UpdateVelocities();

    // Momentum := v x mass; the velocity follows at the next UpdateVelocities. False, with nothing changed, when
    // that momentum leaves the float range.
    bool SetLinearVelocity(const math::Vec3& v);
    // The template as a physics template, or null once it is gone.
    CPhysicsCtrl2* PhysicsTemplate() const;

    // The steps Integrate took since the instance was made: what the body's physics cost the frames.
    uint64_t StepsTaken() const { return stepsTaken_; }

    // How fast the body moves, for the camera that trails it.
    math::Vec3 GetVelocity() const override { return velocity; }
    float GetMaxSpeed() const override {
        const CPhysicsCtrl2* t = PhysicsTemplate();
        return t != nullptr ? t->maxSpeed : 0.0f;
    }

    math::Vec3 position;
    math::Quat orientation;
    math::Vec3 momentum;
    math::Vec3 angularMomentum;
    math::Vec3 appliedForce; // world; stays until replaced
    math::Vec3 appliedTorque;
    math::Vec3 velocity;        // units per second
    math::Vec3 angularVelocity; // radians per second
    math::Vec3 force;           // of the last force computation
    math::Vec3 torque;

private:
    // "map_coll" or "water_coll" when the object is near the ground or the water; false when the event deleted
    // the object.
    bool FireProximityEvents();
    // Pose, momenta and velocities all within the float range.
    bool StateIsFinite() const;

    uint64_t stepsTaken_ = 0;
};

} // namespace sim
