#pragma once
// The AI pilot ("caictrl2", below "cphysicsctrl2"): flies a scene object as a rigid body whose forces the pilot
// sets, decides with a bound state machine and fires the ship's weapon systems.
//
// CAICtrl2 is the template: its commands set the defaults that each attached ship copies when it is created
// (forces, view cone, waypoints, ranges, containers); a few values (the height band, the jet ceiling, the
// collision-avoid range, the feeler length, the thrusts a crash or an escort restores) every ship keeps
// reading from the template, so changing them changes every ship at once.
//
// CAICtrl2Instance is one ship's pilot. Every frame it re-aims one of its five feelers, lets the physics
// integrate the forces of the last frame, clears its accumulators, adds the jet thrust, caches the ship's axes,
// then (with a bound machine) runs the decision pass every 0.1 s, fires "run" on the current state and runs the
// step of its behaviour, which steers by adding forces and torques (aisteering.cpp), flies the behaviours
// (aibehaviours.cpp) and senses (aisensing.cpp).
//
// Every object the pilot refers to across frames (target, escort, destination object, containers, weapon
// systems, state machines, feelers) is held by handle and looked up when used, so a deleted one is simply not
// found; a deleted destination object ends the behaviour that flew to it. Script events run with this instance
// as the template's current instance and may delete anything, the ship included: the frame stops when its ship
// or template is gone. Game thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actors/interfaces.h"
#include "actors/playerctrl2.h"
#include "actors/shipmodel.h"
#include "ai/fsmhost.h"
#include "core/commandprototype.h"
#include "math/types.h"
#include "sim/physicsctrl2.h"

namespace world {
class CObj;
class ContactRecord;
} // namespace world

namespace sim {
class CObjContainer;
class CFeeler;
class CSplineAnimCtrl2Instance;
} // namespace sim

namespace actors {

class CFSM;

enum class AIBehaviour : int32_t {
    Escort = 0,
    Patrol = 1,
    Attack = 3,
    Escape = 4,
    MoveTo = 5,
    Break = 6,
    Idle = 7,
    CrashIdle = 8,
    Crash = 10,
    Explosion = 11,
    CircleStrafe = 12,
    Interpolate = 13,
    MoveToFacingTarget = 14,
    MoveToObj = 15,
    Mine = 16,
    SplineAttack = 17,
    SplineEscape = 18,
    SplineMove = 19,
    SplineIdle = 20,
    RammAttack = 21,
};

// The script word of a behaviour, or null for the codes without one.
const char* BehaviourName(AIBehaviour behaviour);
// The behaviour of a script word; false for an unknown word.
bool BehaviourByName(std::string_view name, AIBehaviour& out);

// The five feelers, in slot order.
enum AIFeeler : uint8_t { FeelerFront = 0, FeelerFrontLeft, FeelerFrontRight, FeelerUp, FeelerDown, FeelerCount };

class CAICtrl2 : public sim::CPhysicsCtrl2, public ShipEngines, public ShipHoverBand {
public:
    static constexpr int32_t NoIndex = 2147483647;

    CAICtrl2() = default;

    // With none, makes a new pilot; then the physics part, then the AI settings (see the header comment).
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    bool considerHeight = true;
    FlightMode flightMode = FlightHover;
    float viewCone = 0.7f; // cosine of the half-angle
    float viewDistance = 3840;
    std::vector<math::Vec3> waypoints;
    float waypointRange = 500;
    std::optional<math::Vec3> basePoint;
    uint32_t targetContainer = 0; // handles; 0 for none
    uint32_t escortContainer = 0;
    float wsTolerance = 0.996f; // cosine
    float targetRange = 1000;
    float jetHeightMax = 5000;
    bool fireAbility = true;
    float fireRange = 3500;
    float feelerLength = 1000;
    float escortRange = 500;
    bool adaptTargetHeight = true;
    bool longRangeFire = false;
    float collAvoidRangeSq = 250000;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

// The pilot's state, in the parts of a ship the code follows; handles are 0 for none.

// The flight: the mode and the blend from jet to hover, this frame's accumulated force, thrust and torque, the
// ship's axes cached for the frame, and how the height is kept.
struct AIFlight {
    FlightMode flightMode = FlightHover;
    math::Vec3 forceAcc;
    math::Vec3 torqueAcc; // body frame: x pitch, y yaw, z roll
    float lift = 0;
    bool heightLimited = false;
    bool hoverTransition = false;
    float transitionTimer = 0;

private:
    // The pilot and its template are the only ones to touch these.
    friend class CAICtrl2;
    friend class CAICtrl2Instance;

    float frameThrust = 0;
    math::Vec3 right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};
    bool considerHeight = true;
    bool adaptTargetHeight = true;
    math::Quat savedRotation;
};

// The senses: the view cone and distance, whether the target is in sight, and the five feelers (one re-aimed
// each frame) with what they found and how the ship avoids it.
struct AISenses {
    float viewCone = 0.7f; // cosine of the half-angle
    float viewDistance = 3840;
    std::array<uint32_t, FeelerCount> feelers{};
    bool feelerHit = false;
    uint8_t feelerHitMask = 0;
    float avoidTimer = 0;

private:
    // The pilot and its template are the only ones to touch these.
    friend class CAICtrl2;
    friend class CAICtrl2Instance;

    bool inSight = false;
    uint8_t feelerCursor = 0;
    float feelerLength = 1000;
    bool checkFeelers = true;
    float nearestFeelerHit = 2000;
    uint32_t collAvoidContainer = 0;
};

// The targeting: the target and the escorted ship, the containers they come from, their places there, and the
// ranges within which they count.
struct AITargeting {
    float targetRange = 1000;

private:
    // The pilot and its template are the only ones to touch these.
    friend class CAICtrl2;
    friend class CAICtrl2Instance;

    uint32_t target = 0;
    uint32_t targetContainer = 0;
    int32_t targetIndex = CAICtrl2::NoIndex;
    uint32_t escort = 0;
    float escortRange = 500;
    uint32_t escortContainer = 0;
    int32_t escortIndex = CAICtrl2::NoIndex;
};

// The weapons: the weapon systems, their groups and which of them fire, and when the pilot may fire.
struct AIWeapons {
    std::vector<uint32_t> weaponSystems;
    std::vector<std::vector<int32_t>> weaponGroups;
    float wsTolerance = 0.996f; // cosine
    bool targetInFireRange = false;

private:
    // The pilot and its template are the only ones to touch these.
    friend class CAICtrl2;
    friend class CAICtrl2Instance;

    int32_t currentWeaponSys = 0;
    int32_t currentGroup = 0;
    std::vector<uint8_t> firingFlags;
    float fireRange = 3500;
    bool fireAbility = true;
    bool longRangeFire = false;
};

// The course: the waypoints, the base point, the destination (a point or an object), the interpolated flight
// to an end position and rotation, the flight along a spline, and the side of a circle strafe.
struct AICourse {
    std::vector<math::Vec3> waypoints;
    int32_t waypointIndex = 0;
    std::optional<math::Vec3> basePoint;
    math::Vec3 destination;
    uint32_t destinationObject = 0;
    float interpTime = 5;

    const math::Quat& InterpolationEndRotation() const { return interpEndRotation; }
    float InterpolationEndSpeed() const { return interpEndSpeed; }

private:
    // The pilot and its template are the only ones to touch these.
    friend class CAICtrl2;
    friend class CAICtrl2Instance;

    float waypointRange = 500;
    math::Vec3 interpStartPosition;
    math::Quat interpStartRotation;
    math::Quat interpEndRotation;
    float interpEndSpeed = 0;
    float splineTimeScale = 1;
    uint8_t splineDirection = 1;
    float splineCooldown = 0.5f;
    bool circleStrafeRight = false;
};

// The pilot's mind: its state machines, the behaviour it flies, the decision clock, its name (the hits it took are
// its HitRecord).
struct AIPilot {
    std::vector<uint32_t> machines;
    int32_t currentMachine = -1;
    AIBehaviour behaviour = AIBehaviour::Attack;
    float decisionTimer = 0;
    float timeInState = 0;
    std::string pilotName;
};

// The parts are bases so that each keeps its names on the pilot (scripts' commands, the tests and the steps read
// them as the pilot's own) while the state reads in the groups a ship has.
class CAICtrl2Instance : public sim::CPhysicsCtrl2Instance,
                         public IFSMHost,
                         public IPilotFlight,
                         public ShipEngines,
                         public AIFlight,
                         public AISenses,
                         public AITargeting,
                         public AIWeapons,
                         public AICourse,
                         public AIPilot,
                         public HitRecord {
public:
    static constexpr int32_t NoIndex = CAICtrl2::NoIndex;

    CAICtrl2Instance();

    // ---- life cycle and frame (aictrl2.cpp) ---------------------------------------------------------------
    // Creates the feelers (names already taken keep their old feelers), clears the motion, fires "init".
    bool Init() override;
    // Off switches the feelers off first.
    void SetActive(bool on) override;
    bool Update(float dt) override;
    // The physics forces, then the accumulators of the last behaviour step (torque turned into the world).
    void ComputeForces() override;
    // A weapon hit: the hit flag and one more hit.
    void NoteHit() override;

    void SetBehaviour(AIBehaviour behaviour);
    void DisableFeelers();
    void StepFrame(float dt);
    void RunBehaviour(float dt);
    // The feelers' hit callback for one contact of the feeler with that handle.
    void OnFeelerHit(const world::ContactRecord& contact, uint32_t feeler);
    // Starts the jet-to-hover rotation blend (not while one runs).
    void StartHoverTransition();
    void SetFlightMode(FlightMode mode);
    // IPilotFlight: what a player's ship that collides with this one reads.
    FlightMode PilotFlightMode() const override { return flightMode; }

    // ---- steering (aisteering.cpp) -------------------------------------------------------------------------
    void HoverThrust(float dt, float a);
    void Lift(float dt, float a);
    void HoverStrafe(float dt, float a);
    void Turn(float dt, float a);
    void Pitch(float dt, float a);
    void Roll(float dt, float a);
    void SlowDown(float dt, float x);
    void SpeedUp(float dt, float x);
    void HoverMove(const math::Vec3& point, float dt);
    void JetMove(const math::Vec3& point, float dt);
    void HoverMoveFacing(const math::Vec3& point, float dt);
    void UpdateFireRange();
    void HoverThrustToward(const math::Vec3& point, float dt);
    void HoverApproach(const math::Vec3& point, float dt);
    void HoverTurnToward(const math::Vec3& point, float dt);
    void JetTurnToward(const math::Vec3& point, float dt);
    void HoverHeight(const math::Vec3& point, float dt);
    void JetAltitude(float dt);
    void LandingHeight(float dt);
    bool AvoidObstacles(float dt);

    // ---- behaviours and firing (aibehaviours.cpp) ---------------------------------------------------------
    void DoEscort(float dt);
    void DoPatrol(float dt);
    void DoAttack(float dt);
    void DoEscape(float dt);
    void DoMoveTo(float dt);
    void DoIdle(float dt);
    void DoCrash(float dt);
    void DoExplosion(float dt);
    void DoCircleStrafe(float dt);
    void DoInterpolate(float dt);
    void DoMoveToFacingTarget(float dt);
    void DoMoveToObj(float dt);
    void DoMine(float dt);
    void DoSplineAttack(float dt);
    void DoSplineEscape(float dt);
    void DoSplineMove(float dt);
    void DoSplineIdle(float dt);
    void DoRammAttack(float dt);
    void BeginCrash();
    void BeginCrashIdle();

    void FireDecision(float dt);
    void FireGroup();
    bool FireWeaponSys(int32_t index);
    bool IsWeaponSysAligned(int32_t index, const math::Vec3& point, float cosine);
    void ForceFire(world::CObj* target);
    void FindEscapeDest();
    void FindBreakDest();
    void FindCircleStrafeDir();
    bool TerrainRises(const math::Vec3& point, const math::Vec3& direction, float length);
    world::CObj* FindObstacleInDirection(const math::Vec3& direction, float bound, const char* className);
    world::CObj* CollisionAvoidAhead(const math::Vec3& direction);

    // ---- sensing and conditions (aisensing.cpp) ------------------------------------------------------------
    void EvaluateTransitions(float dt);
    FSMTest TestCondition(const FSMCondition& condition) override;
    bool CanSee(const math::Vec3& point);
    bool IsInsideViewAngle(const math::Vec3& direction);
    bool IsHeadOnVisible(float cosine);
    void SelectClosestTarget(float range);
    void SelectClosestEscort(float range);
    void FindClosestWaypoint();
    // Refreshes target and escort from their containers (an inactive one is dropped).
    void RefreshGoals();

    // ---- lookups --------------------------------------------------------------------------------------------
    CAICtrl2* AITemplate() const;
    world::CObj* Target() const;
    world::CObj* Escort() const;
    world::CObj* DestinationObject() const;
    sim::CObjContainer* TargetContainer() const;
    sim::CObjContainer* EscortContainer() const;
    sim::CObjContainer* CollAvoidContainer() const;
    CFSM* CurrentMachine() const;
    world::CObj* WeaponSys(int32_t index) const;
    sim::CFeeler* Feeler(int slot) const;
    float HealthPercent() const;

    // Drops the target (and its container position).
    void DropTarget() {
        target = 0;
        targetIndex = NoIndex;
    }
    void DropEscort() {
        escort = 0;
        escortIndex = NoIndex;
    }
    void AddWeaponSys(uint32_t handle);
    void GroupWeaponSys(int32_t group, uint32_t handle);
    // "setcurrentwgroup": false, changing nothing, unless 0 <= group < the group count.
    bool SelectWeaponGroup(int32_t group);
    // A new target container drops the target; the one the ship has keeps it.
    void SetTargetContainer(uint32_t handle);
    // The escort is always dropped.
    void SetEscortContainer(uint32_t handle);
    void SetCollAvoidContainer(uint32_t handle) { collAvoidContainer = handle; }
    // The target's position in the target container, refreshed into the target by the next pass.
    void SetTargetIndex(int32_t index) { targetIndex = index; }
    // Off fires "fireoff" after the flag changed.
    void SetFireAbility(bool on);
    // The interpolation starts from where the ship is now, as it is turned now.
    void StartInterpolationHere();
    void SetInterpolationEndRotation(const math::Quat& rotation) { interpEndRotation = rotation; }
    // The interpolation time: the distance from the start to the destination over the present speed; 0 at rest.
    void TimeInterpolationBySpeed();

private:
    // The ship and the template still exist (a script may have removed either).
    bool Alive() const { return GetObject() != nullptr && GetTemplate() != nullptr; }
    void CreateFeelers();
    void ReaimFeeler();
    void ResetFeelers();
    void FeelerReaction(uint8_t mask, float x, bool jet);
    void UpdateFrame(float dt);
    void SplineSteer(const math::Vec3& point, float dt, sim::CSplineAnimCtrl2Instance& spline);
    void SetSplineScale(sim::CSplineAnimCtrl2Instance& spline);
    void SetFiring(int32_t index, bool fired);
    // The weapon systems a firing loop walks: the current group's, or the current weapon system alone.
    std::vector<int32_t> FiringMembers() const;
    // The condition tests by what they ask about; each gives Unsupported for a code that is not its own.
    FSMTest TestTargetCondition(const FSMCondition& c, const math::Vec3& own);
    FSMTest TestEscortCondition(const FSMCondition& c, const math::Vec3& own);
    FSMTest TestCourseCondition(const FSMCondition& c, const math::Vec3& own);
    FSMTest TestShipCondition(const FSMCondition& c, const math::Vec3& own);
};

// The spherical blend of the pilot's rotation changes: the shorter way round (the end negated when the dot
// product is negative), linear when the two are equal; not renormalised.
math::Quat BlendRotation(const math::Quat& from, const math::Quat& to, float s);

// The pilot of a controller instance, or null.
CAICtrl2Instance* AsAIInstance(world::CCtrl2Instance* instance);

} // namespace actors
