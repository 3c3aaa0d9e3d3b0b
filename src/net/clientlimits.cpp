#include "net/clientlimits.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/objmanager.h"
#include "math/vector.h"
#include "world/ctrl2instance.h"
#include "world/interfaces.h"
#include "world/obj.h"

namespace net {
namespace {

float DistanceBetween(const math::Vec3& a, const math::Vec3& b) {
    const math::Vec3 d{a.x - b.x, a.y - b.y, a.z - b.z};
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

const world::IPhysicsMotion* MotionOf(const world::CObj& object) {
    for (world::CCtrl2Instance* c = object.GetControllers(); c != nullptr; c = c->GetNext())
        if (const auto* motion = dynamic_cast<const world::IPhysicsMotion*>(c))
            return motion;
    return nullptr;
}

world::IWeaponHit* WeaponOf(const world::CObj& object) {
    for (world::CCtrl2Instance* c = object.GetControllers(); c != nullptr; c = c->GetNext())
        if (world::IWeaponHit* weapon = c->AsWeapon())
            return weapon;
    return nullptr;
}

// How far from its bounding sphere's centre a contact point may lie for the object.
float ContactReach(const world::CObj& object) {
    float reach = object.GetWorldSphere().radius + ClientLimits::ContactSlack;
    if (const world::IPhysicsMotion* motion = MotionOf(object))
        reach += std::max(math::Length(motion->GetVelocity()), std::max(motion->GetMaxSpeed(), 0.0f)) *
                 ClientLimits::ContactLagSeconds;
    return reach;
}

} // namespace

void ClientLimits::Reset() {
    nextShot_.clear();
    lastSalvo_ = 0;
}

bool ClientLimits::TakeShot(uint32_t weaponSystem, uint32_t slot, float interval, double now, double spread) {
    double& next = nextShot_[{weaponSystem, slot}];
    if (next - JitterSeconds - spread > now)
        return false;
    // A request taken in this step may have arrived as early as the step before: requests that were held up
    // together are booked from then, so that the rest of them, taken a step later, still find their places.
    next = std::max(next, now - spread) + std::max(static_cast<double>(interval), 0.0);
    return true;
}

bool ClientLimits::TakeSalvo(float charge, double now, double spread) {
    if (!(static_cast<double>(charge) <= now - lastSalvo_ + JitterSeconds + spread))
        return false;
    // The charge is spent from the last salvo on: salvos that claim less than the jitter allowance cannot come
    // without end, since each one moves the start of the next charge on by its own.
    lastSalvo_ = std::max(now - spread, lastSalvo_ + static_cast<double>(charge));
    return true;
}

void ClientLimits::Spawned(double now) {
    lastSalvo_ = now;
}

const char* ImplausibleContact(const core::NetContact& contact) {
    const world::CObj* a = world::AsObj(core::Resolve(contact.objectA));
    const world::CObj* b = world::AsObj(core::Resolve(contact.objectB));
    if (a == nullptr || b == nullptr)
        return nullptr; // the collision manager refuses it
    // Contacts of the player's own rules carry no point (distance FLT_MAX): then the objects themselves must touch
    // within the tolerances.
    const bool hasPoint = contact.distance < FLT_MAX;
    if (hasPoint) {
        if (!math::IsFinite(contact.point))
            return nullptr; // the collision manager refuses it
        for (const world::CObj* side : {a, b})
            if (!(DistanceBetween(contact.point, side->GetWorldSphere().centre) <= ContactReach(*side)))
                return "a contact far from the objects it names";
    } else if (!(DistanceBetween(a->GetWorldSphere().centre, b->GetWorldSphere().centre) <=
                 ContactReach(*a) + ContactReach(*b))) {
        return "a contact between objects far apart";
    }
    for (const world::CObj* side : {a, b}) {
        const world::IWeaponHit* weapon = WeaponOf(*side);
        const world::CObj* shooter = weapon != nullptr ? world::AsObj(core::Resolve(weapon->GetShooter())) : nullptr;
        const float range = weapon != nullptr ? weapon->GetRange() : 0.0f;
        if (shooter == nullptr || !(range > 0))
            continue;
        const math::Vec3& where = hasPoint ? contact.point : side->GetWorldSphere().centre;
        if (!(DistanceBetween(where, shooter->GetPosition()) <= range + ContactReach(*shooter)))
            return "a hit beyond the weapon's range";
    }
    return nullptr;
}

} // namespace net
