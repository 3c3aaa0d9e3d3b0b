/*
 * Launches pooled projectiles from a weapon system's slots. A shot passes the readiness check, is
 * taken from its pool, aimed by the firing method in use, given its generator and perhaps a
 * target, and ends in CompleteLaunch, which initialises it, takes the ammunition and starts sound
 * and muzzle flash. Ammunition may belong to another system, so launches reach it through
 * CapacityOwner. For FireAtTarget and FireAtPoint in a network game, a client sends a request, the
 * host fires and broadcasts, and the replay methods repeat the shot with the projectile the
 * message names. Scripts can run during a launch and delete objects, so handles are resolved again
 * afterwards.
 */
#include "actors/weaponsys.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "actors/intercept.h"
#include "actors/weaponctrl2.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "core/services.h"
#include "effects/polystrip.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/periodic.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "sim/physicsctrl2.h"
#include "sim/splineanimctrl2.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/heapmgr.h"
#include "world/objflags.h"
#include "world/scene.h"
#include "world/services.h"

namespace actors {

namespace {

// Null when there is no object or no physics controller, so callers test the result before reading
// a velocity.
sim::CPhysicsCtrl2Instance* BodyOf(const world::CObj* object) {
    if (object == nullptr || sim::CPhysicsCtrl2::Descriptor == nullptr)
        return nullptr;
    return dynamic_cast<sim::CPhysicsCtrl2Instance*>(object->FindController(sim::CPhysicsCtrl2::Descriptor));
}

// The capacity after `refills` auto-reloads of `count` rounds, each one capped at the maximum, in one sum: with a
// count of 0 or more the maximum holds it once reached, with a negative count it goes on falling. Past 2^32 refills
// any count but 0 has left the 32-bit range, where the result stays.
int32_t Refilled(int32_t capacity, double refills, int32_t count, int32_t maxCapacity) {
    // Written as a negation so that a NaN count of refills also leaves the capacity as it is.
    if (!(refills >= 1))
        return capacity;
    // The limit comes before the cast, because converting a double too large for 64 bits is
    // undefined.
    const int64_t n = refills < 4294967296.0 ? static_cast<int64_t>(refills) : int64_t{1} << 32;
    constexpr int64_t Far = int64_t{1} << 40;
    // With n at most 2^32 and a 32-bit count the product still fits 64 bits; the clamp then leaves
    // room for the sums below.
    const int64_t added = std::clamp<int64_t>(n * count, -Far, Far);
    // The first refill may be capped at the maximum and the other n - 1 then count on from there.
    // Capacity 15, maximum 10 and three refills of -2 give min(15 - 6, 10 - 4) = 6, the same as
    // stepping 10, 8, 6. Capacity 5 with three refills of 4 gives min(17, 10) = 10.
    const int64_t capped = count >= 0 ? maxCapacity : maxCapacity + std::clamp<int64_t>((n - 1) * count, -Far, Far);
    return static_cast<int32_t>(std::clamp<int64_t>(std::min(capacity + added, capped), INT32_MIN, INT32_MAX));
}

// How widely a shot strays about its aim: the controller's strew times the target's radius. A strew past the float
// range (scripts may give any) scatters as widely as a float can say.
float StrewSize(const world::CObj* target, const CWeaponCtrl2Instance& controller) {
    return std::min(controller.focusStrew * target->GetWorldSphere().radius, FLT_MAX);
}

} // namespace

// Expects d at unit length, since it becomes the z column unchanged. For d = (0,0,1) the side axis
// is (-1,0,0) and y comes out as (0,-1,0), so the y axis points down for a level shot, unlike in
// OrientAlong of the weapon controller.
math::Quat AimRotation(const math::Vec3& d) {
    // The side axis is d x up; straight up or down it falls back to d x z, so the rotation stays a rotation.
    math::Vec3 x = math::Cross(d, math::Vec3{0, 1, 0});
    if (math::Vec3Length(x) < 1e-6f)
        x = math::Cross(d, math::Vec3{0, 0, 1});
    x = math::Normalized(x);
    const math::Vec3 y = math::Cross(d, x);
    const math::Mat3 columns{{{x.x, y.x, d.x}, {x.y, y.y, d.y}, {x.z, y.z, d.z}}};
    math::Quat q;
    math::QuatFromMatrix(q, columns);
    math::QuatNormalize(q, q);
    return q;
}

CWeaponSys::CWeaponSys() = default;
CWeaponSys::~CWeaponSys() = default;

// ---- readiness ---------------------------------------------------------------------------------------------------

CWeaponSys* CWeaponSys::CapacityOwner() {
    // Follows one link, not a chain, and never returns null: a link to a deleted system falls back
    // to this system's own capacity.
    core::CObjManager* kernel = core::GetObjManager();
    if (capacityLink != 0 && kernel != nullptr)
        if (auto* owner = dynamic_cast<CWeaponSys*>(kernel->GetObjectByHandle(capacityLink)))
            return owner;
    return this;
}

// Returns the system that pays for the ammunition, which may not be this one. With peek the
// cooldown is neither tested nor reset. Without it, success resets the cooldown at once, so the
// interval is spent even if the shot fails later, for instance because the pool gives no
// projectile.
CWeaponSys* CWeaponSys::GetReadySlot(uint32_t slot, bool peek) {
    if (!IsActive() || slot >= slots.size())
        return nullptr;
    CWeaponSys* owner = CapacityOwner();
    // A maximum of 0 means ammunition is not counted; CompleteLaunch makes the same test before it
    // deducts.
    if (owner->maxCapacity != 0 && owner->capacity < slots[slot].ammoPerShot)
        return nullptr;
    if (peek)
        return owner;
    if (!IsSlotReady(slot))
        return nullptr;
    slots[slot].cooldown = 0;
    return owner;
}

// The cooldown counts up from 0 in Update, and the slot is ready once it reaches the interval.
bool CWeaponSys::IsSlotReady(uint32_t slot) const {
    return slot < slots.size() && slots[slot].cooldown >= slots[slot].shotInterval;
}

float CWeaponSys::GetSlotCharge(uint32_t slot) const {
    // An interval of 0 would divide by zero, so it reports no charge although such a slot counts
    // as ready. Otherwise 0.5 of a 2 second interval gives 0.25.
    if (slot >= slots.size() || slots[slot].shotInterval == 0)
        return 0.0f;
    return std::min(slots[slot].cooldown / slots[slot].shotInterval, 1.0f);
}

uint32_t CWeaponSys::GetSlotHeapEntry(uint32_t slot) const {
    return slot < slots.size() ? slots[slot].heapEntry : 0;
}

CWeaponCtrl2Instance* CWeaponSys::GetSlotWeaponCtrl(uint32_t slot) const {
    world::CHeapMgr* pools = world::GetHeapMgr();
    if (slot >= slots.size() || pools == nullptr)
        return nullptr;
    const world::CHeapEntry* entry = pools->GetEntry(slots[slot].heapEntry);
    if (entry == nullptr || entry->GetChildren().empty())
        return nullptr;
    // The entry's first child stands for what the slot fires, whichever member is taken next.
    return FindWeaponCtrl(world::AsObj(entry->GetChildren().front()));
}

math::Vec3 CWeaponSys::GetLeadPoint(const world::CObj* target, float speed) const {
    if (target == nullptr)
        return GetPosition();
    const math::Vec3 p = target->GetPosition();
    const world::CScene* scene = world::GetScene();
    const world::CObj* top = target;
    // Climbs to the ancestor directly under the scene, whose motion is used for the lead, while
    // the point led remains the target's own. A chain that never reaches the scene gives the
    // target's position without any lead.
    while (scene == nullptr || top->GetParent() != scene) {
        const world::CObj* parent = world::AsObj(top->GetParent());
        if (parent == nullptr)
            return p;
        top = parent;
    }
    math::Vec3 v;
    const sim::CPhysicsCtrl2Instance* body = BodyOf(top);
    const auto* spline =
        sim::CSplineAnimCtrl2::Descriptor != nullptr
            ? dynamic_cast<const sim::CSplineAnimCtrl2Instance*>(top->FindController(sim::CSplineAnimCtrl2::Descriptor))
            : nullptr;
    // A "cnetplayer" counts with its body's velocity even while that body is inactive; other
    // objects need an active one.
    if (body != nullptr && (body->IsActive() || core::IsOfClass(top, "cnetplayer"))) {
        v = body->velocity;
    } else if (spline != nullptr && spline->IsActive()) {
        v = spline->GetLinearVelocity();
    } else {
        // With no active controller the speed comes from the last frame's movement: 0.5 in 0.02
        // seconds is 25 per second. The floor of 0.01 keeps a very short frame from multiplying it
        // by more than 100.
        v = top->GetPosition() - top->GetPrevPosition();
        if (const game::CLevelMgr* level = game::GetLevelManager())
            v = v * (1.0f / std::max(level->RealFrameTime(), 0.01f));
    }
    const float f = core::IsOfClass(top, "cplayer") ? playerForecast : forecast;
    if (f == 0)
        return p;
    float t = 0;
    if (!InterceptTime(p - GetPosition(), v, speed, t))
        return p;
    // The forecast scales the lead: a time of 2 with a forecast of 0.5 aims one second ahead of
    // the target, and a forecast of 1 at the full intercept.
    return p + v * (t * f);
}

// ---- configuration -----------------------------------------------------------------------------------------------

bool CWeaponSys::Reload(int32_t rounds) {
    // Works on this system's own capacity, not a linked one. With 8 of 10 rounds, adding 5 gives
    // 10; when ammunition is not counted nothing changes and the result is still true.
    if (maxCapacity != 0)
        capacity = std::min(capacity + rounds, maxCapacity);
    return true;
}

void CWeaponSys::SetCapacityLink(uint32_t handle) {
    // Cleared first, so a handle that names no weapon system removes the old link rather than
    // keeping it.
    capacityLink = 0;
    core::CObjManager* kernel = core::GetObjManager();
    if (handle != 0 && kernel != nullptr && dynamic_cast<CWeaponSys*>(kernel->GetObjectByHandle(handle)) != nullptr)
        capacityLink = handle;
}

void CWeaponSys::SetMuzzleParams(float startSize, float endSize, float length, float variancePercent, int32_t steps,
                                 int32_t colour, uint32_t timeMs, int32_t blendType) {
    muzzleStartSize = startSize;
    muzzleEndSize = endSize;
    muzzleLength = length;
    // Percent becomes a fraction here, 25 giving 0.25, and the time below goes from milliseconds
    // to seconds.
    muzzleLengthVariance = variancePercent * 0.01f;
    muzzleSteps = static_cast<float>(steps);
    muzzleColour = static_cast<uint32_t>(colour);
    muzzleTime = static_cast<float>(timeMs) * 0.001f;
    muzzleBlendType = blendType;
}

bool CWeaponSys::AddWeapon(uint32_t heapEntry, int32_t cap, int32_t intervalMs, int32_t maxCap, int32_t autoReloadMs,
                           uint32_t id) {
    if (heapEntry == 0 || id >= 2)
        return false;
    // Capacity and auto-reload belong to the whole system, so adding a second weapon replaces the
    // values given with the first.
    capacity = cap;
    maxCapacity = maxCap;
    autoReloadTime = static_cast<float>(autoReloadMs) * 0.001f;
    autoReloadTimer = 0;
    // The id is only range checked; a slot's index follows the order of the calls. The cooldown
    // starts at 0, so a new slot has to wait one interval before its first shot.
    slots.push_back(WeaponSlot{heapEntry, static_cast<float>(intervalMs) * 0.001f, 0, 1, 0});
    return true;
}

bool CWeaponSys::AddWeaponWithSound(uint32_t id, uint32_t heapEntry, int32_t intervalMs, int32_t ammoPerShot) {
    if (id >= 2)
        return false;
    uint32_t sound = 0;
    uint32_t index = 0;
    // Takes the sound child at position id, or the last one found when there are fewer: with one
    // sound child, id 1 gets that same child. With none the handle stays 0, and CompleteLaunch
    // then activates all children.
    for (core::CBase* child : GetChildren()) {
        if (!core::IsOfClass(child, "csoundsrc"))
            continue;
        sound = child->GetHandle();
        if (index++ == id)
            break;
    }
    slots.push_back(WeaponSlot{heapEntry, static_cast<float>(intervalMs) * 0.001f, 0, ammoPerShot, sound});
    return true;
}

// ---- the launch steps --------------------------------------------------------------------------------------------

math::Vec3 CWeaponSys::Forward() const {
    math::Vec3 f;
    return math::QuatAxisZ(GetRotation(), f);
}

world::CObj* CWeaponSys::GeneratorRoot() const {
    return core::Resolve<world::CObj>(generatorRoot);
}

world::CPolyStrip* CWeaponSys::RailStrip() const {
    return core::Resolve<world::CPolyStrip>(railStrip);
}

world::CObj* CWeaponSys::TakeProjectile(uint32_t slot, const math::Quat& aim) {
    world::CHeapMgr* pools = world::GetHeapMgr();
    world::CScene* scene = world::GetScene();
    if (pools == nullptr || scene == nullptr || slot >= slots.size())
        return nullptr;
    return pools->Take(slots[slot].heapEntry, scene, GetPosition(), aim, {});
}

void CWeaponSys::LayRail(const math::Vec3& end) {
    world::CPolyStrip* strip = RailStrip();
    if (strip == nullptr)
        return;
    // The zero-length fade-in resets the trail, so it comes first and the line is laid on what it left.
    strip->FadeIn(0);
    strip->Reset();
    strip->LayRail(end);
    strip->fadeInTime = 0;
    strip->fadeOutTime = 0;
    strip->SetForce(0, 0, 0);
}

bool CWeaponSys::LayTerrainRail(world::CObj* projectile, math::Vec3& end) {
    // Set to zero first, so a shot without a rail strip still hands a defined end point to the
    // network message.
    end = math::Vec3{};
    if (RailStrip() == nullptr)
        return true;
    const world::CLevelMap* map = world::GetLevelMap();
    if (map == nullptr) {
        // The projectile goes straight back rather than waiting out its pool's lifetime.
        if (world::CHeapMgr* pools = world::GetHeapMgr())
            pools->Release(projectile);
        // False means the projectile is already back in its pool, so the caller must not use it
        // again.
        return false;
    }
    end = map->RayHit(GetPosition(), Forward(), RailLength);
    LayRail(end);
    return true;
}

void CWeaponSys::SetMuzzleTimer(float value) {
    // WantsVisit is compared across the write, so the flag is passed on only when the answer
    // changes. Writing muzzleTimer directly would skip that.
    const bool wanted = WantsVisit();
    muzzleTimer = value;
    if (WantsVisit() != wanted)
        PropagateVisitFlag(WantsVisit());
}

bool CWeaponSys::CompleteLaunch(uint32_t slot, world::CObj* projectile, bool useSlotSound) {
    // InitAll, the "fire" event and the activation of children can run scripts that delete this
    // system or alter its slots. Each is followed by a check before members are used again. A
    // false result therefore means that the launch was cut short, not that no projectile left.
    std::weak_ptr<const void> alive = WatchLife();
    projectile->InitAll();
    if (alive.expired() || slot >= slots.size())
        return false;
    // Looked up only now, because the linked system may have gone during InitAll. The rounds are
    // taken before "fire", so a script there sees the reduced count.
    CWeaponSys* owner = CapacityOwner();
    if (owner->maxCapacity != 0)
        owner->capacity -= slots[slot].ammoPerShot;
    FireEvent("fire");
    if (alive.expired() || slot >= slots.size())
        return false;
    // A slot with a living sound object activates that alone. Without a slot sound, or when the
    // caller does not want it, all children are activated; a slot sound that has been deleted
    // activates nothing.
    world::CObj* sound = useSlotSound ? core::Resolve<world::CObj>(slots[slot].soundObject) : nullptr;
    if (sound != nullptr) {
        sound->SetActiveAll(true);
    } else if (!useSlotSound || slots[slot].soundObject == 0) {
        // Handles are collected first, since activating one child may change the list or delete
        // another.
        std::vector<uint32_t> children;
        for (core::CBase* child : GetChildren())
            children.push_back(child->GetHandle());
        for (uint32_t handle : children)
            if (world::CObj* child = core::Resolve<world::CObj>(handle))
                child->SetActiveAll(true);
    }
    if (alive.expired())
        return false;
    SetMuzzleTimer(muzzleTime);
    const float u = core::RandUnit();
    // A length of 2 with a variance of 0.25 gives between 1.5 and 2.5 as u runs from 0 to 1.
    currentMuzzleLength = muzzleLength + (u - 0.5f) * 2.0f * (muzzleLengthVariance * muzzleLength);
    return true;
}

math::Vec3 CWeaponSys::Strew(const math::Vec3& aim, const world::CObj* target,
                             const CWeaponCtrl2Instance& controller) const {
    const float s = StrewSize(target, controller);
    const math::Vec3 toAim = aim - GetPosition();
    // An aim this close has no dependable direction to build a side axis from, so it is returned
    // unchanged.
    if (!(math::Vec3Length(toAim) > 0.5f))
        return aim;
    const math::Vec3 side = math::Cross(math::Normalized(toAim), math::Vec3{0, 1, 0});
    const float u = core::RandUnit();
    // Spreads the aim sideways only, evenly about its centre: a size of 4 and u = 0.75 give -2 + 3
    // = 1 along the side axis for a level shot. The axis is not normalised, so steep shots scatter
    // less.
    return aim - side * (s * 0.5f) + side * (s * u);
}

float CWeaponSys::ForecastFor(const world::CObj* target) const {
    return core::IsOfClass(target, "cplayer") ? playerForecast : forecast;
}

// ---- firing ------------------------------------------------------------------------------------------------------

bool CWeaponSys::BeginShot(uint32_t slot, world::CObj*& target, Shot& shot) {
    // Spends the slot's cooldown, so a shot that then gets no projectile still has to wait for the
    // next interval.
    if (GetReadySlot(slot, false) == nullptr)
        return false;
    // The handle is saved before the pool is touched, because the target pointer may be dead
    // afterwards. The caller's pointer is replaced by the resolved one, null if the target is
    // gone.
    shot.targetHandle = target != nullptr ? target->GetHandle() : 0;
    shot.projectile = TakeProjectile(slot, GetRotation());
    // The pool's scripts may have deleted the target.
    target = core::Resolve<world::CObj>(shot.targetHandle);
    if (shot.projectile == nullptr)
        return false;
    shot.controller = FindWeaponCtrl(shot.projectile);
    return true;
}

bool CWeaponSys::FinishShot(uint32_t slot, Shot& shot, world::CObj* target, Broadcast broadcast) {
    if (!LayTerrainRail(shot.projectile, shot.railEnd))
        return false;
    if (shot.controller != nullptr) {
        // Generator and target must be in place before CompleteLaunch, whose InitAll is the point
        // where the projectile starts up.
        shot.controller->SetGenerator(GeneratorRoot());
        if (shot.controller->guided && target != nullptr)
            shot.controller->SetTarget(target);
    }
    // Filled before CompleteLaunch, so peers get the place and rotation of the launch itself,
    // whatever the projectile's start-up does to it.
    core::NetShotAtTarget message;
    message.weaponSystem = GetHandle();
    message.target = shot.targetHandle;
    message.slot = slot;
    message.generatorRoot = generatorRoot;
    message.projectile = shot.projectile->GetHandle();
    message.position = shot.projectile->GetPosition();
    message.rotation = shot.projectile->GetRotation();
    if (broadcast == Broadcast::WithRailEnd)
        message.railEnd = shot.railEnd;
    if (!CompleteLaunch(slot, shot.projectile, true))
        return false;
    // Reached only after a complete launch, so peers are not told of a shot that was cut short.
    core::INetworkSink* network = core::GetNetworkSink();
    if (broadcast != Broadcast::None && network != nullptr && network->IsMultiplayer() && network->IsHost())
        network->BroadcastFireAtTarget(message);
    return true;
}

bool CWeaponSys::Fire(world::CObj* target, uint32_t slot) {
    Shot shot;
    if (!BeginShot(slot, target, shot))
        return false;
    // A guided shot keeps the system's own rotation and does its own steering later; only an
    // unguided one has to be aimed here.
    if (target != nullptr && shot.controller != nullptr && !shot.controller->guided) {
        const CWeaponCtrl2* t = shot.controller->WeaponTemplate();
        math::Vec3 aim = GetLeadPoint(target, t != nullptr ? t->maxSpeed : 0.0f);
        aim = Strew(aim, target, *shot.controller);
        shot.projectile->SetRotation(AimRotation(math::Normalized(aim - GetPosition())));
    }
    return FinishShot(slot, shot, target, Broadcast::WithoutRailEnd);
}

bool CWeaponSys::FireFocused(world::CObj* target, uint32_t slot) {
    Shot shot;
    if (!BeginShot(slot, target, shot))
        return false;
    if (target != nullptr && shot.controller != nullptr && !shot.controller->guided) {
        const math::Vec3 muzzle = GetPosition();
        // The scatter is applied before the lead, so the intercept is worked out for the scattered
        // point; Fire does it the other way round.
        math::Vec3 aim = Strew(target->GetPosition(), target, *shot.controller);
        const sim::CPhysicsCtrl2Instance* body = BodyOf(target);
        const math::Vec3 v = body != nullptr && body->IsActive() ? body->velocity : math::Vec3{};
        const float f = ForecastFor(target);
        const CWeaponCtrl2* t = shot.controller->WeaponTemplate();
        float time = 0;
        if (f != 0 && InterceptTime(aim - muzzle, v, t != nullptr ? t->maxSpeed : 0.0f, time))
            aim += v * (time * f);
        const math::Vec3 d = math::Normalized(aim - muzzle);
        // The shot turns only if the aim lies inside the focus cone. With the default cosine of
        // 0.99939, about 2 degrees, an aim 1.5 degrees off (0.99966) is taken, while one 3 degrees
        // off (0.99863) leaves the shot flying straight ahead.
        if (shot.controller->cosFocusAngle <= math::Vec3Dot(Forward(), d))
            shot.projectile->SetRotation(AimRotation(d));
    }
    return FinishShot(slot, shot, target, Broadcast::None);
}

bool CWeaponSys::FireAtAimPoint(world::CObj* target, float aimX, float aimY, float aimZ, uint32_t slot) {
    Shot shot;
    if (!BeginShot(slot, target, shot))
        return false;
    // The target supplies only the size of the scatter here. With no target the given point is not
    // used and the shot leaves along the system's rotation.
    if (target != nullptr && shot.controller != nullptr && !shot.controller->guided) {
        const math::Vec3 aim = Strew(math::Vec3{aimX, aimY, aimZ}, target, *shot.controller);
        shot.projectile->SetRotation(AimRotation(math::Normalized(aim - GetPosition())));
    }
    return FinishShot(slot, shot, target, Broadcast::None);
}

bool CWeaponSys::FireAtPoint(const math::Vec3& origin, float dirX, float dirY, float dirZ, float distance,
                             uint32_t slot) {
    // Runs on a client too, so the client's own cooldown limits how often it sends requests.
    if (GetReadySlot(slot, false) == nullptr)
        return false;
    const math::Vec3 direction{dirX, dirY, dirZ};
    // A client's request carries no generator root and no projectile; the host's shot both.
    core::NetShotAtPoint message;
    message.weaponSystem = GetHandle();
    message.slot = slot;
    message.distance = distance;
    message.origin = origin;
    message.direction = direction;
    core::INetworkSink* network = core::GetNetworkSink();
    if (network != nullptr && network->IsMultiplayer() && !network->IsHost()) {
        network->SendFireAtPointRequest(message);
        return true;
    }
    const math::Vec3 aim = origin + direction * distance;
    const math::Vec3 muzzle = GetPosition();
    // An aim equal to the muzzle has no direction to normalise, and a non-finite one would spoil
    // the rotation.
    if (!math::IsFinite(aim) || (aim.x == muzzle.x && aim.y == muzzle.y && aim.z == muzzle.z))
        return false;
    world::CObj* projectile = TakeProjectile(slot, AimRotation(math::Normalized(aim - muzzle)));
    if (projectile == nullptr)
        return false;
    LayRail(aim);
    CWeaponCtrl2Instance* controller = FindWeaponCtrl(projectile);
    if (controller != nullptr)
        controller->SetGenerator(GeneratorRoot());
    message.generatorRoot = generatorRoot;
    // Stored before CompleteLaunch, because the projectile may be gone once its scripts have run.
    message.projectile = projectile->GetHandle();
    if (!CompleteLaunch(slot, projectile, false))
        return false;
    if (network != nullptr && network->IsMultiplayer() && network->IsHost())
        network->BroadcastFireAtPoint(message);
    return true;
}

bool CWeaponSys::FireSalvoShot(const math::Vec3& aimPoint, uint32_t, uint32_t shotIndex, uint32_t shotCount,
                               uint32_t slot, bool rightSide) {
    // Peeks only, so the cooldown is neither tested nor spent and several shots of a salvo can
    // leave in the same frame. Ammunition is still required for each.
    if (GetReadySlot(slot, true) == nullptr)
        return false;
    world::CObj* projectile = TakeProjectile(slot, GetRotation());
    if (projectile == nullptr)
        return false;
    CWeaponCtrl2Instance* controller = FindWeaponCtrl(projectile);
    if (controller != nullptr && !controller->guided) {
        const math::Vec3 muzzle = GetPosition();
        math::Vec3 aim = aimPoint;
        const float r = math::Vec3Length(aim - muzzle);
        if (r > 0.5f) {
            // One hundredth of the range, held between 5 and 50: a range of 2000 gives 20, and one
            // of 100 gives 5.
            const float spread = std::clamp(r * 0.01f, 5.0f, 50.0f);
            // Fans the shots over a half circle that starts at the system's y axis: four shots lie
            // at 0, 45, 90 and 135 degrees. The zero test avoids a division by zero.
            const float angle =
                shotCount != 0 ? 3.14159265f * static_cast<float>(shotIndex) / static_cast<float>(shotCount) : 0.0f;
            math::Vec3 x, y;
            math::QuatAxisX(GetRotation(), x);
            math::QuatAxisY(GetRotation(), y);
            // The sine is not negative for an index below the count, so rightSide alone decides
            // which side the half circle opens to.
            const math::Vec3 offset = x * (std::sin(angle) * (rightSide ? 1.0f : -1.0f)) + y * std::cos(angle);
            aim += offset * spread;
            projectile->SetRotation(AimRotation(math::Normalized(aim - muzzle)));
        }
    }
    // Outside the aiming block, so guided shots get their generator as well; no target is set for
    // them here.
    if (controller != nullptr)
        controller->SetGenerator(GeneratorRoot());
    return CompleteLaunch(slot, projectile, true);
}

bool CWeaponSys::FireAtTarget(world::CObj* target, uint32_t slot) {
    core::INetworkSink* network = core::GetNetworkSink();
    const bool networked = network != nullptr && network->IsMultiplayer();
    if (networked && !network->IsHost()) {
        // The client spends its own cooldown and sends the request without taking a projectile;
        // the shot reaches it through the host's broadcast.
        if (GetReadySlot(slot, false) == nullptr)
            return false;
        uint32_t targetHandle = target != nullptr ? target->GetHandle() : 0;
        // The aim marker exists on every machine under a handle of its own.
        if (target != nullptr && target->GetName().find("player_target") != std::string::npos)
            targetHandle = 0;
        network->SendFireAtTargetRequest(GetHandle(), targetHandle, slot);
        return true;
    }
    Shot shot;
    if (!BeginShot(slot, target, shot))
        return false;
    if (target != nullptr && shot.controller != nullptr && !shot.controller->guided) {
        const math::Vec3 muzzle = GetPosition();
        const CWeaponCtrl2* t = shot.controller->WeaponTemplate();
        math::Vec3 aim = GetLeadPoint(target, t != nullptr ? t->maxSpeed : 0.0f);
        const float range = math::Vec3Length(aim - muzzle);
        if (networked && range > 0.5f) {
            const int rx = core::Rand() - 16383, ry = core::Rand() - 16383, rz = core::Rand() - 16383;
            const math::Vec3 w =
                math::Normalized(math::Vec3{static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rz)});
            const float size = StrewSize(target, *shot.controller);
            // Only network shots scatter here, in any direction rather than sideways. The spread
            // grows with range and is full from 5000 on: at range 1000 a size of 4 moves the aim
            // by 0.8.
            aim += w * (size * std::min(range * 0.0002f, 1.0f));
        }
        shot.projectile->SetRotation(AimRotation(math::Normalized(aim - muzzle)));
    }
    return FinishShot(slot, shot, target, Broadcast::WithRailEnd);
}

namespace {

// The projectile a peer names, put back in its pool when it is still out, then taken at the place given. Null
// unless the handle names a member of a pool.
world::CObj* RetakeProjectile(uint32_t handle, const math::Vec3& position, const math::Quat& rotation) {
    world::CHeapMgr* pools = world::GetHeapMgr();
    world::CScene* scene = world::GetScene();
    // The values come from a message, so anything not finite is refused before the pool is
    // touched.
    if (pools == nullptr || scene == nullptr || !math::IsFinite(position) || !std::isfinite(rotation.x) ||
        !std::isfinite(rotation.y) || !std::isfinite(rotation.z) || !std::isfinite(rotation.w))
        return nullptr;
    const world::CObj* object = core::Resolve<world::CObj>(handle);
    // A projectile still in flight here is put back first, so that the host's reuse of the same
    // handle can be followed.
    if (object != nullptr && (object->objectFlags & world::objflag::Parked) == 0)
        pools->ReleaseById(handle);
    math::Quat q;
    math::QuatNormalize(rotation, q);
    return pools->TakeById(handle, scene, position, q, {});
}

} // namespace

const char* CWeaponSys::NetCannotFire(uint32_t slot) {
    // The order matters: GetReadySlot answers null for a bad slot, an inactive system and lack of
    // ammunition alike. With the first two ruled out, only ammunition remains. The cooldown plays
    // no part because it peeks.
    if (slot >= slots.size())
        return "a weapon slot that does not exist";
    if (!IsActive())
        return "a shot from an inactive weapon system";
    if (GetReadySlot(slot, true) == nullptr)
        return "a shot without ammunition";
    return nullptr;
}

namespace {

// The host has timed a client's request against the slot's interval itself, on its own clock; the slot's
// cooldown, counted in the host's frames, would refuse a request that arrives a frame early.
void MakeSlotReady(WeaponSlot& slot) {
    slot.cooldown = std::max(slot.cooldown, slot.shotInterval);
}

} // namespace

// A target handle from a peer names any object or none: only a scene object is aimed at.
bool CWeaponSys::NetFireAtTarget(uint32_t target, uint32_t slot) {
    // The slot number comes from a peer, so it is checked before indexing; with a bad one
    // FireAtTarget itself refuses the shot.
    if (slot < slots.size())
        MakeSlotReady(slots[slot]);
    core::CObjManager* kernel = core::GetObjManager();
    world::CObj* aimed = target != 0 && kernel != nullptr ? world::AsObj(kernel->GetObjectByHandle(target)) : nullptr;
    return FireAtTarget(aimed, slot);
}

bool CWeaponSys::NetFireAtPoint(const math::Vec3& origin, const math::Vec3& direction, float distance, uint32_t slot) {
    // Has to come before FireAtPoint, which tests the cooldown and resets it.
    if (slot < slots.size())
        MakeSlotReady(slots[slot]);
    return FireAtPoint(origin, direction.x, direction.y, direction.z, distance, slot);
}

bool CWeaponSys::ReplayFireAtTarget(const core::NetShotAtTarget& shot) {
    const uint32_t slot = shot.slot;
    // Peeks, because the host has already decided on the shot; a local cooldown running slightly
    // behind must not drop it. Ammunition is still checked and later deducted on this machine.
    if (GetReadySlot(slot, true) == nullptr)
        return false;
    // Position and rotation are taken as sent, with no aiming here: a new random scatter would
    // send this copy on another path than the host's.
    world::CObj* projectile = RetakeProjectile(shot.projectile, shot.position, shot.rotation);
    if (projectile == nullptr)
        return false;
    if (RailStrip() != nullptr && math::IsFinite(shot.railEnd))
        LayRail(shot.railEnd);
    if (CWeaponCtrl2Instance* controller = FindWeaponCtrl(projectile)) {
        // Resolved from the message rather than from this system's generatorRoot; a handle that
        // names nothing here clears the generator.
        controller->SetGenerator(core::Resolve<world::CObj>(shot.generatorRoot));
        world::CObj* target = core::Resolve<world::CObj>(shot.target);
        if (controller->guided && target != nullptr)
            controller->SetTarget(target);
    }
    return CompleteLaunch(slot, projectile, true);
}

bool CWeaponSys::ReplayFireAtPoint(const core::NetShotAtPoint& shot) {
    const uint32_t slot = shot.slot;
    if (GetReadySlot(slot, true) == nullptr)
        return false;
    const math::Vec3 aim = shot.origin + shot.direction * shot.distance;
    const math::Vec3 muzzle = GetPosition();
    if (!math::IsFinite(aim) || (aim.x == muzzle.x && aim.y == muzzle.y && aim.z == muzzle.z))
        return false;
    // The aim comes from the message but the start is this machine's own muzzle, so the two copies
    // can start apart and still head for the same point.
    world::CObj* projectile = RetakeProjectile(shot.projectile, muzzle, AimRotation(math::Normalized(aim - muzzle)));
    if (projectile == nullptr)
        return false;
    LayRail(aim);
    if (CWeaponCtrl2Instance* controller = FindWeaponCtrl(projectile))
        controller->SetGenerator(core::Resolve<world::CObj>(shot.generatorRoot));
    return CompleteLaunch(slot, projectile, false);
}

// ---- the frame ---------------------------------------------------------------------------------------------------

bool CWeaponSys::Update(float dt) {
    CObj::Update(dt);
    // Cooldowns grow without limit while a slot is unused; GetSlotCharge caps what it reports at
    // 1.
    for (WeaponSlot& slot : slots)
        slot.cooldown += dt;
    // A negative time is no auto-reload: the refill loop would never end.
    if (maxCapacity != 0 && autoReloadTime > 0) {
        // The timer counts down and gains one period per refill until it is no longer below 0, so
        // a long frame can refill several times. A timer of 0.1, a frame of 0.6 and a period of
        // 0.2 go from -0.5 to 0.1 in three refills.
        const math::PeriodSteps refills = math::AddWhileBelow(autoReloadTimer - dt, autoReloadTime, 0.0f);
        autoReloadTimer = refills.value;
        capacity = Refilled(capacity, refills.steps, autoReloadCount, maxCapacity);
    }
    if (muzzleTimer > 0)
        SetMuzzleTimer(muzzleTimer - dt);
    if (railFlag) {
        // The strip is looked up by name only while no living one is known, so a strip that is
        // added later or replaced is still found.
        if (RailStrip() == nullptr)
            if (auto* strip = dynamic_cast<world::CPolyStrip*>(FindChild("rail_strip")))
                railStrip = strip->GetHandle();
        world::CPolyStrip* strip = RailStrip();
        if (strip != nullptr && strip->IsActive()) {
            strip->UpdateRail(dt);
            // Once neither fade is running, the rail starts to fade out over 1.5 and is pushed
            // sideways along the system's x axis.
            if (!strip->fadingIn && !strip->fadingOut) {
                strip->FadeOut(1.5f);
                math::Vec3 x;
                math::QuatAxisX(GetRotation(), x);
                strip->SetForce(15 * x.x, 15 * x.y, 15 * x.z);
            }
        }
    }
    return true;
}

} // namespace actors
