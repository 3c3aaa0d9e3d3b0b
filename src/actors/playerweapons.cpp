// The player instance's weapon groups, firing, automatic aiming, the lock and the visibility tests.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "actors/playerctrl2.h"
#include "actors/weaponctrl2.h"
#include "actors/weaponsys.h"
#include "app/configinfo.h"
#include "app/services.h"
#include "core/interfaces.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "core/tclmanager.h"
#include "math/constants.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "sim/objcontainer.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/obj.h"
#include "world/services.h"

namespace actors {
namespace {

// Looks the class up by name and asks the object's descriptor. A missing manager, class or
// descriptor gives false rather than an error.
bool DerivesFrom(const core::CBase& object, std::string_view className) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CClassDescriptor* descriptor = kernel != nullptr ? kernel->GetClass(className) : nullptr;
    return descriptor != nullptr && object.GetClassDescriptor() != nullptr &&
           object.GetClassDescriptor()->DerivesFrom(descriptor);
}

CWeaponSys* SystemOf(uint32_t handle) {
    return core::Resolve<CWeaponSys>(handle);
}

// Leaves out the square root, so results must be compared with squared distances: points 3 and 4
// apart on two axes give 25.
float DistanceSq(const math::Vec3& a, const math::Vec3& b) {
    math::Vec3 d;
    math::Vec3Subtract(d, a, b);
    return math::Vec3Dot(d, d);
}

} // namespace

// A group whose stored handle no longer resolves is reported like an empty one, with 0.
uint32_t CPlayerCtrl2Instance::GetGroupWeaponSys(int32_t group) const {
    auto it = weaponGroups.find(group);
    if (it == weaponGroups.end())
        return 0;
    return core::Resolve<world::CObj>(it->second) != nullptr ? it->second : 0;
}

// Accepts groups 0 to 7 and returns false, with nothing added, for a bad group, an unknown path or
// an object that is not a weapon system.
bool CPlayerCtrl2Instance::AddWeaponToGroup(int32_t group, std::string_view path) {
    core::CObjManager* kernel = core::GetObjManager();
    world::CObj* ship = GetObject();
    if (group < 0 || group > 7 || kernel == nullptr || ship == nullptr)
        return false;
    // Makes the ship the current object, so that the path is looked up from there. The pop must
    // come before the first return below, or the ship would stay current.
    kernel->PushCurrent(ship);
    core::CBase* found = core::LookupArgument(path);
    kernel->PopCurrent();
    if (found == nullptr || !DerivesFrom(*found, "cweaponsys"))
        return false;
    // Every system of a group draws on the first one's ammunition.
    if (CWeaponSys* system = dynamic_cast<CWeaponSys*>(found))
        if (const uint32_t first = GetGroupWeaponSys(group); first != 0 && first != found->GetHandle())
            system->SetCapacityLink(first);
    weaponGroups.emplace(group, found->GetHandle());
    return true;
}

namespace {

// Unlimited ammunition, or some left; a first system of a class without a store counts as loaded.
bool Loaded(world::CObj& first) {
    const CWeaponSys* system = dynamic_cast<CWeaponSys*>(&first);
    return system == nullptr || system->maxCapacity == 0 || system->capacity > 0;
}

// A group whose first weapon system exists, is active and has ammunition.
bool Usable(const CPlayerCtrl2Instance& self, int32_t group) {
    world::CObj* first = core::Resolve<world::CObj>(self.GetGroupWeaponSys(group));
    return first != nullptr && first->IsActive() && Loaded(*first);
}

} // namespace

// The range test comes before the cast, so a huge unsigned value cannot turn into a negative
// group.
bool CPlayerCtrl2Instance::CanFireGroup(uint32_t group) const {
    return group < 8 && Usable(*this, static_cast<int32_t>(group));
}

bool CPlayerCtrl2Instance::SelectWeaponGroup(int32_t group) {
    // Choosing the current group succeeds without an event and without touching the charges.
    if (group == currentGroup)
        return true;
    world::CObj* first = core::Resolve<world::CObj>(GetGroupWeaponSys(group));
    if (first == nullptr || !first->IsActive())
        return false;
    currentGroup = group;
    // An empty group can still be chosen directly and reports "wpempty"; the next and previous
    // steps below pass over it.
    FireEvent(Loaded(*first) ? "wpchange" : "wpempty");
    // The old target belonged to the old group's aiming cone, so it is dropped and UpdateAimTarget
    // starts afresh. The charge flags are reset so that a held primary trigger does not go on into
    // the new group.
    aimedTarget = aimedTargetHandle = 0;
    primaryCharge = secondaryCharge = 0;
    primaryCharging = secondaryCharging = false;
    primaryWaitRelease = secondaryWaitRelease = true;
    return true;
}

bool CPlayerCtrl2Instance::SelectNextWeaponGroup() {
    int32_t g = (currentGroup + 1) % 8;
    // Skips groups that are missing, inactive or empty, and stops after a full circle at the
    // current one, which then stays selected. From 6 with just group 1 usable it tries 7, 0 and 1.
    while (!Usable(*this, g) && g != currentGroup)
        g = (g + 1) % 8;
    return SelectWeaponGroup(g);
}

bool CPlayerCtrl2Instance::SelectPrevWeaponGroup() {
    // Adding 7 steps back by one without going negative: from 0 it gives 7.
    int32_t g = (currentGroup + 7) % 8;
    while (!Usable(*this, g) && g != currentGroup)
        g = (g + 7) % 8;
    return SelectWeaponGroup(g);
}

bool CPlayerCtrl2Instance::FireSystem(uint32_t system, uint32_t target, int slot) {
    CWeaponSys* weapons = SystemOf(system);
    return weapons != nullptr && weapons->FireAtTarget(core::Resolve<world::CObj>(target), static_cast<uint32_t>(slot));
}

// The part of the charge time reached, at most 1, times the projectile count, cut down to a whole
// number. With a charge time of 2 and 10 projectiles, 0.5 seconds gives 2.5 and so 2 shots. A very
// short charge gives 0.
int32_t CPlayerCtrl2Instance::SalvoShots(float charge) const {
    const CPlayerCtrl2* t = PlayerTemplate();
    if (t == nullptr || !(t->secondaryChargeTime > 0))
        return 0;
    return static_cast<int32_t>(std::fmin(charge / t->secondaryChargeTime, 1.0f) *
                                static_cast<float>(t->secondaryProjectiles));
}

// Goes through the shots on the outside and the group's systems on the inside, so each system gets
// each shot number. The last argument is false for the group's first system and true for those
// after it.
bool CPlayerCtrl2Instance::FireSalvo(int32_t group, const math::Vec3& aimPoint, float range, int32_t shots) {
    auto systems = weaponGroups.equal_range(group);
    bool any = false;
    for (int32_t i = 0; i < shots; ++i) {
        bool first = true;
        for (auto it = systems.first; it != systems.second; ++it) {
            if (CWeaponSys* weapons = SystemOf(it->second))
                any = weapons->FireSalvoShot(aimPoint, static_cast<uint32_t>(range), static_cast<uint32_t>(i),
                                             static_cast<uint32_t>(shots), 1, !first) ||
                      any;
            first = false;
        }
    }
    return any;
}

// Kind 0 is the primary trigger, 1 the secondary. The result says whether something fired, and
// HandleTriggers turns its changes into events.
bool CPlayerCtrl2Instance::Fire(int kind) {
    // Without a living target the weapons go for the aim point object instead.
    const uint32_t target = core::Resolve<world::CObj>(aimedTarget) != nullptr ? aimedTarget : aimPointHandle;
    auto range = weaponGroups.equal_range(currentGroup);
    if (range.first == range.second)
        return false;
    world::CObj* ship = GetObject();
    if (kind == 0) {
        if (currentGroup == 0) {
            // The group's two guns take turns: the one that fired restarts the other's interval.
            PlayerSharedState& shared = Shared();
            auto second = std::next(range.first);
            CWeaponSys* a = SystemOf(range.first->second);
            CWeaponSys* b = second != range.second ? SystemOf(second->second) : nullptr;
            if (!shared.groupZeroAlternate) {
                const bool fired = a != nullptr && a->FireAtTarget(core::Resolve<world::CObj>(target), 0);
                // The turn passes on only after a shot that really left, and only if there is a
                // second gun. A ship with one gun thus keeps firing the first.
                if (fired && b != nullptr) {
                    if (!b->slots.empty())
                        b->slots[0].cooldown = 0;
                    shared.groupZeroAlternate = true;
                }
                return fired;
            }
            const bool fired = b != nullptr && b->FireAtTarget(core::Resolve<world::CObj>(target), 0);
            if (fired) {
                if (a != nullptr && !a->slots.empty())
                    a->slots[0].cooldown = 0;
                shared.groupZeroAlternate = false;
            }
            return fired;
        }
        if (currentGroup == 3) {
            // Group 3 ignores the target: its first system fires from the aim feeler's position
            // along the feeler's own z axis.
            world::CObj* feeler = core::Resolve<world::CObj>(aimFeeler);
            CWeaponSys* first = SystemOf(range.first->second);
            if (feeler == nullptr || first == nullptr)
                return false;
            math::Vec3 f;
            math::QuatAxisZ(feeler->GetRotation(), f);
            return first->FireAtPoint(feeler->GetPosition(), f.x, f.y, f.z, aimDistance, 0);
        }
        bool any = false;
        for (auto it = range.first; it != range.second; ++it)
            any = FireSystem(it->second, target, 0) || any;
        return any;
    }
    if (currentGroup == 0) {
        world::CObj* aim = core::Resolve<world::CObj>(target);
        const math::Vec3 aimPoint = aim != nullptr ? aim->GetPosition() : math::Vec3{};
        core::INetworkSink* net = core::GetNetworkSink();
        // A client fires nothing itself here. It sends the charge time rather than a shot count,
        // and the host works out the count in FireFromNet.
        if (net != nullptr && net->IsMultiplayer() && !net->IsHost()) {
            core::NetPlayerShot shot;
            shot.ship = ship != nullptr ? ship->GetHandle() : 0;
            shot.group = 0;
            shot.aimPoint = aimPoint;
            shot.fireRange = viewDistance;
            shot.chargeTime = secondaryCharge;
            net->SendPlayerFireRequest(shot);
            return true;
        }
        const int32_t n = SalvoShots(secondaryCharge);
        const bool any = FireSalvo(0, aimPoint, viewDistance, n);
        // The host passes on the finished shot count, so the clients need not derive it from a
        // charge.
        if (net != nullptr && net->IsHostingMultiplayer()) {
            core::NetPlayerShot shot;
            shot.ship = ship != nullptr ? ship->GetHandle() : 0;
            shot.group = static_cast<uint32_t>(currentGroup);
            shot.aimPoint = aimPoint;
            shot.fireRange = viewDistance;
            shot.shots = static_cast<uint32_t>(n);
            net->BroadcastPlayerFire(shot);
        }
        return any;
    }
    // There is nothing to launch for group 2, whose secondary trigger works the gun hatch in
    // HandleTriggers. Returning true still brings the "fire2" event.
    if (currentGroup == 2)
        return true;
    // Group 1 goes for the target fixed with the lock key, even if another one is being aimed at
    // now.
    const uint32_t chosen = currentGroup == 1 ? lockedHandle : target;
    bool any = false;
    for (auto it = range.first; it != range.second; ++it)
        any = FireSystem(it->second, chosen, 1) || any;
    return any;
}

// With fromClient set, this works on the host and derives the count from the charge time;
// otherwise it takes the count the message carries. A message with 500 shots for a ship with 10
// projectiles fires 10.
bool CPlayerCtrl2Instance::FireFromNet(const core::NetPlayerShot& shot, bool fromClient) {
    const auto group = static_cast<int32_t>(shot.group);
    // A count from the wire is bounded by the salvo this ship can fire: a peer cannot make it loop without end.
    const CPlayerCtrl2* t = PlayerTemplate();
    const uint32_t most = t != nullptr ? static_cast<uint32_t>(std::max(t->secondaryProjectiles, 0)) : 0;
    const int32_t n = fromClient ? SalvoShots(shot.chargeTime) : static_cast<int32_t>(std::min(shot.shots, most));
    // A group number from the message that this ship has no weapons for ends here, before anything
    // is fired or sent on.
    if (weaponGroups.find(group) == weaponGroups.end())
        return false;
    const bool any = FireSalvo(group, shot.aimPoint, shot.fireRange, n);
    core::INetworkSink* net = core::GetNetworkSink();
    // A salvo too short to fire anything is nothing to tell the clients.
    if (fromClient && net != nullptr && n > 0) {
        core::NetPlayerShot out;
        out.ship = GetObject() != nullptr ? GetObject()->GetHandle() : 0;
        out.group = static_cast<uint32_t>(currentGroup);
        out.aimPoint = shot.aimPoint;
        out.fireRange = viewDistance;
        out.shots = static_cast<uint32_t>(n);
        net->BroadcastPlayerFire(out);
    }
    return any;
}

// Leaves the triggers in the same state as HandleTriggers does when the fire channel is closed.
void CPlayerCtrl2Instance::ResetCharges() {
    primaryCharge = secondaryCharge = 0;
    primaryCharging = secondaryCharging = false;
    primaryWaitRelease = secondaryWaitRelease = true;
}

bool CPlayerCtrl2Instance::ForceFire() {
    world::CObj* ship = GetObject();
    if (world::CObj* aim = core::Resolve<world::CObj>(aimPointHandle); aim != nullptr && ship != nullptr) {
        const math::Vec3& p = ship->GetPosition();
        // Puts the aim point 8000 units ahead along the nose. With aimedTarget cleared below, Fire
        // falls back on this point and shoots straight ahead; aimedTargetHandle is left as it was.
        aim->SetPosition(
            math::Vec3{p.x + forwardAxis.x * 8000, p.y + forwardAxis.y * 8000, p.z + forwardAxis.z * 8000});
    }
    aimedTarget = 0;
    return Fire(0);
}

// Keeps the present target as long as it stays in a slightly wider cone, and otherwise takes the
// nearest visible object in the narrow one. Both aimedTarget and aimedTargetHandle are set
// together.
void CPlayerCtrl2Instance::UpdateAimTarget() {
    const world::CLevelMap* map = world::GetLevelMap();
    world::CObj* ship = GetObject();
    if (map == nullptr || ship == nullptr)
        return;
    auto clear = [&]() { aimedTarget = aimedTargetHandle = 0; };
    if (GetGroupWeaponSys(currentGroup) == 0) {
        clear();
        return;
    }
    math::Vec3 f;
    math::QuatAxisZ(ship->GetRotation(), f);
    const math::Vec3& sp = ship->GetPosition();
    // The cone starts 256 units behind the ship, so it already has some width at the nose and
    // catches close objects a little off the line.
    const math::Vec3 a{sp.x - f.x * 256, sp.y - f.y * 256, sp.z - f.z * 256};
    CWeaponSys* first = SystemOf(GetGroupWeaponSys(currentGroup));
    if (first == nullptr || first->GetSlotHeapEntry(0) == 0) {
        clear();
        return;
    }
    // A weapon without a guidance controller gets this cosine, a cone of about 8 degrees to each
    // side.
    float focus = 0.99f;
    if (const CWeaponCtrl2Instance* guidance = first->GetSlotWeaponCtrl(0))
        focus = guidance->cosFocusAngle;
    // A cosine of 1 is a cone without width, so there is nothing to search. Group 3 fires along
    // the feeler and needs no target.
    if (focus >= 1 || currentGroup == 3) {
        clear();
        return;
    }
    const app::CConfigInfo* config = app::GetConfigInfo();
    const float autoAim = config != nullptr ? config->GetFloat(app::CFG_GAM_AUTOAIM) : 1.0f;
    const float angle = std::acos(focus);
    const float cone = std::cos(angle * autoAim);
    // The extra 8 degrees keep the aim from flickering between objects at the edge. With a cosine
    // of 0.99 and autoAim 1, a target is taken within about 8 degrees and lost beyond about 16.
    const float keepCone = std::cos((angle + 8 * math::DegreesToRadians) * autoAim);
    sim::CObjContainer* container =
        core::Resolve<sim::CObjContainer>(groupFocusContainers[static_cast<size_t>(currentGroup)]);
    // A group without its own container searches the common one.
    if (container == nullptr)
        container = core::Resolve<sim::CObjContainer>(focusContainer);
    // The line of sight: the terrain ray from the aim origin must not end nearer than the object.
    auto clearSight = [&](const math::Vec3& direction, float d2) {
        const math::Vec3 end = map->RayHit(a, direction, targetRange);
        // Both sides are squared, and the 128 gives a small tolerance: for an object 100 away the
        // ray must reach the root of 9872, about 99.4.
        return DistanceSq(end, a) >= d2 - 128;
    };
    aimedTarget = aimedTargetHandle;
    if (world::CObj* kept = core::Resolve<world::CObj>(aimedTargetHandle);
        kept != nullptr && container != nullptr && kept->IsActive() &&
        container->IndexOfId(kept->GetHandle()) != sim::CObjContainer::NotFound) {
        math::Vec3 d, unit;
        math::Vec3Subtract(d, kept->GetPosition(), a);
        const float d2 = math::Vec3Dot(d, d);
        if (d2 > 0) {
            math::Vec3Normalize(d, unit);
            // The dot product of two unit vectors can come out a hair above 1, which the fmin
            // trims.
            if (std::fmin(math::Vec3Dot(unit, f), 1.0f) > keepCone && clearSight(unit, d2))
                return;
        }
    }
    clear();
    float best = targetRange * targetRange;
    // When the feeler has hit something, the search reaches no farther than the farthest object
    // hit. If none of those handles resolves, the limit is 0 and no target is found.
    if (aimFeelerHit) {
        best = 0;
        for (uint32_t handle : aimHitObjects)
            if (world::CObj* o = core::Resolve<world::CObj>(handle))
                best = std::fmax(best, DistanceSq(o->GetPosition(), a));
    }
    if (container == nullptr)
        return;
    for (int32_t i = 0; i < container->Count(); ++i) {
        world::CObj* o = container->GetObjectAt(i);
        if (o == nullptr || o == ship || !o->IsActive())
            continue;
        if ((o->objectFlags & world::objflag::CollisionOn) == 0 || (o->objectFlags & world::objflag::Parked) != 0)
            continue;
        core::CObjManager* kernel = core::GetObjManager();
        // Objects that carry a weapon controller are passed over, so the aim does not jump to
        // them.
        if (core::CClassDescriptor* weapon = kernel != nullptr ? kernel->GetClass("cweaponctrl2") : nullptr;
            weapon != nullptr && o->FindController(weapon) != nullptr)
            continue;
        math::Vec3 d, unit;
        math::Vec3Subtract(d, o->GetPosition(), a);
        const float d2 = math::Vec3Dot(d, d);
        // Written as a negation so that a distance that is not a number is rejected too. A zero
        // distance has no direction to normalize, and of two equally near objects the earlier one
        // in the container wins.
        if (!(d2 > 0 && d2 < best))
            continue;
        math::Vec3Normalize(d, unit);
        if (math::Vec3Dot(unit, f) >= cone && clearSight(unit, d2)) {
            aimedTarget = aimedTargetHandle = o->GetHandle();
            // Shrinking the limit with each find is what makes the last one accepted the nearest.
            best = d2;
        }
    }
}

// Sets targetIndex and aimedTarget but not aimedTargetHandle, the field that GetAimedTargetPos and
// the lock key read.
world::CObj* CPlayerCtrl2Instance::SelectClosestTarget(float maxDistance) {
    sim::CObjContainer* container = core::Resolve<sim::CObjContainer>(targetContainer);
    if (container == nullptr || core::GetObjManager() == nullptr)
        return nullptr;
    const uint32_t id = container->FindClosest(GetObject(), maxDistance);
    targetIndex = container->IndexOfId(id);
    aimedTarget = id;
    return core::Resolve<world::CObj>(id);
}

math::Vec3 CPlayerCtrl2Instance::GetAimedTargetPos() {
    if (world::CObj* o = core::Resolve<world::CObj>(aimedTargetHandle); o != nullptr && o->IsActive())
        return o->GetPosition();
    aimedTargetHandle = 0;
    // The lowest possible height stands for "no target", and callers have to test for it. A target
    // that is gone or inactive is forgotten on the way.
    return math::Vec3{0, -FLT_MAX, 0};
}

// The direction must have length 1, or the comparison with the cosine means nothing.
bool CPlayerCtrl2Instance::IsInViewCone(const math::Vec3& direction) const {
    return math::Vec3Dot(direction, forwardAxis) >= viewCosine;
}

bool CPlayerCtrl2Instance::SeePoint(const math::Vec3& point) const {
    world::CObj* ship = GetObject();
    if (ship == nullptr)
        return false;
    math::Vec3 d;
    math::Vec3Subtract(d, point, ship->GetPosition());
    const float l = math::Vec3Length(d);
    // The lower bound also keeps the division below away from a zero length.
    if (l < 0.5f || l > viewDistance)
        return false;
    const math::Vec3 unit{d.x / l, d.y / l, d.z / l};
    if (!IsInViewCone(unit))
        return false;
    // The point is hidden when the terrain ray ends before it, with no tolerance as in
    // UpdateAimTarget. Without a level map nothing blocks the view.
    if (const world::CLevelMap* map = world::GetLevelMap()) {
        const math::Vec3 end = map->RayHit(ship->GetPosition(), unit, viewDistance);
        if (std::sqrt(DistanceSq(end, ship->GetPosition())) < l)
            return false;
    }
    return true;
}

// Reports the first visible object in container order, which need not be the nearest. When none is
// visible, seenIndex and seenContainerObject keep their earlier values.
bool CPlayerCtrl2Instance::SeeContainer(sim::CObjContainer* container) {
    if (container == nullptr)
        return false;
    seeContainer = container->GetHandle();
    for (int32_t i = 0; i < container->Count(); ++i) {
        world::CObj* o = container->GetObjectAt(i);
        if (o != nullptr && SeePoint(o->GetPosition())) {
            seenIndex = i;
            seenContainerObject = o->GetHandle();
            return true;
        }
    }
    return false;
}

void CPlayerCtrl2Instance::TickSeenState(float) {
    seenContainerObject = 0;
}

// The event is sent even if nothing was locked, and before the handle is cleared, as in
// HandleLockKey.
void CPlayerCtrl2Instance::UnlockObject() {
    FireEvent("objlockoff");
    lockedHandle = 0;
}

void CPlayerCtrl2Instance::RequestRespawn() {
    core::INetworkSink* net = core::GetNetworkSink();
    world::CObj* ship = GetObject();
    // Nothing happens on a client or in a single player game, as the host alone respawns ships.
    if (net != nullptr && net->IsHostingMultiplayer() && ship != nullptr)
        net->RespawnShip(ship->GetHandle());
}

void CPlayerCtrl2Instance::SetDestinationTo(std::string_view word) {
    world::CObj* from = nullptr;
    if (word == "target")
        from = core::Resolve<world::CObj>(aimedTarget);
    else if (word == "base")
        from = core::Resolve<world::CObj>(baseObject);
    else
        return;
    // If the named object is gone, the ship's own position becomes the destination. An unknown
    // word has already returned and leaves the old one in place.
    if (from == nullptr)
        from = GetObject();
    if (from != nullptr)
        destination = from->GetPosition();
}

// True means that the container exists, not that the name was found in it; that has to be read
// from targetIndex.
bool CPlayerCtrl2Instance::PickContainerTarget(const std::string& name) {
    core::CObjManager* kernel = core::GetObjManager();
    auto* c =
        kernel != nullptr ? dynamic_cast<sim::CObjContainer*>(kernel->GetObjectByHandle(targetContainer)) : nullptr;
    if (c == nullptr || targetContainer == 0)
        return false;
    targetIndex = c->IndexOfName(name);
    return true;
}

} // namespace actors
