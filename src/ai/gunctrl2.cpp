/*
 * Drives a stationary gun frame by frame: it refreshes the target and aim point, lets a state
 * machine decide, turns the parts and fires bursts. Update steps health, culls by camera distance
 * and enters RunFrame, which samples the feeler, calls EvaluateTransitions, runs the machine's
 * current state and then RunBehaviour. The machine asks back through TestCondition, where some
 * answers are cached for one decision. EvaluateTransitions writes aimPoint; sight, range, turning
 * and firing read it. Events can run scripts that delete the gun, so the frame code tests Alive
 * after steps that may fire one and stops when the object is gone.
 */
#include "ai/gunctrl2.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ai/fsm.h"
#include "ai/fsmstate.h"
#include "ai/gunmath.h"
#include "ai/gunweapons.h"
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/constants.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "sim/feeler.h"
#include "sim/objcontainer.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/heapmgr.h"
#include "world/obj.h"
#include "world/objflags.h"
#include "world/services.h"
#include "world/viewer.h"

namespace actors {

namespace {

constexpr float DecisionInterval = 0.2f;
constexpr uint8_t NotComputed = 2;

// The rotation whose forward axis is the unit direction, with world up as the up reference; false when the
// direction is vertical (no right axis).
bool RotationAlong(const math::Vec3& forward, math::Quat& out) {
    math::Vec3 right;
    math::Vec3Cross(math::Vec3{0, 1, 0}, right, forward);
    const float length = math::Vec3Length(right);
    // Written as a negated comparison so that a NaN length is rejected too, before the division
    // below.
    if (!(length > 1e-6f))
        return false;
    right = {right.x / length, right.y / length, right.z / length};
    math::Vec3 up;
    // Both inputs are unit length and perpendicular, so up needs no normalizing. A forward of (0,
    // 0, 1) gives right (1, 0, 0) and up (0, 1, 0).
    math::Vec3Cross(forward, up, right);
    // The braces list rows, so right, up and forward end up as the three columns.
    const math::Mat3 columns{{{right.x, up.x, forward.x}, {right.y, up.y, forward.y}, {right.z, up.z, forward.z}}};
    math::QuatFromMatrix(out, columns);
    return true;
}

} // namespace

CGunCtrl2Instance* AsGunInstance(world::CCtrl2Instance* instance) {
    return dynamic_cast<CGunCtrl2Instance*>(instance);
}

// ---- template ---------------------------------------------------------------------------------------------

CGunCtrl2::CGunCtrl2() {
    // A half angle of 90 degrees: by default the view cone takes in everything in front of the
    // part.
    settings.turretViewCos = settings.mountViewCos = std::cos(1.5707964f);
}

world::CCtrl2Instance* CGunCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    if (instance == nullptr)
        instance = new CGunCtrl2Instance;
    sim::CHealthCtrl2::Instantiate(instance);
    // An instance passed in that is not a gun gets the health part and nothing more.
    if (CGunCtrl2Instance* gun = AsGunInstance(instance))
        FillGunPart(*gun);
    return instance;
}

// Copies the defaults by value, so later changes to the template's settings do not reach this gun.
// The first burst gets the exact round count; TryFire applies the variance from the second burst
// on.
void CGunCtrl2::FillGunPart(CGunCtrl2Instance& gun) {
    gun.settings = settings;
    // Sight and reach compare squared distances, so this must follow every change of the range, as
    // in SetRange.
    gun.rangeSq = settings.range * settings.range;
    gun.roundsLeft = roundCount;
    if (settings.considerHeight)
        if (sim::CFeeler* feeler = gun.Feeler())
            feeler->SetActive(true);
    if (!settings.fireAbility)
        CBase::FireEvent("fireoff");
}

// ---- instance: life and frame -----------------------------------------------------------------------------

CGunCtrl2Instance::CGunCtrl2Instance() {
    // About 5 degrees of half angle, tighter than the 0.9 (about 26 degrees) in GunSettings. It
    // holds until a template's FillGunPart overwrites the settings.
    settings.wsTolerance = 0.996f;
    settings.turretViewCos = settings.mountViewCos = std::cos(1.5707964f);
    // Guns made together do not decide in the same frame.
    decisionTimer = core::RandUnit() * DecisionInterval;
    // The array starts as zeros, which would read as computed and false.
    cache_.fill(NotComputed);
}

void CGunCtrl2Instance::SetActive(bool on) {
    if (sim::CFeeler* feeler = Feeler())
        feeler->SetActive(false);
    sim::CHealthCtrl2Instance::SetActive(on);
}

bool CGunCtrl2Instance::Update(float dt) {
    // Health runs before the early returns below, so inactive and culled guns still get their
    // health step. The object is looked up only afterwards.
    HealthStep(dt);
    world::CObj* object = GetObject();
    // The negated test also stops a NaN time step from reaching the timers.
    if (!IsActive() || !(dt > 0) || object == nullptr)
        return true;
    const gunmath::Axes axes = gunmath::AxesOf(object);
    right = axes.right;
    up = axes.up;
    forward = axes.forward;

    // Guns far outside the camera's view distance stand still.
    if (game::CLevelMgr* level = game::GetLevelManager())
        if (auto* camera = dynamic_cast<world::CViewer*>(level->Viewer())) {
            // Half as far again as the scaled view distance: a factor of 1 and a view distance of
            // 1000 give a limit of 1500, compared as 2250000. Without a level manager or a viewer
            // as camera, nothing is culled.
            const float limit = 1.5f * static_cast<float>(camera->RangeFactor()) * camera->ViewDistance();
            if (gunmath::DistanceSq(camera->GetPosition(), object->GetPosition()) > limit * limit)
                return true;
        }
    RunOnBehalf([&](world::CCtrl2*) {
        RunFrame(dt);
        return true;
    });
    return true;
}

void CGunCtrl2Instance::RunFrame(float dt) {
    // The feeler's own hit state holds what the last collision pass measured until the feeler moves; the turns
    // of this frame move it, so it is read first.
    sim::CFeeler* feeler = Feeler();
    feelerHit = feeler != nullptr && feeler->IsHit();
    feelerHitDistance = feelerHit ? math::Vec3Length(feeler->HitVector()) : 0.0f;

    // Weapon systems deleted since the last frame are gone from the list: a gun without any neither aims to fire
    // nor reports.
    weaponSystems_.erase(std::remove_if(weaponSystems_.begin(), weaponSystems_.end(),
                                        [](uint32_t handle) { return core::Resolve<world::CObj>(handle) == nullptr; }),
                         weaponSystems_.end());

    // Counted before the decision, so a time condition already includes the current frame.
    timeInState += dt;
    EvaluateTransitions(dt);
    if (!Alive())
        return;
    if (CFSM* fsm = Machine()) {
        // Runs after the transitions, so a state entered in this frame also runs in this frame.
        fsm->RunCurrentState();
        if (!Alive())
            return;
    }
    RunBehaviour(dt);
    if (!Alive())
        return;

    // The sample counts for this frame alone. A CanSee call made between frames finds no hit
    // recorded and so takes the ray as clear.
    feelerHit = false;
    // Looked up again because the scripts run since the top of the frame may have deleted the
    // feeler. This also undoes the switch-off in SetActive and hands on a range changed through
    // SetRange, which does not touch the feeler.
    if ((feeler = Feeler()) != nullptr && settings.considerHeight) {
        feeler->SetActive(true);
        feeler->SetLength(settings.range);
    }
}

// ---- decisions --------------------------------------------------------------------------------------------

void CGunCtrl2Instance::EvaluateTransitions(float dt) {
    core::CObjManager* kernel = core::GetObjManager();
    const bool bound = dataBinding_ != 0 && kernel != nullptr && kernel->GetObjectByHandle(dataBinding_) != nullptr;
    // Without a machine or a live data binding the target and aim point are not refreshed either;
    // they keep their last values.
    if (Machine() == nullptr && !bound)
        return;

    // With a container the index is what counts: the target becomes whatever object stands at that
    // position now, and NoTarget clears it.
    if (sim::CObjContainer* container = TargetContainer()) {
        world::CObj* t = targetIndex != NoTarget ? container->GetObjectAt(targetIndex) : nullptr;
        target_ = gunmath::HandleOf(t);
    }
    // The index is dropped along with the handle. Otherwise the container lookup above would bring
    // the same object back in the next frame.
    if (world::CObj* t = Target(); t != nullptr && !t->IsActive()) {
        target_ = 0;
        targetIndex = NoTarget;
    }

    // The aim point leads the target when the first weapon system reports a projectile speed, and
    // otherwise sits on the target itself. With neither a speed nor a target it stays where it
    // was.
    float speed = 0;
    world::CObj* first = WeaponSystem(0);
    if (first != nullptr && gunweapons::SlotProjectileSpeed(first, 0, speed))
        aimPoint = gunweapons::LeadPoint(first, Target(), speed);
    else if (world::CObj* t = Target())
        aimPoint = t->GetPosition();

    // The target and aim point above are refreshed in each frame; only the decision waits for the
    // timer.
    if (decisionTimer > 0) {
        decisionTimer -= dt;
        return;
    }
    // Adding the interval instead of assigning it keeps the average rate steady. A timer of 0.01
    // less a step of 0.03 leaves -0.02, so the next frame decides and the timer restarts at 0.18.
    decisionTimer += DecisionInterval;
    cache_.fill(NotComputed);
    CFSM* fsm = Machine();
    CFSMState* state = fsm != nullptr ? fsm->GetCurrentState() : nullptr;
    if (state == nullptr)
        return;
    // Calls back into TestCondition on this instance, which fills the cache cleared above as
    // conditions are asked.
    const FSMDecision decision = DecideTransition(*state, *this);
    if (decision.outcome != FSMDecision::Taken)
        return;
    const bool switched = fsm->SetStateByIndex(decision.successor);
    // Changing state can run scripts, so the gun may be gone before the counters below are
    // touched.
    if (!Alive())
        return;
    // Hits keep adding up when SetStateByIndex returns false, while the time in state and the hit
    // flag start over after any taken transition.
    if (switched)
        hitCount = 0;
    timeInState = 0;
    hitFlag = false;
}

// Takes the positive code of a pair and also stores the opposite answer one place further on. A
// code passed here must therefore be directly followed in the enum by its negation, or an
// unrelated entry is overwritten.
bool CGunCtrl2Instance::Cached(FSMConditionCode code, bool (CGunCtrl2Instance::*test)()) {
    const auto i = static_cast<size_t>(code);
    if (cache_[i] == NotComputed) {
        const bool result = (this->*test)();
        cache_[i] = result ? 1 : 0;
        cache_[i + 1] = result ? 0 : 1;
    }
    return cache_[i] == 1;
}

bool CGunCtrl2Instance::SeesTarget() {
    return Target() != nullptr && CanSee(aimPoint);
}

// The argument is compared as a square: a range of 500 has to arrive as 250000. The distance runs
// from the gun's object to the aim point, so a led target is judged by where it is expected to be.
bool CGunCtrl2Instance::TargetInRange(float rangeSquared) {
    const world::CObj* object = GetObject();
    return Target() != nullptr && object != nullptr &&
           gunmath::DistanceSq(object->GetPosition(), aimPoint) < rangeSquared;
}

bool CGunCtrl2Instance::HasPotentialTargets() {
    const sim::CObjContainer* container = TargetContainer();
    return container != nullptr && container->HasActiveObject();
}

// Expects a squared range like TargetInRange, but measures to the player's actual position and
// needs no target.
bool CGunCtrl2Instance::PlayerInRange(float rangeSquared) {
    game::CLevelMgr* level = game::GetLevelManager();
    const world::CObj* player = level != nullptr ? world::AsObj(level->GetPlayerObject()) : nullptr;
    const world::CObj* object = GetObject();
    return player != nullptr && object != nullptr &&
           gunmath::DistanceSq(player->GetPosition(), object->GetPosition()) < rangeSquared;
}

// The hit flag is cleared by a taken transition, so only a hit since then counts.
bool CGunCtrl2Instance::HitByPlayer() {
    core::CObjManager* kernel = core::GetObjManager();
    return hitFlag && kernel != nullptr && core::IsOfClass(kernel->GetObjectByHandle(generator), "cplayer");
}

FSMTest CGunCtrl2Instance::TestCondition(const FSMCondition& c) {
    using Code = FSMConditionCode;
    auto holds = [](bool b) { return b ? FSMTest::Holds : FSMTest::Fails; };
    const world::CObj* object = GetObject();
    switch (c.code) {
    case Code::SeeTarget:
        return holds(Cached(Code::SeeTarget, &CGunCtrl2Instance::SeesTarget));
    case Code::NotSeeTarget:
        return holds(!Cached(Code::SeeTarget, &CGunCtrl2Instance::SeesTarget));
    // The ranges and the hit count carry their own argument, so they are not cached: two transitions asking
    // for different ranges get their own answers.
    case Code::TargetInRange:
        return holds(TargetInRange(c.argument));
    case Code::NotTargetInRange:
        return holds(!TargetInRange(c.argument));
    case Code::Time:
        return holds(timeInState > c.argument);
    case Code::Chance:
        // Drawn anew for each question, so the odds apply per decision and not per second. An
        // argument of 0.1 holds in about one decision of ten, which at five decisions a second is
        // roughly every two seconds.
        return holds(core::RandUnit() <= c.argument);
    case Code::Hit:
        // The cast drops the fraction: an argument of 2.5 holds from the second hit on.
        return holds(static_cast<uint32_t>(hitCount) >= static_cast<uint32_t>(c.argument));
    case Code::Target:
    case Code::NotTarget: {
        const world::CObj* t = Target();
        // An inactive target counts as none, for both codes.
        const bool active = t != nullptr && t->IsActive();
        return holds(c.code == Code::Target ? active : !active);
    }
    case Code::PotentialTargets:
        return holds(Cached(Code::PotentialTargets, &CGunCtrl2Instance::HasPotentialTargets));
    case Code::NotPotentialTargets:
        return holds(!Cached(Code::PotentialTargets, &CGunCtrl2Instance::HasPotentialTargets));
    case Code::Above:
    case Code::NotAbove: {
        const world::CLevelMap* map = world::GetLevelMap();
        // Without a map or an object both codes fail, so Above and NotAbove are not strict
        // opposites here.
        if (map == nullptr || object == nullptr)
            return FSMTest::Fails;
        const float height = object->GetPosition().y - map->GetHeight(object->GetPosition());
        return holds(c.code == Code::Above ? height >= c.argument : height < c.argument);
    }
    case Code::Lsv:
    case Code::NotLsv: {
        game::CLevelMgr* level = game::GetLevelManager();
        const game::StateVar* var = level != nullptr ? level->GetStateVar(static_cast<int32_t>(c.argument)) : nullptr;
        // An unknown state variable fails both codes, as the missing map does above.
        if (var == nullptr)
            return FSMTest::Fails;
        return holds(c.code == Code::Lsv ? var->flag : !var->flag);
    }
    case Code::HealthpointLowerEqual:
        return holds(Percent() <= c.argument);
    case Code::NotHealthpointLowerEqual:
        return holds(Percent() > c.argument);
    case Code::HealthpointEqual:
        // An exact float comparison: an argument of 50 does not hold at 49.9. A value that damage
        // can jump over is better tested with the lower-or-equal code.
        return holds(Percent() == c.argument);
    case Code::NotHealthpointEqual:
        return holds(Percent() != c.argument);
    case Code::PlayerInRange:
        return holds(PlayerInRange(c.argument));
    case Code::NotPlayerInRange:
        return holds(!PlayerInRange(c.argument));
    case Code::TargetIsPlayer:
        return holds(core::IsOfClass(Target(), "cplayer"));
    case Code::NotTargetIsPlayer:
        return holds(!core::IsOfClass(Target(), "cplayer"));
    case Code::HitByPlayer:
        return holds(Cached(Code::HitByPlayer, &CGunCtrl2Instance::HitByPlayer));
    case Code::NotHitByPlayer:
        return holds(!Cached(Code::HitByPlayer, &CGunCtrl2Instance::HitByPlayer));
    case Code::Unset:
        return FSMTest::Fails;
    default:
        // The AI pilot's codes: waypoints, escorts, destinations, view angles, interpolations.
        return FSMTest::Unsupported;
    }
}

// ---- sight and turning ------------------------------------------------------------------------------------

bool CGunCtrl2Instance::CanSee(const math::Vec3& point) {
    const world::CObj* object = GetObject();
    if (object == nullptr)
        return false;
    float distance;
    // The mount is the preferred viewpoint and brings its own view cosine, with the turret as the
    // fallback. With neither part, the object's position is used and there is no cone test.
    world::CObj* part = Mount();
    float viewCos = settings.mountViewCos;
    if (part == nullptr) {
        part = Turret();
        viewCos = settings.turretViewCos;
    }
    if (part != nullptr) {
        math::Vec3 d = point - part->GetPosition();
        const float lengthSq = math::Vec3Dot(d, d);
        // Points closer than about 0.7 units (the root of 0.5) count as unseen, which also keeps
        // the division below away from zero.
        if (lengthSq > rangeSq || lengthSq <= 0.5f)
            return false;
        distance = std::sqrt(lengthSq);
        d = {d.x / distance, d.y / distance, d.z / distance};
        if (math::Vec3Dot(d, gunmath::AxesOf(part).forward) < viewCos)
            return false;
    } else {
        const float lengthSq = gunmath::DistanceSq(object->GetPosition(), point);
        if (lengthSq > rangeSq)
            return false;
        distance = std::sqrt(lengthSq);
    }

    sim::CFeeler* feeler = Feeler();
    // Without the terrain test, range and cone alone decide, and the feeler is switched off as it
    // is not needed.
    if (!settings.considerHeight) {
        if (feeler != nullptr)
            feeler->SetActive(false);
        return true;
    }
    bool visible = true;
    if (feeler != nullptr) {
        // Only a hit nearer than the point blocks the view: with the point at 800, terrain at 300
        // hides it and terrain at 900 lies behind it. Without a feeler nothing blocks.
        if (feelerHit && feelerHitDistance < distance)
            visible = false;
        // Aimed for the next pass: the answer always rests on the ray of the frame before.
        math::Vec3 toPoint = point - feeler->GetPosition();
        const float length = math::Vec3Length(toPoint);
        math::Quat rotation;
        if (length > 0) {
            toPoint = {toPoint.x / length, toPoint.y / length, toPoint.z / length};
            // For a vertical direction no rotation is produced, and the feeler keeps the one it
            // has.
            if (RotationAlong(toPoint, rotation))
                feeler->SetRotation(rotation);
        }
        // Clears the feeler's own result so that the next frame does not read an old hit for the
        // new direction. The copy in feelerHit stays, so the decision and the behaviour can both
        // ask within one frame and rest on the same sample.
        feeler->SetHit(false, 0);
    }
    return visible;
}

void CGunCtrl2Instance::TurnTurret(float dt) {
    TurnPart(Turret(), true, dt);
}

void CGunCtrl2Instance::TurnMount(float dt) {
    TurnPart(Mount(), false, dt);
}

// One routine serves both parts: yaw selects the right axis and the turret's limits, otherwise the
// up axis and the mount's limits apply. Only the component of the aim direction in the turning
// plane matters.
void CGunCtrl2Instance::TurnPart(world::CObj* part, bool yaw, float dt) {
    if (part == nullptr)
        return;
    // The aim point in the part's own frame: the turret looks at the horizontal plane, the mount at the vertical.
    const gunmath::Axes own = gunmath::AxesOf(part);
    const math::Vec3 d = aimPoint - part->GetPosition();
    const float side = math::Vec3Dot(d, yaw ? own.right : own.up);
    const float ahead = math::Vec3Dot(d, own.forward);
    const float length = std::sqrt(side * side + ahead * ahead);
    // Within 100 units in the turning plane the part holds still and leaves the aimed flag as it
    // is.
    if (length <= 100)
        return;
    float c = ahead / length;
    if (c >= 1)
        return;
    // This can only take the flag away; face in RunBehaviour sets it first, so either part can
    // veto. The angle is the one before this frame's turn, and 0.999 allows about 2.6 degrees.
    if (c < (yaw ? settings.turretTolerance : settings.mountTolerance))
        aimed = false;
    // Exactly level with the part (or straight behind it) the target has no side to turn to.
    if (side == 0)
        return;
    // A target behind the part counts as 90 degrees away. The angle serves only to limit the
    // speed, so this does not change the direction of the turn.
    c = std::max(c, 0.0f);
    float w = settings.turnSpeed;
    // Slows the last step so that it does not overshoot. With 0.01 radians left and a step of 0.02
    // seconds the speed falls to 0.5, and the part turns 0.01 instead of about 0.031.
    if (dt > 0)
        w = std::min(w, std::acos(c) / dt);

    // The part's angle from its parent's forward axis, positive to the right (turret) or up (mount).
    const world::CObj* parent = world::AsObj(part->GetParent());
    const gunmath::Axes frame = gunmath::AxesOf(parent);
    const float partSide = math::Vec3Dot(own.forward, yaw ? frame.right : frame.up);
    const float partAhead = math::Vec3Dot(own.forward, frame.forward);
    const float partLength = std::sqrt(partSide * partSide + partAhead * partAhead);
    // The part points almost straight along the turning axis, where its angle in the plane has no
    // meaning.
    if (partLength < 0.01f)
        return;
    // Rounding can push the ratio slightly past 1, where acos gives NaN; hence the clamp. The sign
    // comes from the side of the parent's forward axis the part points to.
    const float angle = std::acos(std::clamp(partAhead / partLength, -1.0f, 1.0f)) * (partSide < 0 ? -1.0f : 1.0f);
    const float lower = yaw ? settings.turretLower : settings.mountLower;
    const float upper = yaw ? settings.turretUpper : settings.mountUpper;
    const float step = w * dt;

    if (yaw && upper < math::Pi && lower > -math::Pi) {
        // A turret with limits never turns through its back: a target on the other side of the parent's
        // forward axis brings it back through the front first.
        const float targetSide = math::Vec3Dot(d, frame.right);
        const float targetAhead = math::Vec3Dot(d, frame.forward);
        if (std::sqrt(targetSide * targetSide + targetAhead * targetAhead) <= 100)
            return;
        // Take limits of 0.785 either way, a turret at 0.7 and a target at -2.6. Seen from the
        // turret the target lies 2.98 to the right through the back, so the plain rule below would
        // push it to the right limit and leave it there. Turning it back to the front lets it
        // reach the left side.
        if (angle != 0 && (targetSide < 0) != (angle < 0)) {
            gunmath::TurnBy(*part, yaw, angle < 0 ? step : -step);
            return;
        }
    }
    // Toward the target's side, up to the limit on that side and never past it.
    if (side >= 0) {
        // Near a limit the step is cut to what remains: at 0.78 with a limit of 0.7854 a step of
        // 0.03 becomes 0.0054. A part already beyond the limit is not turned further out.
        if (angle < upper)
            gunmath::TurnBy(*part, yaw, std::min(step, upper - angle));
    } else if (angle > lower) {
        gunmath::TurnBy(*part, yaw, -std::min(step, angle - lower));
    }
}

// ---- behaviours -------------------------------------------------------------------------------------------

bool CGunCtrl2Instance::Fire(const char* event) {
    FireEvent(event);
    return Alive();
}

bool CGunCtrl2Instance::StopFiring() {
    if (!firing)
        return true;
    // The flag drops before the event runs, so a script that leads back here does not send a
    // second "fireoff". LoseSight and GainSight follow the same order.
    firing = false;
    return Fire("fireoff");
}

bool CGunCtrl2Instance::LoseSight() {
    if (!inSight)
        return true;
    inSight = false;
    return Fire("outofsight");
}

bool CGunCtrl2Instance::GainSight() {
    if (inSight)
        return true;
    inSight = true;
    return Fire("insight");
}

// Watch turns the gun without firing. Attack needs CanSee, while LongRangeAttack needs only the
// range. Both then face the aim point, wait out the pause and take a burst step.
void CGunCtrl2Instance::RunBehaviour(float dt) {
    if (behaviour == GunBehaviour::Idle)
        return;
    const world::CObj* object = GetObject();
    if (object == nullptr)
        return;
    // The range alone, measured from the turret: sight for the behaviours that need no line of sight.
    auto inReach = [&] {
        const world::CObj* from = Turret() != nullptr ? Turret() : object;
        return gunmath::DistanceSq(from->GetPosition(), aimPoint) <= rangeSq;
    };
    // In sight: turn toward the aim point, aimed unless a turn is still outside its tolerance.
    auto face = [&] {
        if (!GainSight())
            return false;
        // Set before the turns because TurnPart only ever clears it.
        aimed = true;
        TurnTurret(dt);
        TurnMount(dt);
        return true;
    };
    if (behaviour == GunBehaviour::Watch) {
        // Losing the target altogether sends no "outofsight" here; the sight flag stays until the
        // aim point of a later target is out of reach.
        if (Target() == nullptr)
            return;
        if (!inReach())
            LoseSight();
        else
            face();
        return;
    }
    if (behaviour != GunBehaviour::Attack && behaviour != GunBehaviour::LongRangeAttack)
        return;
    if (weaponSystems_.empty())
        return;
    if (Target() == nullptr) {
        StopFiring();
        return;
    }
    if (behaviour == GunBehaviour::Attack) {
        if (!CanSee(aimPoint)) {
            // "fireoff" comes before "outofsight", and the second is skipped when the script of
            // the first removed the gun.
            if (StopFiring())
                LoseSight();
            return;
        }
    } else if (!inReach()) {
        if (LoseSight())
            StopFiring();
        return;
    }
    if (!face())
        return;
    // The pause runs down only in frames that get this far. While the target is missing or out of
    // sight it stands still, and the remainder is served once the gun faces a target again.
    if (fireDelay > 0) {
        fireDelay -= dt;
        StopFiring();
        return;
    }
    // The tests before the call matter: as long as a part is outside its tolerance or fire is
    // switched off, no round leaves and none is counted.
    const bool burstStep = settings.fireAbility && !weaponSystems_.empty() && aimed &&
                           (behaviour == GunBehaviour::Attack ? TryFire() : ForceFire());
    if (!Alive())
        return;
    if (burstStep && !firing) {
        firing = true;
        Fire("fire");
        return;
    }
    StopFiring();
}

// ---- weapon systems and bursts ----------------------------------------------------------------------------

int32_t CGunCtrl2Instance::BurstLength(int32_t roundCount, float variance, float r) {
    const float n = static_cast<float>(roundCount);
    // Ten rounds with a variance of 0.2 give 8 for r = 0, 10 for r = 0.5 and 12 for r = 1. Both
    // products are truncated, so a single round with that variance stays 1. A variance of 1 can
    // yield 0, which the callers' countdown treats like 1.
    return roundCount + static_cast<int32_t>(r * 2 * n * variance) - static_cast<int32_t>(n * variance);
}

bool CGunCtrl2Instance::TryFire() {
    world::CObj* target = Target();
    // The first weapon system's aim decides for all of them. Without a target the check is
    // skipped.
    if (target != nullptr && !AimCheck(0, aimPoint, settings.wsTolerance))
        return false;
    // Iterates over a copy of the handles, so a change to the list while firing cannot invalidate
    // the loop; each handle is resolved just before use.
    const std::vector<uint32_t> systems = weaponSystems_;
    for (uint32_t handle : systems) {
        world::CObj* system = core::Resolve<world::CObj>(handle);
        if (system == nullptr || !gunweapons::FireAtAimPoint(system, Target(), aimPoint, 0))
            continue;
        // The systems share one count. With two systems and three rounds, the first step fires
        // two, and in the next the first system ends the burst before the second gets its turn.
        if (--roundsLeft > 0)
            continue;
        auto* t = dynamic_cast<CGunCtrl2*>(GetTemplate());
        fireDelay = settings.delayOnFire;
        // The next burst's length is drawn as soon as this one ends; without a gun template it is
        // a single round.
        roundsLeft = t != nullptr ? BurstLength(t->roundCount, t->roundVariance, core::RandUnit()) : 1;
        return true;
    }
    return false;
}

bool CGunCtrl2Instance::ForceFire() {
    // Cleared so that "fire" runs again in each step where a system fires, once per step, at the
    // first one that does.
    firing = false;
    const std::vector<uint32_t> systems = weaponSystems_;
    for (uint32_t handle : systems) {
        world::CObj* system = core::Resolve<world::CObj>(handle);
        if (system == nullptr || !gunweapons::FireFocused(system, Target(), 0))
            continue;
        if (!firing) {
            firing = true;
            if (!Fire("fire"))
                return false;
        }
        if (--roundsLeft > 0)
            continue;
        auto* t = dynamic_cast<CGunCtrl2*>(GetTemplate());
        fireDelay = settings.delayOnFire;
        // Bursts fired this way keep the plain round count, with no variance.
        roundsLeft = t != nullptr ? t->roundCount : 1;
        return false;
    }
    return true;
}

bool CGunCtrl2Instance::AimCheck(size_t index, const math::Vec3& point, float tolerance) {
    const world::CObj* system = WeaponSystem(index);
    if (system == nullptr)
        return false;
    const math::Vec3 d = point - system->GetPosition();
    const float length = math::Vec3Length(d);
    // The lower bound keeps the normalization below from dividing by a length near zero.
    if (length < 0.5f || length > settings.range)
        return false;
    const math::Vec3 unit{d.x / length, d.y / length, d.z / length};
    return math::Vec3Dot(unit, gunmath::AxesOf(system).forward) >= tolerance;
}

void CGunCtrl2Instance::AddWeaponSystem(world::CObj* system) {
    if (system == nullptr)
        return;
    const uint32_t handle = system->GetHandle();
    if (std::find(weaponSystems_.begin(), weaponSystems_.end(), handle) != weaponSystems_.end())
        return;
    weaponSystems_.push_back(handle);
    firing = false;
    // Also true for the first system added after RunFrame has emptied the list of deleted ones,
    // which then gets the probe.
    if (weaponSystems_.size() != 1)
        return;

    // The first weapon system carries the line-of-sight probe.
    core::CObjManager* kernel = core::GetObjManager();
    auto* feeler = dynamic_cast<sim::CFeeler*>(system->FindChild("feeler"));
    // A child named "feeler" of another class is left alone and no probe is made; CanSee then does
    // without the terrain test.
    if (feeler == nullptr && kernel != nullptr && system->FindChild("feeler") == nullptr) {
        // The weapon system is current only while the feeler is created; the pop has to match this
        // push.
        kernel->PushCurrent(system);
        feeler = dynamic_cast<sim::CFeeler*>(kernel->CreateByClassName("cfeeler", "feeler"));
        kernel->PopCurrent();
    }
    feeler_ = gunmath::HandleOf(feeler);
    if (feeler == nullptr)
        return;
    feeler->collisionMask = 16; // the terrain only
    feeler->SetPosition(system->GetPosition());
    feeler->SetRotation(system->GetRotation());
    feeler->SetLength(settings.range);
    // Starts switched off. RunFrame turns it on at the end of a frame when the settings ask for
    // the terrain test.
    feeler->SetActive(false);
    feeler->SetVisible(false);
    const world::CObj* object = GetObject();
    world::SetPooledFlag(feeler, object != nullptr && (object->objectFlags & world::objflag::Parked) != 0);
}

void CGunCtrl2Instance::CollectWeaponSystems() {
    world::CObj* part = nullptr;
    for (world::CObj* candidate : {Barrel(), Mount(), Turret()})
        if (candidate != nullptr && candidate->GetParent() != nullptr) {
            part = candidate;
            break;
        }
    if (part == nullptr)
        return;
    // Handles are gathered first and added afterwards, because AddWeaponSystem can create a feeler
    // in the very tree being walked.
    std::vector<uint32_t> found;
    // The lambda receives itself as an argument in order to recurse. It does not descend into a
    // weapon system, so one nested inside another is not collected.
    auto walk = [&](auto& self, const core::CBase* node) -> void {
        for (const core::CBase* child : node->GetChildren()) {
            if (gunweapons::IsWeaponSystem(child))
                found.push_back(child->GetHandle());
            else
                self(self, child);
        }
    };
    walk(walk, part->GetParent());
    const world::CObj* object = GetObject();
    for (uint32_t handle : found)
        if (world::CObj* system = core::Resolve<world::CObj>(handle)) {
            AddWeaponSystem(system);
            gunweapons::SetGeneratorRoot(system, gunmath::HandleOf(object));
        }
}

void CGunCtrl2Instance::SelectClosestTarget(float range) {
    sim::CObjContainer* container = TargetContainer();
    if (container == nullptr || core::GetObjManager() == nullptr)
        return;
    const world::CObj* from = Mount() != nullptr ? Mount() : Turret() != nullptr ? Turret() : GetObject();
    const uint32_t found = container->FindClosest(from, range);
    // The handle and the index have to be set together, since EvaluateTransitions derives the
    // handle from the index in the next frame. Finding nothing clears both.
    target_ = found;
    targetIndex = found != 0 ? container->IndexOfId(found) : NoTarget;
}

void CGunCtrl2Instance::SelectClosestTargetInView(float range) {
    sim::CObjContainer* container = TargetContainer();
    if (container == nullptr || core::GetObjManager() == nullptr)
        return;
    // Searches along the axis that Update stored last, which is (0, 0, 1) until the first active
    // update, and from the object, not from the mount or turret.
    const uint32_t found = container->FindClosestInView(GetObject(), range, forward, settings.turretViewCos);
    target_ = found;
    targetIndex = found != 0 ? container->IndexOfId(found) : NoTarget;
}

// ---- held objects -----------------------------------------------------------------------------------------

world::CObj* CGunCtrl2Instance::Target() const {
    return core::Resolve<world::CObj>(target_);
}
world::CObj* CGunCtrl2Instance::Turret() const {
    return core::Resolve<world::CObj>(turret_);
}
world::CObj* CGunCtrl2Instance::Mount() const {
    return core::Resolve<world::CObj>(mount_);
}
world::CObj* CGunCtrl2Instance::Barrel() const {
    return core::Resolve<world::CObj>(barrel_);
}
sim::CFeeler* CGunCtrl2Instance::Feeler() const {
    return core::Resolve<sim::CFeeler>(feeler_);
}
world::CObj* CGunCtrl2Instance::WeaponSystem(size_t index) const {
    return index < weaponSystems_.size() ? core::Resolve<world::CObj>(weaponSystems_[index]) : nullptr;
}

sim::CObjContainer* CGunCtrl2Instance::TargetContainer() const {
    return core::Resolve<sim::CObjContainer>(container_);
}

CFSM* CGunCtrl2Instance::Machine() const {
    return core::Resolve<CFSM>(machine_);
}

// Does not touch the index, so with a container set the choice lasts only until
// EvaluateTransitions reads the container again.
void CGunCtrl2Instance::SetTarget(world::CObj* object) {
    target_ = gunmath::HandleOf(object);
}

void CGunCtrl2Instance::SetTargetContainer(sim::CObjContainer* container) {
    container_ = gunmath::HandleOf(container);
    // An index into the previous container would pick an arbitrary object from the new one.
    targetIndex = NoTarget;
    target_ = 0;
}

void CGunCtrl2Instance::SetTurret(world::CObj* object) {
    turret_ = gunmath::HandleOf(object);
}
void CGunCtrl2Instance::SetMount(world::CObj* object) {
    mount_ = gunmath::HandleOf(object);
}
void CGunCtrl2Instance::SetBarrel(world::CObj* object) {
    barrel_ = gunmath::HandleOf(object);
}

void CGunCtrl2Instance::BindMachine(CFSM* fsm, CGunCtrl2* host) {
    machine_ = gunmath::HandleOf(fsm);
    if (fsm == nullptr)
        return;
    // The host has to be in place before Init, so that whatever the machine runs there already
    // finds its gun. Passing null just unbinds.
    fsm->BindHost(host, this);
    fsm->Init();
}

// An existing feeler keeps its old length until the end of the next RunFrame.
void CGunCtrl2Instance::SetRange(float value) {
    settings.range = value;
    rangeSq = value * value;
}

void CGunCtrl2Instance::SetConsiderHeight(bool on) {
    settings.considerHeight = on;
    // Nothing is done here when switching off; the next CanSee that passes its range and cone
    // tests deactivates the feeler.
    if (on)
        if (sim::CFeeler* feeler = Feeler())
            feeler->SetActive(true);
}

} // namespace actors
