// The narrow phase's two dispatch steps: by the pair of collision classes (which also keeps projectiles from
// hitting their shooter), then by the pair of collision types; and the ray test against the terrain.
#include <cmath>

#include "core/objmanager.h"
#include "math/vector.h"
#include "sim/collmgr.h"
#include "terrain/levelmap.h"
#include "world/ctrl2instance.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/services.h"

namespace sim {
namespace {

} // namespace

// Fills handlers_, which FindHandler searches, and looks up weaponClass_, which CollideWeapon
// compares against. Calling it again replaces the old entries. Without an object manager the table
// stays empty, so every lookup gives null.
void CCollMgr::BuildHandlerTable() {
    handlers_.clear();
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return;
    // Classes that later areas implement are found by name: their objects answer these descriptors.
    static constexpr struct {
        const char* a;
        const char* b;
        CollisionHandler handler;
    } table[] = {
        {"cobj", "cobj", CollideByType},         {"cobj", "clevelmap", CollideByType},
        {"cobj", "cplayer", CollideByType},      {"cplayer", "cplayer", CollideByType},
        {"cweapon", "clevelmap", CollideWeapon}, {"cweapon", "cobj", CollideWeapon},
        {"cweapon", "cplayer", CollideWeapon},   {"ctrigger", "ctrigger", nullptr},
    };
    for (const auto& entry : table) {
        const core::CClassDescriptor* a = kernel->GetClass(entry.a);
        const core::CClassDescriptor* b = kernel->GetClass(entry.b);
        // A pair with an unregistered class is left out, so FindHandler returns null for it just
        // as for a pair that was never listed.
        if (a == nullptr || b == nullptr)
            continue;
        // Each pair is stored with the lower descriptor address first, and FindHandler orders its
        // arguments the same way. So "cweapon" with "cobj" is found whichever class is asked for
        // first. The two orderings must stay alike.
        if (b < a)
            std::swap(a, b);
        handlers_.push_back(HandlerEntry{a, b, entry.handler});
    }
    weaponClass_ = kernel->GetClass("cweapon");
}

// Matches the exact descriptors, with no fallback to a base class. Null means either no entry or
// an entry whose handler is null, such as "ctrigger" with itself.
CollisionHandler CCollMgr::FindHandler(const core::CClassDescriptor* a, const core::CClassDescriptor* b) const {
    if (b < a)
        std::swap(a, b);
    for (const HandlerEntry& e : handlers_)
        if (e.a == a && e.b == b)
            return e.handler;
    return nullptr;
}

// Chooses the test from the two collision types in the order given. Apart from rays, a pair in an
// order not listed, such as Player then Box, reaches the last return without any test, so the
// order of the arguments matters.
bool CCollMgr::CollideByType(world::CObj* first, world::CObj* second, CCollMgr& manager) {
    const uint16_t ta = first->collisionType;
    const uint16_t tb = second->collisionType;
    if (ta == colltype::Ray) {
        const world::MotionSegment motion = first->GetMotion();
        manager.ray = CollisionRay{motion.start, motion.direction};
        // The direction is the whole motion, so this is its squared length: the 1e-6 limit stands
        // for a motion of 0.001. The negated comparison also catches NaN, which fails every
        // comparison.
        const float lengthSq = math::Vec3Dot(motion.direction, motion.direction);
        // A ray that did not move, or whose motion is not a number, tests nothing.
        if (!(lengthSq >= 1e-6f) || !std::isfinite(lengthSq) || !math::IsFinite(motion.start))
            return false;
        switch (tb) {
        case colltype::Ray:
            return false;
        case colltype::Sphere:
            manager.CollideRaySphere(*second);
            break;
        case colltype::Box:
        case colltype::Player:
            manager.CollideRayTree(*second);
            break;
        case colltype::Terrain:
            manager.CollideRayTerrain(*second);
            break;
        default:
            break;
        }
        manager.QueueContact();
        return false;
    }
    if (ta == colltype::Sphere && tb == colltype::Sphere)
        return false;
    if (ta == colltype::Sphere && (tb == colltype::Box || tb == colltype::Player)) {
        manager.CollideSphereTree(*first, *second, false);
        return true;
    }
    if (ta == colltype::Box && tb == colltype::Player) {
        manager.searchMode = 4;
        manager.hit = false;
        // The player supplies the sphere and the box the tree, so the objects go in swapped. The
        // last argument is true in just the calls that swap them.
        manager.CollideSphereTree(*second, *first, true);
        return true;
    }
    if (ta == colltype::Player && tb == colltype::Player) {
        manager.searchMode = 4;
        manager.hit = false;
        manager.CollideSphereTree(*first, *second, false);
        // Only when the first player's sphere misses the second's tree are the roles exchanged.
        // Mode and hit flag are set again so that both searches start alike.
        if (!manager.hit) {
            manager.searchMode = 4;
            manager.hit = false;
            manager.CollideSphereTree(*second, *first, true);
        }
        return true;
    }
    return true;
}

bool CCollMgr::CollideWeapon(world::CObj* first, world::CObj* second, CCollMgr& manager) {
    // Blasts answer the projectiles' collision class under a class of their own.
    const bool firstIsProjectile =
        manager.weaponClass_ != nullptr && first->GetCollisionClass() == manager.weaponClass_;
    // FindHandler does not tell which object is the projectile, so it is worked out here. If the
    // first is not of weaponClass_, the second is taken.
    world::CObj* projectile = firstIsProjectile ? first : second;
    const world::CObj* other = firstIsProjectile ? second : first;
    for (world::CCtrl2Instance* i = projectile->GetControllers(); i != nullptr; i = i->GetNext()) {
        if (world::IWeaponHit* weapon = i->AsWeapon()) {
            // A shooter handle of 0 matches nobody. Only the first controller that answers as a
            // weapon is asked.
            if (weapon->GetShooter() != 0 && weapon->GetShooter() == other->GetHandle())
                return false;
            break;
        }
    }
    return CollideByType(first, second, manager);
}

void CCollMgr::CollideRayTerrain(world::CObj& object) {
    auto* map = dynamic_cast<world::CLevelMap*>(&object);
    if (map == nullptr)
        return;
    // The query may report an object other than the map, so the contact below takes hitObject
    // rather than the object passed in.
    terrainQuery_.Begin(ray.origin, ray.direction, &map->Map(), map, world::GetWaterSurface());
    terrainQuery_.Run();
    if (!terrainQuery_.hit || terrainQuery_.hitObject == nullptr)
        return;
    hit = true;
    // contact.second must already point to a valid entry when this runs.
    contact.second->node = terrainQuery_.hitObject;
    contact.second->object = terrainQuery_.hitObject;
    const math::Vec3 d{terrainQuery_.point.x - ray.origin.x, terrainQuery_.point.y - ray.origin.y,
                       terrainQuery_.point.z - ray.origin.z};
    contact.distance = math::Vec3Length(d);
    contact.normal = terrainQuery_.normal;
    contact.point = terrainQuery_.point;
}

} // namespace sim
