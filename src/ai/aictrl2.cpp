/*
 * Runs an AI ship's frame: Update moves the physics on, empties the force accumulators and hands
 * over to StepFrame, and RunBehaviour then lets the state machine decide before one behaviour step
 * steers. What that step adds is folded into the body's force and torque by ComputeForces, so the
 * order inside UpdateFrame decides which frame's steering the physics sees. The feelers work
 * alongside: they are created once, lit one at a time, and report back through a callback that
 * finds the pilot by its ship's handle. Instantiate copies template settings onto a new or
 * existing pilot. Scripts can run in the middle of a frame, so the ship and template are tested
 * again after such calls.
 */
#include "ai/aictrl2.h"

#include <cmath>

#include "ai/fsm.h"
#include "ai/fsmstate.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "sim/collisionrecord.h"
#include "sim/feeler.h"
#include "sim/objcontainer.h"
#include "world/contact.h"
#include "world/heapmgr.h"
#include "world/obj.h"
#include "world/objflags.h"

namespace actors {

namespace {

struct BehaviourWord {
    AIBehaviour behaviour;
    const char* word;
};

// Searched linearly in both directions, so the order of the rows does not matter. Codes 2 and 9
// have no row, which is why BehaviourName can return null.
constexpr BehaviourWord BehaviourWords[] = {
    {AIBehaviour::Escort, "escort"},
    {AIBehaviour::Patrol, "patrol"},
    {AIBehaviour::Attack, "attack"},
    {AIBehaviour::Escape, "escape"},
    {AIBehaviour::MoveTo, "moveto"},
    {AIBehaviour::Break, "break"},
    {AIBehaviour::Idle, "idle"},
    {AIBehaviour::CrashIdle, "crashidle"},
    {AIBehaviour::Crash, "crash"},
    {AIBehaviour::Explosion, "explosion"},
    {AIBehaviour::CircleStrafe, "circlestrafe"},
    {AIBehaviour::Interpolate, "interpolate"},
    {AIBehaviour::MoveToFacingTarget, "movetofacingtarget"},
    {AIBehaviour::MoveToObj, "movetoobj"},
    {AIBehaviour::Mine, "mine"},
    {AIBehaviour::SplineAttack, "splineattack"},
    {AIBehaviour::SplineEscape, "splineescape"},
    {AIBehaviour::SplineMove, "splinemove"},
    {AIBehaviour::SplineIdle, "splineidle"},
    {AIBehaviour::RammAttack, "rammattack"},
};

// The offset is in the ship's own axes; CreateFeelers turns it by the ship's rotation before
// adding it to the ship's position.
struct FeelerSetup {
    const char* name;
    math::Vec3 offset;
    float pitchDegrees; // about the ship's right axis; negative looks up
};

// In slot order (AIFeeler).
constexpr FeelerSetup FeelerSetups[FeelerCount] = {
    {"front_feeler", {0, 0, 150}, 0}, {"front_left_feeler", {-150, 0, 50}, 0}, {"front_right_feeler", {150, 0, 50}, 0},
    {"up_feeler", {0, 50, 0}, -15},   {"down_feeler", {0, -50, 0}, 15},
};
// The order Init creates them in.
constexpr AIFeeler CreationOrder[] = {FeelerFront, FeelerFrontLeft, FeelerFrontRight, FeelerUp, FeelerDown};
// The order the feelers are switched off and reset in.
constexpr AIFeeler ResetOrder[] = {FeelerFront, FeelerUp, FeelerDown, FeelerFrontLeft, FeelerFrontRight};

// The hit callback's data is the ship's handle, never a pointer: the pilot may be gone when a contact arrives.
void FeelerHitCallback(world::ContactRecord& contact, void* data) {
    core::CObjManager* kernel = core::GetObjManager();
    // Undoes the cast made in CreateFeelers, where the 32-bit handle was widened to pointer size.
    const auto ship = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
    world::CObj* object = kernel != nullptr ? world::AsObj(kernel->GetObjectByHandle(ship)) : nullptr;
    // HasSides is asked before contact.first is dereferenced, so the order of these tests matters.
    if (object == nullptr || CAICtrl2::Descriptor == nullptr || !contact.HasSides() || contact.first->node == nullptr)
        return;
    // A ship without an AI pilot gives null here and the contact is ignored.
    if (CAICtrl2Instance* pilot = AsAIInstance(object->FindController(CAICtrl2::Descriptor)))
        pilot->OnFeelerHit(contact, contact.first->node->GetHandle());
}

} // namespace

const char* BehaviourName(AIBehaviour behaviour) {
    for (const BehaviourWord& w : BehaviourWords)
        if (w.behaviour == behaviour)
            return w.word;
    return nullptr;
}

// The match is exact, including case, and out keeps its old value when the word is unknown.
bool BehaviourByName(std::string_view name, AIBehaviour& out) {
    for (const BehaviourWord& w : BehaviourWords)
        if (name == w.word) {
            out = w.behaviour;
            return true;
        }
    return false;
}

CAICtrl2Instance* AsAIInstance(world::CCtrl2Instance* instance) {
    return dynamic_cast<CAICtrl2Instance*>(instance);
}

// ---- template ---------------------------------------------------------------------------------------------

world::CCtrl2Instance* CAICtrl2::Instantiate(world::CCtrl2Instance* instance) {
    const bool fresh = instance == nullptr;
    if (fresh)
        instance = new CAICtrl2Instance;
    CPhysicsCtrl2::Instantiate(instance);
    // The physics settings above reach any controller passed in. One that is not an AI pilot stops
    // here and is returned with those alone.
    CAICtrl2Instance* i = AsAIInstance(instance);
    if (i == nullptr)
        return instance;
    i->considerHeight = considerHeight;
    // Compared before flightMode is overwritten below, since the old mode is needed to see the
    // change. A newly made pilot starts in hover, so only an existing jet pilot begins the blend
    // here.
    if (i->flightMode == FlightJet && flightMode == FlightHover)
        i->StartHoverTransition();
    i->flightMode = flightMode;
    // The target survives when the same container is applied again, whereas the escort below is
    // dropped on every call.
    if (i->targetContainer != targetContainer) {
        i->targetContainer = targetContainer;
        i->DropTarget();
    }
    i->escortContainer = escortContainer;
    i->DropEscort();
    i->waypointRange = waypointRange;
    i->wsTolerance = wsTolerance;
    i->targetRange = targetRange;
    // Appended, not replaced: waypoints the pilot already holds stay in front, so its
    // waypointIndex keeps meaning the same point. Applying a template with 3 waypoints to a pilot
    // that has 2 leaves 5.
    i->waypoints.insert(i->waypoints.end(), waypoints.begin(), waypoints.end());
    // Without a base point in the template the pilot keeps its own. A pilot already flying to a
    // point is redirected to the new one at once.
    if (basePoint) {
        i->basePoint = *basePoint;
        if (i->behaviour == AIBehaviour::MoveTo)
            i->destination = *basePoint;
    }
    i->viewCone = viewCone;
    i->viewDistance = viewDistance;
    // Assigns only the ShipEngines base of the pilot, copying all engine settings in one step; the
    // pilot's other parts are untouched.
    static_cast<ShipEngines&>(*i) = *this;
    // The event needs a template to run on, so an instance that has none yet takes the setting
    // silently.
    if (!fireAbility && i->GetTemplate() != nullptr)
        i->FireEvent("fireoff");
    i->fireAbility = fireAbility;
    i->fireRange = fireRange;
    i->feelerLength = feelerLength;
    i->escortRange = escortRange;
    i->adaptTargetHeight = adaptTargetHeight;
    i->longRangeFire = longRangeFire;
    return instance;
}

// ---- instance life cycle ----------------------------------------------------------------------------------

CAICtrl2Instance::CAICtrl2Instance() {
    // Ships made together do not all decide in the same frame.
    decisionTimer = core::RandUnit() * 0.2f;
}

CAICtrl2* CAICtrl2Instance::AITemplate() const {
    return dynamic_cast<CAICtrl2*>(GetTemplate());
}

void CAICtrl2Instance::NoteHit() {
    RecordHit();
}

// Null covers both a slot number out of range and a feeler that was deleted or never created, so
// callers need only one test.
sim::CFeeler* CAICtrl2Instance::Feeler(int slot) const {
    if (slot < 0 || slot >= FeelerCount)
        return nullptr;
    return core::Resolve<sim::CFeeler>(feelers[slot]);
}

void CAICtrl2Instance::CreateFeelers() {
    world::CObj* ship = GetObject();
    core::CObjManager* kernel = core::GetObjManager();
    if (ship == nullptr || kernel == nullptr)
        return;
    math::Mat3 rotation;
    math::QuatRotationMatrix(ship->GetRotation(), rotation);
    math::Vec3 shipRight;
    math::QuatAxisX(ship->GetRotation(), shipRight);
    for (AIFeeler slot : CreationOrder) {
        const FeelerSetup& setup = FeelerSetups[slot];
        // The ship is the kernel's current object only while the feeler is created. The pop comes
        // before the null test, so a failed creation still leaves the stack balanced.
        kernel->PushCurrent(ship);
        auto* feeler = dynamic_cast<sim::CFeeler*>(kernel->CreateByClassName("cfeeler", setup.name));
        kernel->PopCurrent();
        if (feeler == nullptr)
            continue;
        math::Vec3 offset;
        math::Vec3MulMat3(offset, rotation, setup.offset);
        math::Quat q = ship->GetRotation();
        if (setup.pitchDegrees != 0) {
            math::Quat turn;
            // Degrees to radians: 15 degrees becomes about 0.262. The front feelers have pitch 0
            // and keep the ship's rotation unchanged.
            math::QuatFromAxisAngle(turn, shipRight, setup.pitchDegrees * 0.017453292f);
            math::Quat turned;
            math::QuatMultiply(turned, q, turn);
            q = turned;
        }
        feeler->SetRotation(q);
        const math::Vec3& p = ship->GetPosition();
        feeler->SetPosition(math::Vec3{p.x + offset.x, p.y + offset.y, p.z + offset.z});
        if (sim::CCollisionRecord* record = sim::RecordOf(*feeler))
            record->AddHitCallback(&FeelerHitCallback,
                                   reinterpret_cast<void*>(static_cast<uintptr_t>(ship->GetHandle())));
        // Feelers start dark, with no length and inactive; ReaimFeeler gives them their length
        // when their turn comes.
        feeler->SetLength(0);
        feeler->SetActive(false);
        feeler->SetVisible(false);
        // The feeler takes over the ship's parked state as it is at creation.
        world::SetPooledFlag(feeler, (ship->objectFlags & world::objflag::Parked) != 0);
        feelers[slot] = feeler->GetHandle();
    }
}

bool CAICtrl2Instance::Init() {
    // Comes before the physics part fires "init", so a script handling that event already finds
    // the feelers.
    CreateFeelers();
    // The physics part clears the momenta and fires "init".
    angularVelocity = math::Vec3{};
    return CPhysicsCtrl2Instance::Init();
}

// The handles and feelerHitMask are left alone, so ReaimFeeler can light the same feelers again.
void CAICtrl2Instance::DisableFeelers() {
    for (AIFeeler slot : ResetOrder)
        if (sim::CFeeler* f = Feeler(slot)) {
            f->SetLength(0);
            f->SetActive(false);
        }
}

void CAICtrl2Instance::SetActive(bool on) {
    if (!on)
        DisableFeelers();
    CPhysicsCtrl2Instance::SetActive(on);
}

void CAICtrl2Instance::SetBehaviour(AIBehaviour b) {
    // Mine takes the branch of UpdateFrame that touches no feelers while the ship is active, so
    // those lit on earlier frames have to be put out here.
    if (b == AIBehaviour::Mine)
        DisableFeelers();
    behaviour = b;
}

// Only a hit nearer than the nearest so far marks its feeler in the mask; a farther one just
// raises feelerHit. Starting from 2000 with an empty mask, a hit at 800 on the up feeler sets bit
// 8, one at 900 on the front feeler changes nothing in the mask, and one at 300 on the front
// feeler adds bit 1, giving 9.
void CAICtrl2Instance::OnFeelerHit(const world::ContactRecord& contact, uint32_t feeler) {
    if (contact.distance < nearestFeelerHit) {
        nearestFeelerHit = contact.distance;
        static constexpr uint8_t Bits[FeelerCount] = {1, 2, 4, 8, 16};
        for (int slot : {FeelerDown, FeelerUp, FeelerFront, FeelerFrontLeft, FeelerFrontRight})
            if (feelers[slot] != 0 && feelers[slot] == feeler) {
                feelerHitMask |= Bits[slot];
                break;
            }
    }
    feelerHit = true;
}

void CAICtrl2Instance::StartHoverTransition() {
    // A second request during the blend is ignored; otherwise it would restart the two seconds and
    // replace the saved starting rotation with a half-turned one.
    if (hoverTransition)
        return;
    hoverTransition = true;
    transitionTimer = 2.0f;
    if (world::CObj* ship = GetObject())
        savedRotation = ship->GetRotation();
}

void CAICtrl2Instance::SetFlightMode(FlightMode mode) {
    // Must precede the assignment below, which would hide that the ship was in jet mode.
    if (mode == FlightHover && flightMode == FlightJet)
        StartHoverTransition();
    flightMode = mode;
}

void CAICtrl2Instance::ReaimFeeler() {
    // The cursor advances before it is used, so from its initial 0 the order is slots 1, 2, 3, 4,
    // 0. It also advances when the slot's feeler is missing, so a lost feeler costs one turn and
    // does not stall the others.
    feelerCursor = static_cast<uint8_t>((feelerCursor + 1) % FeelerCount);
    sim::CFeeler* f = Feeler(feelerCursor);
    const CAICtrl2* t = AITemplate();
    if (f == nullptr || t == nullptr)
        return;
    static constexpr uint8_t Bits[FeelerCount] = {1, 2, 4, 8, 16};
    // Forgets what this feeler found last time before it looks again, and keeps the findings of
    // the other four. With mask 9 and the cursor on the up feeler, bit 8 goes and 1 remains.
    feelerHitMask = static_cast<uint8_t>(feelerHitMask & ~Bits[feelerCursor]);
    f->SetActive(true);
    f->SetLength(t->feelerLength);
}

bool CAICtrl2Instance::Update(float dt) {
    // The extra reference keeps this instance alive if a script removes the ship or its controller
    // during the frame, so the Alive tests still have an object to read. Nothing may touch members
    // after the release below.
    AddRef();
    RunOnBehalf([&](world::CCtrl2*) {
        UpdateFrame(dt);
        return true;
    });
    core::ReleaseRef(this);
    return true;
}

namespace {

bool SkipsPhysics(AIBehaviour b) {
    // Relies on the numbering of AIBehaviour: 16 to 20 are Mine and the four spline behaviours.
    // RammAttack is 21 and keeps its physics. A new code placed inside that range would lose it.
    return b == AIBehaviour::Interpolate || (b >= AIBehaviour::Mine && b <= AIBehaviour::SplineIdle);
}

} // namespace

void CAICtrl2Instance::UpdateFrame(float dt) {
    if (SkipsPhysics(behaviour)) {
        // Behaviours that skip the physics update still need their health step, so it is called
        // directly.
        HealthStep(dt);
    } else {
        if (IsActive() && checkFeelers)
            ReaimFeeler();
        else
            DisableFeelers();
        // Must come before the accumulators are cleared below, because they still hold the
        // steering of the previous frame that this update is to use.
        CPhysicsCtrl2Instance::Update(dt);
        if (!Alive())
            return;
    }
    forceAcc = math::Vec3{};
    frameThrust = 0;
    torqueAcc = math::Vec3{};
    // The accumulators are already zero here, so an inactive ship gets no steering from its last
    // active frame. Lift is not among the values cleared and still counts in ComputeForces.
    if (!IsActive()) {
        DisableFeelers();
        ComputeForces();
        return;
    }
    world::CObj* ship = GetObject();
    const CAICtrl2* t = AITemplate();
    if (ship == nullptr || t == nullptr)
        return;
    // Overwrites the lift on every crashing frame, so whatever a behaviour step left in it does
    // not last.
    if (behaviour == AIBehaviour::Crash)
        lift = t->gravityForce * 10.0f;
    if (flightMode == FlightJet)
        frameThrust += jetThrust;
    math::Vec3 physicsForward;
    // The thrust follows the physics body's orientation, while the axes cached below come from the
    // scene object's rotation.
    math::QuatAxisZ(orientation, physicsForward);
    forceAcc = math::Vec3{forceAcc.x + physicsForward.x * frameThrust, forceAcc.y + physicsForward.y * frameThrust,
                          forceAcc.z + physicsForward.z * frameThrust};
    // Cached before StepFrame so that the steering code works from one set of axes for the whole
    // frame.
    math::QuatAxisX(ship->GetRotation(), right);
    math::QuatAxisY(ship->GetRotation(), up);
    math::QuatAxisZ(ship->GetRotation(), forward);
    StepFrame(dt);
}

namespace {

// The blend used by the pilot's rotation changes: the shorter way round, linear when the two are (nearly)
// equal, not renormalised.
math::Quat Blend(const math::Quat& from, math::Quat to, float s) {
    float dot = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    // A quaternion and its negative are the same rotation, so flipping the end when the dot
    // product is negative picks the shorter arc without changing where it ends.
    if (dot < 0) {
        to = math::Quat{-to.x, -to.y, -to.z, -to.w};
        dot = -dot;
    }
    float wa = 1 - s, wb = s;
    if (1 - dot > 0) {
        const float theta = std::acos(dot > 1 ? 1.0f : dot);
        const float k = std::sin(theta);
        // For nearly equal rotations the sine is too small to divide by, and the linear weights
        // set above stay. Otherwise, halfway between two quaternions 60 degrees apart, each weight
        // is sin 30 / sin 60, about 0.577 where linear weights would give 0.5; that keeps the
        // result at unit length.
        if (k > 1e-6f) {
            wa = std::sin((1 - s) * theta) / k;
            wb = std::sin(s * theta) / k;
        }
    }
    return {wa * from.x + wb * to.x, wa * from.y + wb * to.y, wa * from.z + wb * to.z, wa * from.w + wb * to.w};
}

} // namespace

math::Quat BlendRotation(const math::Quat& from, const math::Quat& to, float s) {
    return Blend(from, to, s);
}

void CAICtrl2Instance::StepFrame(float dt) {
    world::CObj* ship = GetObject();
    if (ship == nullptr)
        return;
    timeInState += dt;
    if (hoverTransition) {
        transitionTimer -= dt;
        math::Quat q;
        if (transitionTimer <= 0) {
            hoverTransition = false;
        } else {
            // The timer runs from 2 down to 0, so the blend factor runs from 0 to 1; with half a
            // second left it is 0.75.
            q = Blend(savedRotation, math::Quat{}, 1 - transitionTimer * 0.5f);
        }
        ship->SetRotation(q);
        LandingHeight(dt);
    }
    // The behaviour also runs during the hover transition, on top of the rotation and height set
    // above.
    RunBehaviour(dt);
}

CFSM* CAICtrl2Instance::CurrentMachine() const {
    // The initial -1 means no machine is chosen and fails this range test, as does an index left
    // past the end of the list.
    if (currentMachine < 0 || currentMachine >= static_cast<int32_t>(machines.size()))
        return nullptr;
    return core::Resolve<CFSM>(machines[static_cast<size_t>(currentMachine)]);
}

void CAICtrl2Instance::RunBehaviour(float dt) {
    // Without a bound machine no behaviour step runs at all, not even a crash.
    if (machines.empty())
        return;
    // A crashing ship weighs no transitions and runs no state, so its state machine cannot steer
    // it out of the crash from here.
    if (behaviour != AIBehaviour::Crash && behaviour != AIBehaviour::CrashIdle) {
        EvaluateTransitions(dt);
        if (!Alive())
            return;
        // Looked up only after the transitions, which may have run scripts that chose or deleted a
        // machine.
        if (CFSM* fsm = CurrentMachine())
            fsm->RunCurrentState();
        if (!Alive())
            return;
    }
    // Called inside the cases, so only behaviours that ask for it avoid obstacles. When it returns
    // true it has taken the frame, and the behaviour's own step is skipped.
    auto avoided = [&] { return AvoidObstacles(dt); };
    auto cool = [&] {
        // Counts down only in Idle and the spline behaviours and holds still in the others. It may
        // end slightly below zero, so it should be tested with an inequality.
        if (splineCooldown > 0)
            splineCooldown -= dt;
    };
    // Reads the behaviour after the state machine has run, so a change made by a script takes
    // effect in the same frame.
    switch (behaviour) {
    case AIBehaviour::Escort:
        if (!avoided())
            DoEscort(dt);
        break;
    case AIBehaviour::Patrol:
        if (!avoided())
            DoPatrol(dt);
        break;
    case AIBehaviour::Attack:
        if (!avoided())
            DoAttack(dt);
        break;
    case AIBehaviour::Escape:
    case AIBehaviour::Break:
        if (!avoided())
            DoEscape(dt);
        break;
    case AIBehaviour::MoveTo:
        if (!avoided())
            DoMoveTo(dt);
        break;
    case AIBehaviour::Idle:
        cool();
        if (!avoided())
            DoIdle(dt);
        break;
    case AIBehaviour::CrashIdle:
    case AIBehaviour::Crash:
        DoCrash(dt);
        break;
    case AIBehaviour::Explosion:
        DoExplosion(dt);
        break;
    case AIBehaviour::CircleStrafe:
        if (!avoided())
            DoCircleStrafe(dt);
        break;
    case AIBehaviour::Interpolate:
        DoInterpolate(dt);
        break;
    case AIBehaviour::MoveToFacingTarget:
        DoMoveToFacingTarget(dt);
        break;
    case AIBehaviour::MoveToObj:
        if (!avoided())
            DoMoveToObj(dt);
        break;
    case AIBehaviour::Mine:
        DoMine(dt);
        break;
    case AIBehaviour::SplineAttack:
        cool();
        DoSplineAttack(dt);
        break;
    case AIBehaviour::SplineEscape:
        cool();
        DoSplineEscape(dt);
        break;
    case AIBehaviour::SplineMove:
        cool();
        DoSplineMove(dt);
        break;
    case AIBehaviour::SplineIdle:
        cool();
        DoSplineIdle(dt);
        break;
    case AIBehaviour::RammAttack:
        DoRammAttack(dt);
        break;
    }
}

void CAICtrl2Instance::ComputeForces() {
    CPhysicsCtrl2Instance::ComputeForces();
    // Lift acts along the world's vertical axis however the ship is tilted, while forceAcc is
    // already in world axes.
    force = math::Vec3{force.x + forceAcc.x, force.y + forceAcc.y + lift, force.z + forceAcc.z};
    // The physics turns the body by a world-frame torque; the pilot's torque is about the ship's own axes.
    math::Mat3 m;
    math::QuatRotationMatrix(orientation, m);
    math::Vec3 worldTorque;
    math::Vec3MulMat3(worldTorque, m, torqueAcc);
    torque = math::Vec3{torque.x + worldTorque.x, torque.y + worldTorque.y, torque.z + worldTorque.z};
}

// ---- lookups ----------------------------------------------------------------------------------------------

namespace {} // namespace

world::CObj* CAICtrl2Instance::Target() const {
    return core::Resolve<world::CObj>(target);
}
world::CObj* CAICtrl2Instance::Escort() const {
    return core::Resolve<world::CObj>(escort);
}
world::CObj* CAICtrl2Instance::DestinationObject() const {
    return core::Resolve<world::CObj>(destinationObject);
}
world::CObj* CAICtrl2Instance::WeaponSys(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(weaponSystems.size()))
        return nullptr;
    return core::Resolve<world::CObj>(weaponSystems[static_cast<size_t>(index)]);
}
sim::CObjContainer* CAICtrl2Instance::TargetContainer() const {
    return core::Resolve<sim::CObjContainer>(targetContainer);
}
sim::CObjContainer* CAICtrl2Instance::EscortContainer() const {
    return core::Resolve<sim::CObjContainer>(escortContainer);
}
sim::CObjContainer* CAICtrl2Instance::CollAvoidContainer() const {
    return core::Resolve<sim::CObjContainer>(collAvoidContainer);
}

float CAICtrl2Instance::HealthPercent() const {
    const CAICtrl2* t = AITemplate();
    // A missing template or a maximum of zero reads as 0 percent, which also avoids the division
    // by zero. The result is not clamped.
    if (t == nullptr || t->maxHealth == 0)
        return 0;
    return health / t->maxHealth * 100.0f;
}

void CAICtrl2Instance::AddWeaponSys(uint32_t handle) {
    weaponSystems.push_back(handle);
    // Resizes the flags to match the systems and clears all of them, not just the new one, so
    // adding a weapon resets the firing record of the others.
    firingFlags.assign(weaponSystems.size(), 0);
}

// Groups store positions in weaponSystems, not handles, so that list's order must not change once
// groups exist. A handle that was never added is ignored.
void CAICtrl2Instance::GroupWeaponSys(int32_t group, uint32_t handle) {
    int32_t slot = -1;
    for (size_t i = 0; i < weaponSystems.size(); ++i)
        if (weaponSystems[i] == handle) {
            slot = static_cast<int32_t>(i);
            break;
        }
    if (slot < 0)
        return;
    if (group >= 0 && group < static_cast<int32_t>(weaponGroups.size()))
        weaponGroups[static_cast<size_t>(group)].push_back(slot);
    else
        weaponGroups.push_back({slot});
}

bool CAICtrl2Instance::SelectWeaponGroup(int32_t group) {
    if (group < 0 || group >= static_cast<int32_t>(weaponGroups.size()))
        return false;
    currentGroup = group;
    return true;
}

void CAICtrl2Instance::SetTargetContainer(uint32_t handle) {
    if (targetContainer != handle) {
        targetContainer = handle;
        DropTarget();
    }
}

void CAICtrl2Instance::SetEscortContainer(uint32_t handle) {
    escortContainer = handle;
    DropEscort();
}

void CAICtrl2Instance::SetFireAbility(bool on) {
    fireAbility = on;
    if (!on)
        FireEvent("fireoff");
}

void CAICtrl2Instance::StartInterpolationHere() {
    // With the ship gone the earlier start position and rotation stay.
    if (const world::CObj* ship = GetObject()) {
        interpStartPosition = ship->GetPosition();
        interpStartRotation = ship->GetRotation();
    }
}

// Reads the start position and the destination, so both must be set first. A distance of 300 at
// speed 60 gives 5 seconds, and the speed test keeps a ship at rest from dividing by zero.
void CAICtrl2Instance::TimeInterpolationBySpeed() {
    const math::Vec3& v = velocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const math::Vec3 d{destination.x - interpStartPosition.x, destination.y - interpStartPosition.y,
                       destination.z - interpStartPosition.z};
    interpTime = speed > 0 ? std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / speed : 0.0f;
}

} // namespace actors
