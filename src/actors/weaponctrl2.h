#pragma once
// The guided-weapon controller ("cweaponctrl2", below "cphysicsctrl2"): every projectile and blast flies under
// one. What all shots of a kind share (damage, guidance limits, aiming defaults) sits on the template; what is
// per shot sits on the instance: who fired it (the generator), what a guided shot chases, and its guidance clock.
//
// Per frame: a physics step; a shot that has gone off the terrain returns to its pool (Exit) rather than being
// deleted; a guided shot, once its guided delay is over, turns toward where its target will be when it arrives,
// never faster than its turn speed. Generator and target are held by handle since either may die mid-flight; a
// dead one simply reads as none. Game thread only.
#include <cstdint>

#include "core/commandprototype.h"
#include "math/types.h"
#include "sim/physicsctrl2.h"
#include "world/interfaces.h"

namespace world {
class CObj;
}

namespace actors {

// cos 2 degrees: the cone inside which weapon systems turn an unguided shot toward its aim.
inline constexpr float DefaultShotFocusCosine = 0.99939083f;

// How a shot is guided and aimed: the template's defaults, copied into each shot's instance, where a script may
// change them for that one shot.
struct ShotGuidance {
    bool guided = false;
    float cosFocusAngle = DefaultShotFocusCosine;
    float focusStrew = 1.0f;   // the random spread, times the target's bounding radius
    float guidedDelay = 0.25f; // seconds after launch before guidance starts
};

class CWeaponCtrl2 : public sim::CPhysicsCtrl2, public ShotGuidance {
public:
    static constexpr float DefaultCosFocusAngle = DefaultShotFocusCosine;

    // Makes a CWeaponCtrl2Instance when given none, lets the physics template fill it, then copies the shot
    // guidance into it.
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    float hitPoints = 0;          // the damage of a hit (a blast's at its centre)
    float turnSpeed = 1.5707964f; // radians per second
    float cosViewAngle = 0;       // a guided projectile steers only toward aims whose cosine is above this
    float homingBoost = 0;        // stored only

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

class CWeaponCtrl2Instance : public sim::CPhysicsCtrl2Instance, public world::IWeaponHit, public ShotGuidance {
public:
    // A shot left to itself scatters twice as wide as the template's default.
    CWeaponCtrl2Instance() { focusStrew = 2.0f; }

    static constexpr float HomingForce = 10000000.0f;

    // Guided time 0, active, at rest; then the template's "init".
    bool Init() override;
    // Hands the projectile back to its pool (after its pre-exit time under the scene root when there is one),
    // fires the template's "exit" and deactivates the instance.
    bool Exit() override;
    // The physics step; then the projectile ends when it is outside the terrain map, and a guided one homes.
    // False when the projectile ended or is inactive.
    bool Update(float dt) override;
    // Turns the forward axis toward the target's intercept point and pushes the projectile along it.
    void Home(float dt);
    // Sets the object's rotation so that its forward axis runs along w, its up axis on the world-up side.
    void OrientAlong(const math::Vec3& w);

    world::IWeaponHit* AsWeapon() override { return this; }
    float GetHitPoints() const override;
    uint32_t GetShooter() const override;
    float GetRange() const override;

    // The template as a weapon template, or null once it is gone.
    CWeaponCtrl2* WeaponTemplate() const;
    // The generator and the target, or null when unset or deleted.
    world::CObj* Generator() const;
    world::CObj* Target() const;
    // Sets the generator (null clears it).
    void SetGenerator(world::CObj* object);
    void SetTarget(world::CObj* object);
    uint32_t GeneratorHandle() const { return generator_; }
    uint32_t TargetHandle() const { return target_; }

    float guidedTime = 0;

private:
    uint32_t generator_ = 0;
    uint32_t target_ = 0;
};

// The guidance controller instance attached to the object (the first of class "cweaponctrl2"), or null.
CWeaponCtrl2Instance* FindWeaponCtrl(const world::CObj* object);

} // namespace actors
