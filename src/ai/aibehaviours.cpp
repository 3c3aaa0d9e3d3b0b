// What the AI pilot does once its state machine has picked a behaviour: how it steers, when it shoots, where it
// heads and which side it passes on. Ships bound to a spline are moved along the spline here, not by physics.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/aictrl2.h"
#include "ai/aiweapons.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "sim/objcontainer.h"
#include "sim/sampletrack.h"
#include "sim/splineanimctrl2.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/objflags.h"
#include "world/scene.h"
#include "world/services.h"

namespace actors {

namespace {

// Without a water surface the height is 0, so callers that must know whether water exists have to
// ask for the surface themselves, as DoCrash does.
float WaterHeightAt(const math::Vec3& p) {
    const world::IWaterSurface* water = world::GetWaterSurface();
    return water != nullptr ? water->GetHeightAt(p.x, p.z) : 0.0f;
}

// Returns null for a null ship, a missing descriptor or a ship without such a controller, so
// callers can chain it into PositionTrack unchecked.
sim::CSplineAnimCtrl2Instance* SplineOf(world::CObj* ship) {
    if (ship == nullptr || sim::CSplineAnimCtrl2::Descriptor == nullptr)
        return nullptr;
    return dynamic_cast<sim::CSplineAnimCtrl2Instance*>(ship->FindController(sim::CSplineAnimCtrl2::Descriptor));
}

// A non-null result promises a sample list with at least one entry; the code below reads samples
// and Count() - 1 on the strength of that.
sim::CSampleTrack* PositionTrack(sim::CSplineAnimCtrl2Instance* spline) {
    if (spline == nullptr)
        return nullptr;
    sim::CSampleTrack* track = spline->GetTrack(sim::CObjAnimCtrl2Instance::Position);
    return track != nullptr && track->samples != nullptr && track->Count() > 0 ? track : nullptr;
}

// Does no range check: the index must be from 0 to Count() - 1 and the sample list must exist.
math::Vec3 SampleAt(const sim::CSampleTrack& track, int32_t i) {
    const sim::CSampleList& list = *track.samples;
    const auto k = static_cast<size_t>(i);
    return {list.Value(k, 0), list.Value(k, 1), list.Value(k, 2)};
}

// Stands for "no index" and must be compared against before the value is used on a track.
constexpr int32_t NoSample = 2147483647;

// Returns the index of the probed sample closest to the point. Samples are multiplied by the scale
// first, so the point must be in scaled coordinates.
int32_t NearestSplineSample(const math::Vec3& point, const sim::CSampleTrack& track, float scale) {
    const int32_t count = track.Count();
    if (count <= 0)
        return NoSample;
    // Long tracks are probed at intervals to bound the cost, so the result is approximate there.
    // 950 samples give a stride of 9; below 200 samples each one is tested.
    const int32_t stride = std::max(1, count / 100);
    int32_t best = NoSample;
    float bestDistance = FLT_MAX;
    for (int32_t i = 0; i < count; i += stride) {
        const math::Vec3 s = SampleAt(track, i);
        const math::Vec3 d = math::Vec3{s.x * scale, s.y * scale, s.z * scale} - point;
        const float distance = math::Dot(d, d);
        // The first probe is taken whatever its distance, so a track with samples always yields an
        // index. Of equal distances the earlier one stays.
        if (best == NoSample || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The step from sample i to the next one, in unscaled track units. The last sample has no next one
// and gives a zero vector, which callers detect by its length.
math::Vec3 SegmentAhead(int32_t i, const sim::CSampleTrack& track) {
    if (i < 0 || i >= track.Count() - 1)
        return {};
    return SampleAt(track, i + 1) - SampleAt(track, i);
}

// The counterpart for backward travel: it points from sample i to the one before, and is zero at
// the first sample.
math::Vec3 SegmentBehind(int32_t i, const sim::CSampleTrack& track) {
    if (i <= 0 || i >= track.Count())
        return {};
    return SampleAt(track, i - 1) - SampleAt(track, i);
}

} // namespace

// ---- behaviour steps ----------------------------------------------------------------------------------------

void CAICtrl2Instance::DoEscort(float dt) {
    const world::CObj* e = Escort();
    const world::CObj* ship = GetObject();
    const CAICtrl2* t = AITemplate();
    if (e == nullptr || ship == nullptr || t == nullptr)
        return;
    const math::Vec3 p = e->GetPosition();
    const float d = math::Length(p - ship->GetPosition());
    // Only hovering ships react to being close; a jet keeps steering at the escort at either
    // distance, through the call at the end.
    if (d < escortRange) {
        // Close enough: stop thrusting and just face the escort.
        if (flightMode == FlightHover) {
            if (considerHeight)
                HoverHeight(p, dt);
            HoverTurnToward(p, dt);
        }
    } else {
        // Taken from the template again because other steps, such as DoExplosion and DoCrash,
        // lower these fields.
        jetThrust = t->jetThrust;
        hoverThrust = t->hoverThrust;
        if (flightMode == FlightHover)
            HoverMove(p, dt);
    }
    if (flightMode == FlightJet)
        JetMove(p, dt);
}

void CAICtrl2Instance::DoPatrol(float dt) {
    const world::CObj* ship = GetObject();
    if (ship == nullptr)
        return;
    // With no route the ship only holds its height or altitude, and the indexing below is never
    // reached with an empty list.
    if (waypoints.empty()) {
        if (flightMode == FlightHover)
            HoverHeight(ship->GetPosition(), dt);
        else
            JetAltitude(dt);
        return;
    }
    const int32_t count = static_cast<int32_t>(waypoints.size());
    // The index may not fit the present list, so it is brought into range before it is used.
    if (waypointIndex < 0 || waypointIndex >= count)
        waypointIndex = 0;
    // The route is a loop: with 3 waypoints, index 2 is followed by 0. A single waypoint stays the
    // goal for good.
    if (math::Length(waypoints[static_cast<size_t>(waypointIndex)] - ship->GetPosition()) < waypointRange)
        waypointIndex = (waypointIndex + 1) % count;
    // A copy, so lifting the point over the terrain leaves the stored route alone. A waypoint at
    // height 100 over ground at 300 is flown to at 800.
    math::Vec3 w = waypoints[static_cast<size_t>(waypointIndex)];
    if (considerHeight)
        if (const world::CLevelMap* map = world::GetLevelMap()) {
            const float ground = map->GetHeight(w);
            if (w.y < ground)
                w.y = ground + 500;
        }
    if (flightMode == FlightHover)
        HoverMove(w, dt);
    else
        JetMove(w, dt);
}

void CAICtrl2Instance::DoAttack(float dt) {
    world::CObj* t = Target();
    if (t == nullptr)
        return;
    // A hovering ship heads for the target's present position and calls FireDecision even without
    // weapons, so its sight events are still raised.
    if (flightMode == FlightHover) {
        HoverMove(t->GetPosition(), dt);
        FireDecision(dt);
        return;
    }
    // A jet aims one second ahead of a target that flies with physics.
    math::Vec3 aim = t->GetPosition();
    if (sim::CPhysicsCtrl2::Descriptor != nullptr)
        if (auto* body = dynamic_cast<sim::CPhysicsCtrl2Instance*>(t->FindController(sim::CPhysicsCtrl2::Descriptor)))
            aim += body->velocity;
    JetMove(aim, dt);
    // An unarmed jet skips the decision and with it the "insight" and "outofsight" events.
    if (!weaponSystems.empty())
        FireDecision(dt);
}

// Flies to a destination chosen beforehand, for instance by FindEscapeDest; it is not recomputed
// here. The ship may still shoot on the way if it has a target.
void CAICtrl2Instance::DoEscape(float dt) {
    if (flightMode == FlightJet)
        JetMove(destination, dt);
    else
        HoverMove(destination, dt);
    FireDecision(dt);
}

void CAICtrl2Instance::DoMoveTo(float dt) {
    if (flightMode == FlightJet)
        JetMove(destination, dt);
    else
        HoverMove(destination, dt);
}

void CAICtrl2Instance::DoMoveToObj(float dt) {
    // Handle 0 means no object is followed, and the destination is used as it stands.
    if (destinationObject != 0) {
        const world::CObj* d = DestinationObject();
        if (d == nullptr) {
            // The object flown to is gone: the behaviour that flew to it ends, and the ship holds its place.
            destinationObject = 0;
            SetBehaviour(AIBehaviour::Idle);
            return;
        }
        // Read again on each call, so a moving object is followed.
        destination = d->GetPosition();
    }
    DoMoveTo(dt);
}

void CAICtrl2Instance::DoMoveToFacingTarget(float dt) {
    if (flightMode == FlightHover)
        HoverMoveFacing(destination, dt);
    FireDecision(dt);
}

void CAICtrl2Instance::DoIdle(float dt) {
    // An idle ship gives up its sight of the target. The flag is cleared before the event, so the
    // event is raised once and not on each idle step.
    if (inSight) {
        inSight = false;
        FireEvent("outofsight");
        // The event can run script that ends this controller, so no member may be touched until
        // Alive has been asked.
        if (!Alive())
            return;
    }
    if (flightMode != FlightHover)
        return;
    const CAICtrl2* t = AITemplate();
    const world::CObj* ship = GetObject();
    if (t == nullptr || ship == nullptr)
        return;
    forceAcc.y -= t->gravityForce; // cancels gravity
    if (considerHeight)
        HoverHeight(ship->GetPosition(), dt);
}

void CAICtrl2Instance::DoCircleStrafe(float dt) {
    const world::CObj* t = Target();
    const world::CObj* ship = GetObject();
    if (t == nullptr || ship == nullptr)
        return;
    const math::Vec3 p = t->GetPosition();
    HoverHeight(p, dt);
    // There is no stored left vector; left is the negated right.
    const math::Vec3 side = circleStrafeRight ? right : math::Vec3{-right.x, -right.y, -right.z};
    // When the ground climbs on the chosen side the ship stops strafing but still turns to the
    // target and may fire.
    if (!TerrainRises(ship->GetPosition(), side, 192))
        HoverStrafe(dt, circleStrafeRight ? 1.0f : -1.0f);
    HoverTurnToward(p, dt);
    if (!weaponSystems.empty())
        FireDecision(dt);
}

// Steers at the target's own position with no stand-off distance, and makes no firing decision.
void CAICtrl2Instance::DoRammAttack(float dt) {
    const world::CObj* t = Target();
    if (t == nullptr)
        return;
    const math::Vec3 p = t->GetPosition();
    HoverHeight(p, dt);
    HoverMove(p, dt);
}

void CAICtrl2Instance::DoMine(float) {
    // The largest finite float as the range, so distance does not limit the search.
    SelectClosestTarget(3.4028235e38f);
}

void CAICtrl2Instance::DoExplosion(float) {
    // Drops all drive at once, where DoCrash lets the thrust fade.
    jetThrust = hoverThrust = hoverLiftForce = 0;
    appliedForce = math::Vec3{};
}

void CAICtrl2Instance::BeginCrash() {
    // The negative lift pushes the ship down. DoCrash puts the template's value back once the
    // impact has been handled.
    hoverLiftForce = -10000;
    // Twisting about the sum of forward and up makes the ship roll and yaw together as it falls.
    appliedTorque = math::Vec3{} + (forward + up) * 20;
    appliedForce = math::Vec3{};
}

// The same fall as BeginCrash, but with no spin.
void CAICtrl2Instance::BeginCrashIdle() {
    hoverLiftForce = -10000;
    appliedForce = appliedTorque = math::Vec3{};
}

void CAICtrl2Instance::DoCrash(float) {
    CAICtrl2* t = AITemplate();
    world::CObj* ship = GetObject();
    const world::CLevelMap* map = world::GetLevelMap();
    if (t == nullptr || ship == nullptr || map == nullptr)
        return;
    const math::Vec3 p = ship->GetPosition();
    const float ground = p.y - map->GetHeight(p);
    bool water = false;
    float clearance = ground;
    if (world::GetWaterSurface() != nullptr) {
        const float toWater = p.y - WaterHeightAt(p);
        // The higher surface is the one hit. At height 50 over ground at 10 and water at 30 the
        // distances are 40 and 20, so the clearance is 20 and the crash is a water crash.
        if (toWater <= ground) {
            water = true;
            clearance = toWater;
        }
    }
    // Thrust fades by a fixed factor on each call: after ten calls about 66 percent of the jet
    // thrust and 35 percent of the hover thrust remain.
    jetThrust *= 0.96f;
    hoverThrust *= 0.9f;
    if (clearance > 10)
        return;
    // The event is raised on the template, and its script may delete the template or this
    // instance. The weak pointer shows the first, Alive the second, and both are asked before
    // anything else is used.
    std::weak_ptr<const void> templateLife = t->WatchLife();
    t->CBase::FireEvent(water ? "watercrash" : "groundcrash");
    if (templateLife.expired() || !Alive())
        return;
    SetHealth(0);
    if (!Alive())
        return;
    // The object is fetched again instead of using ship, which the event or SetHealth may have
    // made stale; the template is fetched again below for the same reason.
    world::SetControllersActive(GetObject(), false);
    if ((t = AITemplate()) == nullptr)
        return;
    // Undoes what BeginCrash and the fading above changed, so the next use of the ship starts from
    // the template's values.
    jetThrust = t->jetThrust;
    hoverLiftForce = t->hoverLiftForce;
    hoverThrust = t->hoverThrust;
    appliedForce = appliedTorque = math::Vec3{};
    lift = 0;
}

void CAICtrl2Instance::DoInterpolate(float) {
    world::CObj* ship = GetObject();
    if (ship == nullptr)
        return;
    const float t = timeInState;
    // A time of 0 (or one that has run out) puts the ship at the end pose: no blend fraction 0 / 0.
    if (t > interpTime || interpTime <= 0) {
        ship->SetPosition(destination);
        ship->SetRotation(interpEndRotation);
        // A positive end speed sends the ship off along the z axis of its end rotation.
        if (interpEndSpeed > 0) {
            math::Vec3 f;
            math::QuatAxisZ(interpEndRotation, f);
            velocity = math::Vec3{} + f * interpEndSpeed;
            SetLinearVelocity(velocity);
        }
        // With both at 0, later calls come back into this branch and hold the end pose without
        // setting the velocity again.
        interpTime = 0;
        interpEndSpeed = 0;
        return;
    }
    // The fraction runs from 0 to 1: half a second into a 2 second move gives 0.25.
    const float s = t / interpTime;
    ship->SetPosition(interpStartPosition + (destination - interpStartPosition) * s);
    ship->SetRotation(BlendRotation(interpStartRotation, interpEndRotation, s));
}

// ---- spline behaviours --------------------------------------------------------------------------------------

void CAICtrl2Instance::SetSplineScale(sim::CSplineAnimCtrl2Instance& spline) {
    // Every change of the time scale passes through here, so callers may overshoot the range from
    // 0 to 1 before calling.
    splineTimeScale = std::clamp(splineTimeScale, 0.0f, 1.0f);
    spline.SetTimeScale(splineTimeScale);
}

// Drives the ship along its track toward the sample nearest the point, by choosing a play
// direction and easing the time scale. The ship never leaves the track; the point only decides
// where on it to go.
void CAICtrl2Instance::SplineSteer(const math::Vec3& point, float dt, sim::CSplineAnimCtrl2Instance& spline) {
    sim::CSampleTrack* track = PositionTrack(&spline);
    world::CObj* ship = GetObject();
    if (track == nullptr || ship == nullptr)
        return;
    const int32_t n = NearestSplineSample(point, *track, ship->GetScale());
    if (n == NoSample)
        return;
    // Direction 0 plays toward higher samples and 1 toward lower ones. On the goal sample itself
    // the direction stays as it is.
    const int32_t e = track->current;
    uint8_t wanted = splineDirection;
    if (e < n)
        wanted = 0;
    else if (n < e)
        wanted = 1;
    // A reversal needs the cooldown to have run out and starts a new one of 0.5, which keeps the
    // ship from flipping back and forth around the goal.
    if (wanted != splineDirection && splineCooldown <= 0) {
        splineDirection = wanted;
        splineCooldown = 0.5f;
    }
    spline.SetPlayDir(splineDirection == 1);
    if (CollAvoidContainer() != nullptr) {
        // The segment that will be travelled next. At an end of the track it is zero, and
        // CollisionAvoidAhead then reports nothing.
        const math::Vec3 segment = splineDirection == 0 ? SegmentAhead(e, *track) : SegmentBehind(e, *track);
        if (CollisionAvoidAhead(segment) != nullptr) {
            // Something in the way brakes at twice the usual rate, and the easing below is skipped
            // so that it cannot speed the ship up again.
            splineTimeScale = std::max(0.0f, splineTimeScale - 2 * dt);
            SetSplineScale(spline);
            return;
        }
    }
    if (splineCooldown <= 0) {
        const int32_t k = std::abs(n - e);
        // The wanted speed falls with the samples left to go: under 4 it is 0, 4 samples give 1/7,
        // 7 give 4/7, and from 10 on it is 1.
        const float o = k < 4 ? 0.0f : (k < 11 ? static_cast<float>(k - 3) / 7.0f : 1.0f);
        // Moves toward the wanted speed by at most dt and stops exactly on it.
        splineTimeScale = splineTimeScale < o ? std::min(splineTimeScale + dt, o) : std::max(splineTimeScale - dt, o);
    } else {
        // Slows down while the cooldown runs after a reversal. This may fall below 0;
        // SetSplineScale clamps it.
        splineTimeScale -= dt;
    }
    SetSplineScale(spline);
}

void CAICtrl2Instance::DoSplineIdle(float dt) {
    // From full speed the ship comes to rest once the steps add up to 1.
    splineTimeScale = std::max(0.0f, splineTimeScale - dt);
    if (sim::CSplineAnimCtrl2Instance* spline = SplineOf(GetObject()))
        SetSplineScale(*spline);
}

void CAICtrl2Instance::DoSplineMove(float dt) {
    world::CObj* ship = GetObject();
    sim::CSplineAnimCtrl2Instance* spline = SplineOf(ship);
    sim::CSampleTrack* track = PositionTrack(spline);
    if (track == nullptr)
        return;
    // Stops the ship only when the track stands on its last sample and is also marked finished.
    if (track->current >= track->Count() - 1 && track->finished != 0)
        splineTimeScale = 0;
    SetSplineScale(*spline);
    const math::Vec3 last = SampleAt(*track, track->Count() - 1);
    const float shipScale = ship->GetScale();
    // The goal is scaled like the samples it will be compared with in NearestSplineSample.
    SplineSteer(math::Vec3{last.x * shipScale, last.y * shipScale, last.z * shipScale}, dt, *spline);
}

void CAICtrl2Instance::DoSplineAttack(float dt) {
    world::CObj* ship = GetObject();
    sim::CSplineAnimCtrl2Instance* spline = SplineOf(ship);
    const world::CObj* t = Target();
    // A usable track also proves that spline and ship are not null, which is why neither is
    // tested.
    if (PositionTrack(spline) == nullptr || t == nullptr)
        return;
    const math::Vec3 d = t->GetPosition() - ship->GetPosition();
    // Squares are compared, which saves a root. Out of range the ship closes in along the track;
    // within range it brakes.
    if (math::Dot(d, d) > targetRange * targetRange) {
        SplineSteer(t->GetPosition(), dt, *spline);
    } else {
        splineTimeScale = std::max(0.0f, splineTimeScale - dt);
        SetSplineScale(*spline);
    }
}

void CAICtrl2Instance::DoSplineEscape(float dt) {
    world::CObj* ship = GetObject();
    sim::CSplineAnimCtrl2Instance* spline = SplineOf(ship);
    sim::CSampleTrack* track = PositionTrack(spline);
    const world::CObj* t = Target();
    if (track == nullptr || t == nullptr)
        return;
    const math::Vec3 d = t->GetPosition() - ship->GetPosition();
    math::Vec3 a = math::Normalized(d);
    // With target and ship at the same place there is no direction, so a fixed one stands in for
    // the comparisons below.
    if (math::Length(a) == 0)
        a = math::Vec3{0, 0, 1};
    const math::Vec3 ahead = SegmentAhead(track->current, *track);
    const math::Vec3 behind = SegmentBehind(track->current, *track);
    // A cosine is at most 1, so 2 marks a missing segment as the worst choice. At the last sample
    // l is 2 and the ship heads for sample 0; at the first, m is 2 and it heads for the last.
    const float l = math::Length(ahead) > 0 ? math::Dot(a, math::Normalized(ahead)) : 2.0f;
    const float m = math::Length(behind) > 0 ? math::Dot(a, math::Normalized(behind)) : 2.0f;
    // Flee toward whichever end of the track starts off pointing away from the target.
    const math::Vec3 goal = SampleAt(*track, l >= m ? 0 : track->Count() - 1);
    const float shipScale = ship->GetScale();
    // The reverse of DoSplineAttack: the ship moves while the target is within range and brakes
    // once it is far enough away.
    if (math::Dot(d, d) < targetRange * targetRange) {
        SplineSteer(math::Vec3{goal.x * shipScale, goal.y * shipScale, goal.z * shipScale}, dt, *spline);
    } else {
        splineTimeScale = std::max(0.0f, splineTimeScale - dt);
        SetSplineScale(*spline);
    }
}

// ---- firing -------------------------------------------------------------------------------------------------

void CAICtrl2Instance::SetFiring(int32_t index, bool fired) {
    if (index < 0 || index >= static_cast<int32_t>(firingFlags.size()))
        return;
    uint8_t& flag = firingFlags[static_cast<size_t>(index)];
    // Events are raised on changes only, so a weapon that keeps firing sends one "fire". The flag
    // is written before the event, because the reference may no longer be valid after a script has
    // run.
    if (fired && flag == 0) {
        flag = 1;
        FireEvent("fire");
    } else if (!fired && flag != 0) {
        flag = 0;
        FireEvent("fireoff");
    }
}

// Keeps the sight flag and its events up to date, then either fires the current group or switches
// the weapons off. Without a target nothing changes.
void CAICtrl2Instance::FireDecision(float) {
    world::CObj* t = Target();
    if (t == nullptr)
        return;
    // Long range fire counts the target as seen without a sight test.
    if (longRangeFire || CanSee(t->GetPosition())) {
        if (!inSight) {
            inSight = true;
            FireEvent("insight");
            if (!Alive())
                return;
        }
        if (weaponSystems.empty())
            return;
        if (targetInFireRange && inSight) {
            FireGroup();
            return;
        }
        // Out of fire range each weapon still marked as firing gets its "fireoff". Those events
        // may end this instance or change the list, so both are checked on every pass.
        for (int32_t i = 0; i < static_cast<int32_t>(firingFlags.size()) && Alive(); ++i) {
            currentWeaponSys = i;
            SetFiring(i, false);
        }
        return;
    }
    if (inSight) {
        inSight = false;
        FireEvent("outofsight");
    }
}

bool CAICtrl2Instance::IsWeaponSysAligned(int32_t index, const math::Vec3& point, float cosine) {
    const world::CObj* ws = WeaponSys(index);
    if (ws == nullptr)
        return false;
    const math::Vec3 d = point - ws->GetPosition();
    const float l = math::Length(d);
    // Too close gives no usable direction, and the division below needs a length well above 0.
    if (l < 0.5f || l > viewDistance)
        return false;
    math::Vec3 f;
    math::QuatAxisZ(ws->GetRotation(), f);
    // The argument is a cosine, so a larger value means a narrower cone: 0.9 allows about 26
    // degrees off the weapon's z axis.
    return math::Dot(math::Vec3{d.x / l, d.y / l, d.z / l}, f) >= cosine;
}

bool CAICtrl2Instance::FireWeaponSys(int32_t index) {
    world::CObj* ws = WeaponSys(index);
    world::CObj* t = Target();
    // An unaligned weapon reports false, which FireGroup hands to SetFiring, so it counts as
    // having stopped firing.
    if (ws == nullptr || t == nullptr || !IsWeaponSysAligned(index, t->GetPosition(), wsTolerance))
        return false;
    return FireWeaponSystem(ws, t);
}

// Without groups the current weapon is the only member; a group index out of range gives none. The
// list is returned by value, so callers can loop over it while events change the groups.
std::vector<int32_t> CAICtrl2Instance::FiringMembers() const {
    if (weaponGroups.empty())
        return {currentWeaponSys};
    if (currentGroup < 0 || currentGroup >= static_cast<int32_t>(weaponGroups.size()))
        return {};
    return weaponGroups[static_cast<size_t>(currentGroup)];
}

void CAICtrl2Instance::FireGroup() {
    if (!fireAbility || weaponSystems.empty())
        return;
    for (int32_t member : FiringMembers()) {
        if (!Alive())
            return;
        currentWeaponSys = member;
        // Group lists may name weapons that do not exist; those are skipped.
        if (member < 0 || member >= static_cast<int32_t>(weaponSystems.size()))
            continue;
        SetFiring(member, FireWeaponSys(member));
    }
}

// Fires the current members without asking for sight, range, alignment or fireAbility, unlike
// FireGroup. A null target is allowed and passed on.
void CAICtrl2Instance::ForceFire(world::CObj* t) {
    if (weaponSystems.empty())
        return;
    // The handle is kept because the pointer may go stale during the loop.
    const uint32_t targetHandle = t != nullptr ? t->GetHandle() : 0;
    for (int32_t member : FiringMembers()) {
        if (!Alive())
            return;
        currentWeaponSys = member;
        world::CObj* ws = WeaponSys(member);
        if (ws == nullptr)
            continue;
        // A script run by an earlier member's event may have deleted the target.
        world::CObj* aim = nullptr;
        if (targetHandle != 0) {
            core::CObjManager* kernel = core::GetObjManager();
            aim = kernel != nullptr ? world::AsObj(kernel->GetObjectByHandle(targetHandle)) : nullptr;
        }
        SetFiring(member, FireWeaponSystem(ws, aim));
    }
}

// ---- destinations, sides, searches --------------------------------------------------------------------------

void CAICtrl2Instance::FindEscapeDest() {
    const world::CObj* ship = GetObject();
    if (ship == nullptr)
        return;
    const math::Vec3 p = ship->GetPosition();
    const world::CObj* t = Target();
    if (t == nullptr) {
        destination = p;
        return;
    }
    math::Vec3 v = p - t->GetPosition();
    // The flight stays level. A ship at (300, 50, 400) with its target at the origin gets the
    // direction (0.6, 0, 0.8) and the destination (6300, 50, 8400).
    v.y = 0;
    destination = p + math::Normalized(v) * 10000;
}

void CAICtrl2Instance::FindBreakDest() {
    const world::CObj* ship = GetObject();
    if (ship == nullptr)
        return;
    // The sign is a coin toss, and the cross product with it points to one side of the ship or the
    // other. Flying along z, the destination lies 10000 away along plus or minus x, at the ship's
    // own height.
    const math::Vec3 u{0, (core::Rand() & 1) != 0 ? 1.0f : -1.0f, 0};
    const math::Vec3 c = math::Cross(forward, u);
    const math::Vec3 p = ship->GetPosition();
    destination = math::Vec3{p.x + c.x * 10000, p.y, p.z + c.z * 10000};
}

void CAICtrl2Instance::FindCircleStrafeDir() {
    const world::CObj* ship = GetObject();
    if (ship == nullptr)
        return;
    // Meshes within twice the ship's radius of it count as in the way.
    const float reach = 2 * ship->GetWorldSphere().radius;
    // The search compares squared distances: a radius of 10 gives a reach of 20 and a bound of
    // 400.
    const float bound = reach * reach;
    // The coin decides which side is examined. If that side is free the ship strafes there,
    // otherwise it takes the other side, which is not examined.
    if ((core::Rand() & 1) != 0)
        circleStrafeRight = FindObstacleInDirection(right, bound, "csmesh") == nullptr;
    else
        circleStrafeRight =
            FindObstacleInDirection(math::Vec3{-right.x, -right.y, -right.z}, bound, "csmesh") != nullptr;
}

// The nearest child of the scene root of the class (not a sky) whose squared distance is above 0 and below the
// bound, in the cone around the direction; of equal distances the earlier child. The scene's index offers the
// children near the ship; a walk along all of them gives the same object where the index would cost more.
world::CObj* CAICtrl2Instance::FindObstacleInDirection(const math::Vec3& direction, float bound,
                                                       const char* className) {
    world::CScene* scene = world::GetScene();
    core::CObjManager* kernel = core::GetObjManager();
    const world::CObj* ship = GetObject();
    if (scene == nullptr || kernel == nullptr || ship == nullptr || math::Length(direction) == 0)
        return nullptr;
    const core::CClassDescriptor* wanted = kernel->GetClass(className);
    const core::CClassDescriptor* sky = kernel->GetClass("csky");
    if (wanted == nullptr)
        return nullptr;
    const math::Vec3 at = ship->GetPosition();
    world::CObj* found = nullptr;
    float best = bound;
    uint64_t foundOrder = 0;
    const auto consider = [&](world::CObj* o, uint64_t order) {
        if (o == ship || !o->IsA(wanted) || (sky != nullptr && o->IsA(sky)))
            return;
        const math::Vec3 v = o->GetPosition() - at;
        const float t = math::Dot(v, v);
        // The form of the first test also rejects a distance that is not a number. Equal distances
        // are settled by order, since the index need not offer children in their order in the
        // scene.
        if (!(t > 0 && t < bound) || t > best || (t == best && found != nullptr && order > foundOrder))
            return;
        const float l = std::sqrt(t);
        // For a direction of length 1 this accepts objects up to about 38 degrees to either side.
        if (math::Dot(direction, math::Vec3{v.x / l, v.y / l, v.z / l}) >= 0.7853982f) {
            best = t;
            found = o;
            foundOrder = order;
        }
    };
    const world::CSceneIndex& index = scene->Index();
    // The callback returns the best distance so far, which lets the search narrow as it goes. Its
    // result is used only when the search reports success.
    if (index.Search(at, bound, index.Size() + 64, [&](world::CObj& o) {
            consider(&o, world::CSceneIndex::Order(o));
            return best;
        }))
        return found;
    // An unfinished search may have left a candidate behind, so the walk starts afresh with its
    // own numbering.
    found = nullptr;
    best = bound;
    uint64_t order = 0;
    for (core::CBase* child : scene->GetChildren())
        if (world::CObj* o = world::AsObj(child))
            consider(o, order++);
    return found;
}

bool CAICtrl2Instance::TerrainRises(const math::Vec3& point, const math::Vec3& direction, float length) {
    const world::CLevelMap* map = world::GetLevelMap();
    const world::CObj* ship = GetObject();
    if (map == nullptr || ship == nullptr)
        return false;
    // Ground is measured as the highest point within half the ship's radius, so a narrow spike
    // under its body counts too.
    const float r = ship->GetWorldSphere().radius * 0.5f;
    const float base = map->MaxHeightInRadius(point, r);
    const math::Vec3 n = math::Normalized(direction);
    float sum = 0;
    // Samples every 64 units from the start point: a length of 192 looks at 0, 64 and 128.
    for (float t = 0; t < length; t += 64) {
        // Rises are added up and dips ignored. Samples 100, 250 and 200 above the base make 550,
        // which is over the limit of 500, though no single one is.
        const float rise = map->MaxHeightInRadius(point + n * t, r) - base;
        if (rise > 0)
            sum += rise;
    }
    return sum > 500;
}

// Returns the nearest active colliding object of the avoidance container within 45 degrees of the
// direction, or null. The direction may have any length, but one close to 0 finds nothing.
world::CObj* CAICtrl2Instance::CollisionAvoidAhead(const math::Vec3& direction) {
    sim::CObjContainer* container = CollAvoidContainer();
    const world::CObj* ship = GetObject();
    const CAICtrl2* t = AITemplate();
    if (container == nullptr || ship == nullptr || t == nullptr || math::Length(direction) < 0.005f)
        return nullptr;
    const math::Vec3 n = math::Normalized(direction);
    // The template's range is already squared, and it is the limit until something nearer is
    // found.
    float best = t->collAvoidRangeSq;
    const math::BoundingSphere& own = ship->GetWorldSphere();
    const float g = (own.radius / 2) * (own.radius / 2);
    world::CObj* found = nullptr;
    for (int32_t i = 0; i < container->Count(); ++i) {
        world::CObj* o = container->GetObjectAt(i);
        if (o == nullptr || o == ship || !o->IsActive() || !o->TakesPartInCollision())
            continue;
        const math::BoundingSphere& s = o->GetWorldSphere();
        const math::Vec3 v = s.centre - own.centre;
        const float l = math::Length(v);
        // The squared distance less the squares of both half radii, so big objects count as
        // nearer. At distance 100 with radii 20 and 40 this is 10000 - 100 - 400 = 9500.
        const float u = math::Dot(v, v) - g - (s.radius / 2) * (s.radius / 2);
        // The length is tested before the division, so an object at the ship's own centre is
        // passed over.
        if (u <= best && l > 0.005f && math::Dot(math::Vec3{v.x / l, v.y / l, v.z / l}, n) > 0.707f) {
            best = u;
            found = o;
        }
    }
    return found;
}

} // namespace actors
