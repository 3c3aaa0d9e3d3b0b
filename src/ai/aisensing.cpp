// The pilot's senses and decisions: the decision pass over the bound machine's current state, the test of every
// condition code against the ship, and the sensing behind them (seeing a point, view cones, the terrain line of
// sight, the nearest target or escort of a container, the nearest waypoint).
#include <cfloat>
#include <cmath>

#include "ai/aictrl2.h"
#include "ai/fsm.h"
#include "ai/fsmstate.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "sim/objcontainer.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/services.h"

namespace actors {

namespace {

// Height is left out, so a ship far above its destination can count as having reached it. The
// result is squared: (3, 10, 4) against the origin gives 25. What it is compared with must be
// squared too.
float HorizontalSq(const math::Vec3& a, const math::Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// Gives Holds or Fails and nothing else. Unsupported and EndPass have their own meaning to the
// callers and are returned by name.
FSMTest Holds(bool b) {
    return b ? FSMTest::Holds : FSMTest::Fails;
}

// The level state variable as the conditions read it: -1 missing, else 0 clear or 1 set.
float SquaredDistance(const world::CObj* o, const math::Vec3& from) {
    // Squared as well, but with height included, unlike HorizontalSq. Targets, escorts and the
    // player are measured this way; destinations and bases are not.
    const math::Vec3 d = o->GetPosition() - from;
    return math::Dot(d, d);
}

// Three answers are needed because a missing variable must satisfy neither Lsv, which wants 1, nor
// NotLsv, which wants 0. The number of the variable arrives as a float and is truncated.
int StateVarValue(float argument) {
    game::CLevelMgr* level = game::GetLevelManager();
    const game::StateVar* var = level != nullptr ? level->GetStateVar(static_cast<int32_t>(argument)) : nullptr;
    if (var == nullptr)
        return -1;
    return var->flag ? 1 : 0;
}

} // namespace

void CAICtrl2Instance::RefreshGoals() {
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return;
    if (sim::CObjContainer* c = TargetContainer()) {
        // The index decides and the handle follows: it is read from the container again on each
        // call. This is where a target picked by "setcontainertarget" takes effect.
        target = targetIndex != NoIndex ? c->GetIdAt(targetIndex) : 0;
        const world::CObj* t = Target();
        // A handle that no longer resolves is zeroed and the index is kept. An object that exists
        // but is inactive is given up through DropTarget.
        if (t == nullptr)
            target = 0;
        else if (!t->IsActive())
            DropTarget();
    }
    if (sim::CObjContainer* c = EscortContainer()) {
        escort = escortIndex != NoIndex ? c->GetIdAt(escortIndex) : 0;
        const world::CObj* e = Escort();
        if (e == nullptr)
            escort = 0;
        else if (!e->IsActive())
            DropEscort();
    }
}

void CAICtrl2Instance::EvaluateTransitions(float dt) {
    if (machines.empty())
        return;
    // Runs before the timer is looked at, so target and escort are brought up to date on calls
    // that make no decision too.
    RefreshGoals();
    if (decisionTimer > 0) {
        decisionTimer -= dt;
        return;
    }
    // Added rather than assigned, so the overshoot carries over. With dt at 0.04 the timer runs
    // 0.1, 0.06, 0.02, -0.02; the next call decides and sets it to 0.08.
    decisionTimer += 0.1f;
    CFSM* fsm = CurrentMachine();
    // A machine before "collectstates", or one left without a current state, decides nothing.
    const CFSMState* state = fsm != nullptr ? fsm->GetCurrentState() : nullptr;
    if (state == nullptr)
        return;
    const FSMDecision decision = DecideTransition(*state, *this);
    // Leaves before hitFlag is cleared, so a hit reported before an ended pass is still there for
    // the next one.
    if (decision.outcome == FSMDecision::Ended)
        return;
    if (decision.outcome == FSMDecision::Taken) {
        // The count and the time belong to a state and start again with the new one. They are
        // reset after the switch, so a value written to them during it is lost.
        fsm->SetStateByIndex(decision.successor);
        hitCount = 0;
        timeInState = 0;
    }
    hitFlag = false;
}

FSMTest CAICtrl2Instance::TestCondition(const FSMCondition& c) {
    // Checked first, so that FSMConditionArgument is not asked about a code outside the known
    // range.
    if (static_cast<size_t>(c.code) >= FSMConditionCodeCount)
        return FSMTest::Unsupported;
    // A condition that lacks its argument fails in its positive and its negated form alike; the
    // same goes for a ship without an object below.
    if (FSMConditionArgument(c.code) != FSMArgument::None && !c.hasArgument)
        return FSMTest::Fails;
    const world::CObj* ship = GetObject();
    if (ship == nullptr)
        return FSMTest::Fails;
    const math::Vec3 own = ship->GetPosition();
    // Each code belongs to one of the groups; the others give Unsupported for it.
    for (auto test : {&CAICtrl2Instance::TestTargetCondition, &CAICtrl2Instance::TestEscortCondition,
                      &CAICtrl2Instance::TestCourseCondition, &CAICtrl2Instance::TestShipCondition}) {
        // From a group, Unsupported just means that the code belongs elsewhere. Fails and EndPass
        // are real answers and stop the search.
        const FSMTest result = (this->*test)(c, own);
        if (result != FSMTest::Unsupported)
            return result;
    }
    return FSMTest::Unsupported;
}

FSMTest CAICtrl2Instance::TestTargetCondition(const FSMCondition& c, const math::Vec3& own) {
    const world::CObj* t = Target();
    const float arg = c.argument;
    switch (c.code) {
    case FSMConditionCode::SeeTarget:
        return Holds(t != nullptr && CanSee(t->GetPosition()));
    case FSMConditionCode::NotSeeTarget:
        return Holds(t == nullptr || !CanSee(t->GetPosition()));
    case FSMConditionCode::TargetInRange:
        // The argument is compared with a squared distance, so a range of 100 has to arrive as
        // 10000. Together with the >= of the negated form there is no gap between the two.
        return Holds(t != nullptr && SquaredDistance(t, own) < arg);
    case FSMConditionCode::NotTargetInRange:
        return Holds(t == nullptr || SquaredDistance(t, own) >= arg);
    case FSMConditionCode::InsideTargetViewAngle:
        return Holds(t == nullptr || IsHeadOnVisible(arg));
    case FSMConditionCode::NotInsideTargetViewAngle:
        return Holds(t == nullptr || !IsHeadOnVisible(arg));
    case FSMConditionCode::InsideViewAngle:
    case FSMConditionCode::NotInsideViewAngle: {
        const bool positive = c.code == FSMConditionCode::InsideViewAngle;
        // Without a target or a known heading no angle can be measured, so the negated form holds
        // and the positive one fails.
        if (t == nullptr || forward == math::Vec3{})
            return Holds(!positive);
        const math::Vec3 d = t->GetPosition() - own;
        const float l = math::Length(d);
        // A target this close has no direction: the pass ends without a decision.
        if (l <= 0.5f)
            return FSMTest::EndPass;
        // The argument is a cosine: 0.5 admits a target up to 60 degrees off the nose, and a
        // larger value narrows the cone.
        const bool inside = math::Dot(math::Vec3{d.x / l, d.y / l, d.z / l}, forward) >= arg;
        return Holds(positive ? inside : !inside);
    }
    case FSMConditionCode::Target:
        return Holds(t != nullptr && t->IsActive());
    case FSMConditionCode::NotTarget:
        return Holds(t == nullptr || !t->IsActive());
    case FSMConditionCode::PotentialTargets:
        // This asks about the container's members, not the current target, so it can hold while no
        // target is selected.
        return Holds(TargetContainer() != nullptr && TargetContainer()->HasActiveObject());
    case FSMConditionCode::NotPotentialTargets:
        return Holds(TargetContainer() == nullptr || !TargetContainer()->HasActiveObject());
    case FSMConditionCode::TargetIsPlayer:
        return Holds(t != nullptr && core::IsOfClass(t, "cplayer"));
    case FSMConditionCode::NotTargetIsPlayer:
        return Holds(t == nullptr || !core::IsOfClass(t, "cplayer"));
    default:
        return FSMTest::Unsupported;
    }
}

FSMTest CAICtrl2Instance::TestEscortCondition(const FSMCondition& c, const math::Vec3& own) {
    const world::CObj* e = Escort();
    const float arg = c.argument;
    switch (c.code) {
    case FSMConditionCode::Escort:
        return Holds(EscortContainer() != nullptr && e != nullptr && e->IsActive());
    case FSMConditionCode::NotEscort:
        return Holds(e == nullptr || !e->IsActive());
    case FSMConditionCode::EscortInRange:
        return Holds(e != nullptr && SquaredDistance(e, own) < arg);
    case FSMConditionCode::NotEscortInRange:
        // Without an escort the negated form holds, so a state can leave on it when the escort is
        // lost.
        return Holds(e == nullptr || SquaredDistance(e, own) >= arg);
    case FSMConditionCode::PotentialEscorts:
        return Holds(EscortContainer() != nullptr && EscortContainer()->HasActiveObject());
    case FSMConditionCode::NotPotentialEscorts:
        return Holds(EscortContainer() == nullptr || !EscortContainer()->HasActiveObject());
    default:
        return FSMTest::Unsupported;
    }
}

FSMTest CAICtrl2Instance::TestCourseCondition(const FSMCondition& c, const math::Vec3& own) {
    const float arg = c.argument;
    // Callers must rule out an empty list first, because an index out of range falls back to
    // waypoint 0: index 7 in a list of three measures to the first.
    auto waypointDistance = [&] {
        const size_t i = waypointIndex >= 0 && waypointIndex < static_cast<int32_t>(waypoints.size())
                             ? static_cast<size_t>(waypointIndex)
                             : 0;
        return math::Length(waypoints[i] - own);
    };
    switch (c.code) {
    case FSMConditionCode::DestinationInRange:
        // Both this test and its negation are strict, so at exactly the given distance neither
        // holds.
        return Holds(HorizontalSq(destination, own) < arg);
    case FSMConditionCode::NotDestinationInRange:
        return Holds(HorizontalSq(destination, own) > arg);
    case FSMConditionCode::BaseInRange:
        return Holds(basePoint && HorizontalSq(*basePoint, own) < arg);
    case FSMConditionCode::NotBaseInRange:
        return Holds(!basePoint || HorizontalSq(*basePoint, own) > arg);
    case FSMConditionCode::InterpolationDone:
    case FSMConditionCode::NotInterpolationDone:
        // For a ship that is not interpolating the question has no answer, so the whole pass ends
        // without a decision.
        if (behaviour != AIBehaviour::Interpolate)
            return FSMTest::EndPass;
        // One comparison serves both codes. With 2.0 seconds in the state and an interpolation
        // time of 1.5 it is true, so InterpolationDone holds and its negation fails.
        return Holds((timeInState >= interpTime) == (c.code == FSMConditionCode::InterpolationDone));
    case FSMConditionCode::DestinationObjInRange: {
        const world::CObj* d = DestinationObject();
        return Holds(d != nullptr && HorizontalSq(d->GetPosition(), own) < arg);
    }
    case FSMConditionCode::NotDestinationObjInRange: {
        const world::CObj* d = DestinationObject();
        return Holds(d != nullptr && HorizontalSq(d->GetPosition(), own) > arg);
    }
    case FSMConditionCode::WaypointIndexEqual:
        return Holds(waypointIndex == static_cast<int32_t>(arg));
    case FSMConditionCode::NotWaypointIndexEqual:
        return Holds(waypointIndex != static_cast<int32_t>(arg));
    case FSMConditionCode::WaypointInRange:
        // The limit is the ship's own waypointRange, a plain distance and not a squared one. The
        // empty test must stay in front of the lambda.
        return Holds(!waypoints.empty() && waypointDistance() <= waypointRange);
    case FSMConditionCode::NotWaypointInRange:
        return Holds(!waypoints.empty() && waypointDistance() > waypointRange);
    default:
        return FSMTest::Unsupported;
    }
}

FSMTest CAICtrl2Instance::TestShipCondition(const FSMCondition& c, const math::Vec3& own) {
    const float arg = c.argument;
    // Dereferences the level map unchecked, so the conditions test GetLevelMap before they call
    // it.
    auto above = [&] {
        const world::CLevelMap* map = world::GetLevelMap();
        const world::IWaterSurface* water = world::GetWaterSurface();
        const float ground = map->GetCellMaxHeight(own);
        const float w = water != nullptr ? water->GetHeightAt(own.x, own.z) : 0.0f;
        // Measured from the higher of ground and water: at height 50 over ground at 10 and water
        // at 20 the result is 30. Without a water surface, 0 stands in for its level.
        return own.y - (ground > w ? ground : w);
    };
    auto attackerIsPlayer = [&] {
        core::CObjManager* kernel = core::GetObjManager();
        const core::CBase* attacker =
            kernel != nullptr && generator != 0 ? kernel->GetObjectByHandle(generator) : nullptr;
        return core::IsOfClass(attacker, "cplayer");
    };
    auto player = [&]() -> const world::CObj* {
        game::CLevelMgr* level = game::GetLevelManager();
        return level != nullptr ? world::AsObj(level->GetPlayerObject()) : nullptr;
    };
    switch (c.code) {
    case FSMConditionCode::Time:
        return Holds(timeInState > arg);
    case FSMConditionCode::Chance:
        // A new number is drawn at each test, so the chance applies per decision pass. At 0.1, ten
        // passes about a tenth of a second apart give some 65 percent.
        return Holds(core::RandUnit() <= arg);
    case FSMConditionCode::Hit:
        // At least one hit is needed even for an argument of 0. Negative arguments count as 0 and
        // fractions are cut off, so 2.7 asks for two hits.
        return Holds(hitCount > 0 && static_cast<uint32_t>(hitCount) >= static_cast<uint32_t>(arg < 0 ? 0 : arg));
    case FSMConditionCode::Above:
        return Holds(world::GetLevelMap() != nullptr && above() >= arg);
    case FSMConditionCode::NotAbove:
        return Holds(world::GetLevelMap() != nullptr && above() < arg);
    case FSMConditionCode::Lsv:
        return Holds(StateVarValue(arg) == 1);
    case FSMConditionCode::NotLsv:
        return Holds(StateVarValue(arg) == 0);
    case FSMConditionCode::HealthpointLowerEqual:
        return Holds(HealthPercent() <= arg);
    case FSMConditionCode::NotHealthpointLowerEqual:
        return Holds(HealthPercent() > arg);
    case FSMConditionCode::HealthpointEqual:
        return Holds(HealthPercent() == arg);
    case FSMConditionCode::NotHealthpointEqual:
        return Holds(HealthPercent() != arg);
    case FSMConditionCode::PlayerInRange: {
        const world::CObj* p = player();
        return Holds(p != nullptr && SquaredDistance(p, own) < arg);
    }
    case FSMConditionCode::NotPlayerInRange: {
        const world::CObj* p = player();
        return Holds(p == nullptr || SquaredDistance(p, own) >= arg);
    }
    case FSMConditionCode::HitByPlayer:
        // The flag is cleared as a pass completes, so this concerns a hit since the last completed
        // pass, not one at some earlier time.
        return Holds(hitFlag && attackerIsPlayer());
    case FSMConditionCode::NotHitByPlayer:
        return Holds(!hitFlag || !attackerIsPlayer());
    default:
        return FSMTest::Unsupported;
    }
}

bool CAICtrl2Instance::IsInsideViewAngle(const math::Vec3& direction) {
    // An inactive ship has its heading taken from its rotation here; an active one relies on the
    // stored value. The direction passed in must have unit length for the cosine test below.
    if (!IsActive())
        if (const world::CObj* ship = GetObject())
            math::QuatAxisZ(ship->GetRotation(), forward);
    // A zero heading gives a dot product of 0, which would wrongly pass a cone of 90 degrees or
    // wider, whose cosine is 0 or less.
    if (forward == math::Vec3{})
        return false;
    return math::Dot(direction, forward) >= viewCone;
}

bool CAICtrl2Instance::CanSee(const math::Vec3& point) {
    const world::CObj* ship = GetObject();
    if (ship == nullptr)
        return false;
    const math::Vec3 own = ship->GetPosition();
    const math::Vec3 d = point - own;
    const float dist = math::Length(d);
    // The lower limit also keeps the division below away from zero. A point nearer than half a
    // unit counts as not seen.
    if (dist < 0.5f || dist > viewDistance)
        return false;
    const math::Vec3 n{d.x / dist, d.y / dist, d.z / dist};
    if (!IsInsideViewAngle(n))
        return false;
    const world::CLevelMap* map = world::GetLevelMap();
    if (map == nullptr)
        return true;
    const math::Vec3 hit = map->RayHit(own, n, viewDistance);
    // The terrain may cut the line up to 100 units short of the point. With the ground hit at 800,
    // a point at 850 is seen and one at 950 is not.
    return dist <= math::Length(hit - own) + 100;
}

bool CAICtrl2Instance::IsHeadOnVisible(float cosine) {
    const world::CObj* ship = GetObject();
    const world::CObj* t = Target();
    if (ship == nullptr || t == nullptr)
        return false;
    math::Vec3 f1, f2;
    math::QuatAxisZ(ship->GetRotation(), f1);
    math::QuatAxisZ(t->GetRotation(), f2);
    // The dot product is negated so that two ships nose to nose give 1 and a target flying the
    // same way gives -1.
    if (-math::Dot(f1, f2) < cosine)
        return false;
    const math::Vec3 own = ship->GetPosition();
    const math::Vec3 d = t->GetPosition() - own;
    const float l = math::Length(d);
    if (l == 0)
        return false;
    const world::CLevelMap* map = world::GetLevelMap();
    if (map == nullptr)
        return true;
    const math::Vec3 hit = map->RayHit(own, math::Vec3{d.x / l, d.y / l, d.z / l}, viewDistance);
    // No allowance is made here, unlike in CanSee: terrain just in front of the target hides it.
    return math::Length(hit - own) >= l;
}

void CAICtrl2Instance::SelectClosestTarget(float range) {
    sim::CObjContainer* c = TargetContainer();
    const world::CObj* ship = GetObject();
    if (c == nullptr || ship == nullptr || core::GetObjManager() == nullptr)
        return;
    // An id of 0 means nothing was found, and the old target is then cleared, not kept. Index and
    // handle are set together so that RefreshGoals finds them in agreement.
    const uint32_t id = c->FindClosest(ship, range);
    targetIndex = id != 0 ? c->IndexOfId(id) : NoIndex;
    target = id;
}

void CAICtrl2Instance::SelectClosestEscort(float range) {
    sim::CObjContainer* c = EscortContainer();
    const world::CObj* ship = GetObject();
    if (c == nullptr || ship == nullptr || core::GetObjManager() == nullptr)
        return;
    // The same search for escorts, with its own pair of index and handle; the target is not
    // touched.
    const uint32_t id = c->FindClosest(ship, range);
    escortIndex = id != 0 ? c->IndexOfId(id) : NoIndex;
    escort = id;
}

void CAICtrl2Instance::FindClosestWaypoint() {
    const world::CObj* ship = GetObject();
    if (ship == nullptr || waypoints.empty())
        return;
    float best = FLT_MAX;
    for (size_t i = 0; i < waypoints.size(); ++i) {
        const math::Vec3 d = waypoints[i] - ship->GetPosition();
        const float distance = math::Dot(d, d);
        // Squared distances are enough to compare. The strict test lets the first of several
        // equally near waypoints win.
        if (distance < best) {
            best = distance;
            waypointIndex = static_cast<int32_t>(i);
        }
    }
}

} // namespace actors
