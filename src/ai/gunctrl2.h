#pragma once
// The gun turret's controller ("cgunctrl2", below "chealthctrl2"): a stationary gun is a scene object with a
// turret part that turns about its up axis (yaw), a mount part below it that tilts about its right axis (pitch)
// and weapon systems below the barrel. The template holds the script-set defaults; each gun object gets a
// CGunCtrl2Instance, which is also the gun's health.
//
// An instance picks targets from an object container, decides with a bound state machine what to do (it is the
// machine's host: fsmhost.h), turns turret and mount toward an aim point within their limits, checks the line of
// sight with a terrain feeler under its first weapon system, and fires its weapon systems in bursts. Scripts
// hear of it through the template's events "fire", "fireoff", "insight" and "outofsight", each run with the
// instance current, and through the state events of the machine.
//
// Everything the instance refers to (target, container, parts, weapon systems, feeler, machine) is a tree
// object that scripts may delete at any time, so each is held by handle and looked up when used; a deleted one
// counts as none. Game thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "actors/interfaces.h"
#include "actors/shipmodel.h"
#include "ai/fsmhost.h"
#include "core/commandprototype.h"
#include "math/types.h"
#include "sim/healthctrl2.h"

namespace sim {
class CFeeler;
class CObjContainer;
} // namespace sim

namespace world {
class CObj;
}

namespace actors {

class CFSM;

enum class GunBehaviour : int32_t { Attack = 1, LongRangeAttack = 2, Idle = 4, Watch = 5 };

// The settings a template gives each new instance, which "both" commands then change per instance.
struct GunSettings {
    float turretLower = -0.7853982f; // radians from the parent's forward axis; negative is left
    float turretUpper = 0.7853982f;
    float mountUpper = 0.7853982f; // radians; positive is up
    float mountLower = -0.7853982f;
    float range = 2000;
    float turretTolerance = 0.999f; // cosine: aimed while the target lies within the half angle
    float turnSpeed = 1.5707964f;   // radians per second
    float turretViewCos = 0;        // cos(90 degrees), kept as computed (about -4e-8)
    float delayOnFire = 0;          // seconds of pause after a burst
    float wsTolerance = 0.9f;       // cosine: the first weapon system must point this close to the aim point

    // "setfireability" changes it on the template or on the current instance alike.
    void SetFireAbility(bool on) { fireAbility = on; }
    bool FireAbility() const { return fireAbility; }
    float MountTolerance() const { return mountTolerance; }
    float MountViewCosine() const { return mountViewCos; }

private:
    // The guns and their templates are the only ones to touch these.
    friend class CGunCtrl2;
    friend class CGunCtrl2Instance;
    friend class CPlayerGunCtrl2Instance;

    float mountTolerance = 0.999f; // as the turret's, for the mount
    float mountViewCos = 0;
    bool considerHeight = true;
    bool fireAbility = true;
};

class CGunCtrl2Instance;

class CGunCtrl2 : public sim::CHealthCtrl2 {
public:
    CGunCtrl2();

    // With none, makes a gun instance; then the health part, then the gun settings. Switching the fire ability
    // off in the defaults fires "fireoff" on the template.
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    GunSettings settings;
    int32_t roundCount = 1;     // rounds per burst, 1 ... 50
    float roundVariance = 0.2f; // how far a burst's length strays from the round count, 0 ... 1

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

protected:
    // The gun part of Instantiate, for the player gun's template.
    void FillGunPart(CGunCtrl2Instance& instance);
};

class CGunCtrl2Instance : public sim::CHealthCtrl2Instance, public IFSMHost, public IRearGun, public HitRecord {
public:
    static constexpr int32_t NoTarget = 0x7FFFFFFF;

    CGunCtrl2Instance();
    ~CGunCtrl2Instance() override = default;

    // Switches the feeler off whatever the flag (the next update switches it on again), then stores the flag.
    void SetActive(bool on) override;
    // The frame step; always true.
    bool Update(float dt) override;
    // A hit on the gun's object: the hit flag and count that the "hit" conditions test.
    void NoteHit() override { RecordHit(); }

    // IFSMHost: the gun's condition tests, with the evaluation's cache.
    FSMTest TestCondition(const FSMCondition& condition) override;

    // Target refresh, aim point, and every 0.2 seconds a decision of the bound machine.
    void EvaluateTransitions(float dt);
    // Range, view cone and the line of sight that the feeler measured in the last collision pass; re-aims the
    // feeler at the point for the next pass.
    bool CanSee(const math::Vec3& point);
    // One turn step toward the aim point: yaw of the turret, pitch of the mount.
    void TurnTurret(float dt);
    void TurnMount(float dt);
    // A burst step of every weapon system toward the aim point; true when the burst ended.
    bool TryFire();
    // A burst step with the weapon systems' own focusing; false when the burst ended.
    bool ForceFire() override;
    // Whether weapon system i points at the point within the tolerance (a cosine) and the point is in range.
    bool AimCheck(size_t index, const math::Vec3& point, float tolerance);
    // Appends a weapon system (once); the first one carries the feeler.
    void AddWeaponSystem(world::CObj* weaponSystem);
    // Adds every weapon system below the barrel's (else the mount's, else the turret's) parent and makes the
    // gun's object their generator root.
    void CollectWeaponSystems();
    void SelectClosestTarget(float range);
    void SelectClosestTargetInView(float range);

    // The objects held by handle; null when none is set or it was deleted.
    world::CObj* Target() const;
    world::CObj* Turret() const;
    world::CObj* Mount() const;
    world::CObj* Barrel() const;
    sim::CFeeler* Feeler() const;
    sim::CObjContainer* TargetContainer() const;
    CFSM* Machine() const;
    world::CObj* WeaponSystem(size_t index) const;
    size_t WeaponSystemCount() const { return weaponSystems_.size(); }
    const math::Vec3& AimPoint() const { return aimPoint; }

    void SetTarget(world::CObj* object);
    void SetTargetContainer(sim::CObjContainer* container);
    void SetTurret(world::CObj* object);
    void SetMount(world::CObj* object);
    void SetBarrel(world::CObj* object);
    // Binds the machine: the instance keeps it and becomes its host, then the machine's "init".
    void BindMachine(CFSM* fsm, CGunCtrl2* host);
    void BindData(core::CBase* object) { dataBinding_ = object != nullptr ? object->GetHandle() : 0; }
    bool HasDataBinding() const { return dataBinding_ != 0; }
    void SetRange(float value);
    // Switching line of sight on activates an existing feeler.
    void SetConsiderHeight(bool on);
    // The burst length after a burst: the round count, strayed by the variance with a draw r in 0 ... 1.
    static int32_t BurstLength(int32_t roundCount, float variance, float r);

    // "setcontainertarget": the position in the target container of the element with that name.
    void SetTargetIndex(int32_t index) { targetIndex = index; }

    GunSettings settings;
    float rangeSq = 4000000;
    bool aimed = false;
    bool inSight = false;
    float timeInState = 0;
    float decisionTimer = 0;
    int32_t roundsLeft = 1;
    GunBehaviour behaviour = GunBehaviour::Idle;

protected:
    // The axes of the part that aims (the player gun takes them from its barrel).
    math::Vec3 forward{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};

    // The gun's own frame work behind the health step and the camera culling.
    void RunFrame(float dt);
    void RunBehaviour(float dt);
    // Fires the template event on behalf of this instance; false when the gun's object went with the script.
    bool Fire(const char* event);
    // "fireoff" when firing, "outofsight" when in sight: the flags follow the events.
    bool StopFiring();
    bool LoseSight();
    bool GainSight();
    bool Alive() const { return GetObject() != nullptr; }
    // The condition tests that share one computation per evaluation.
    bool Cached(FSMConditionCode code, bool (CGunCtrl2Instance::*test)());
    bool SeesTarget();
    bool TargetInRange(float rangeSquared);
    bool HasPotentialTargets();
    bool PlayerInRange(float rangeSquared);
    bool HitByPlayer();
    void TurnPart(world::CObj* part, bool yaw, float dt);

private:
    bool firing = false;
    float fireDelay = 0; // seconds left of the pause after a burst
    int32_t targetIndex = NoTarget;
    math::Vec3 aimPoint;
    // What the feeler reported in the last collision pass, taken at the start of the update.
    bool feelerHit = false;
    float feelerHitDistance = 0;
    uint32_t machine_ = 0;
    uint32_t dataBinding_ = 0;
    uint32_t turret_ = 0, mount_ = 0, barrel_ = 0;
    uint32_t container_ = 0;
    uint32_t target_ = 0;
    uint32_t feeler_ = 0;
    std::vector<uint32_t> weaponSystems_;
    // Condition results of the current evaluation: 2 not computed, 1 true, 0 false.
    std::array<uint8_t, FSMConditionCodeCount> cache_{};
};

// The gun instance behind a controller instance, or null.
CGunCtrl2Instance* AsGunInstance(world::CCtrl2Instance* instance);

} // namespace actors
