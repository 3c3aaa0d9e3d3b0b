/*
 * Runs the per-shot side of a guided weapon: the reset at launch, a physics step each frame, the
 * check against the terrain edge, homing, and the return to the pool. Instantiate copies the
 * template's guidance into the instance, where it can change for one shot, while damage, top speed
 * and turn speed are read from the template at use. Update does the physics step first, then the
 * bounds check, then Home, which leaves its push in appliedForce and turns the object through
 * OrientAlong. Generator and target are kept as handles and resolved again at each use.
 */
#include "actors/weaponctrl2.h"

#include <cmath>

#include "actors/intercept.h"
#include "core/objmanager.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/heapmgr.h"
#include "world/obj.h"
#include "world/scene.h"
#include "world/services.h"

namespace actors {

CWeaponCtrl2Instance* FindWeaponCtrl(const world::CObj* object) {
    if (object == nullptr || CWeaponCtrl2::Descriptor == nullptr)
        return nullptr;
    return dynamic_cast<CWeaponCtrl2Instance*>(object->FindController(CWeaponCtrl2::Descriptor));
}

world::CCtrl2Instance* CWeaponCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    if (instance == nullptr)
        instance = new CWeaponCtrl2Instance;
    CPhysicsCtrl2::Instantiate(instance);
    // The assignment goes through the ShotGuidance base, so just those fields are copied. It also
    // replaces the focusStrew of 2 that the instance's constructor sets.
    if (auto* weapon = dynamic_cast<CWeaponCtrl2Instance*>(instance))
        static_cast<ShotGuidance&>(*weapon) = *this;
    return instance;
}

CWeaponCtrl2* CWeaponCtrl2Instance::WeaponTemplate() const {
    return dynamic_cast<CWeaponCtrl2*>(GetTemplate());
}

float CWeaponCtrl2Instance::GetHitPoints() const {
    const CWeaponCtrl2* t = WeaponTemplate();
    return t != nullptr ? t->hitPoints : 0.0f;
}

uint32_t CWeaponCtrl2Instance::GetShooter() const {
    // Resolving first makes a shooter deleted in flight read as 0 instead of a stale handle.
    return Generator() != nullptr ? generator_ : 0;
}

float CWeaponCtrl2Instance::GetRange() const {
    const CWeaponCtrl2* t = WeaponTemplate();
    world::CHeapMgr* pools = world::GetHeapMgr();
    const world::CObj* projectile = GetObject();
    if (t == nullptr || pools == nullptr || projectile == nullptr || !(t->maxSpeed > 0))
        return 0.0f;
    // A top speed of 200 and a pool lifetime of 3 give a range of 600.
    return t->maxSpeed * pools->LifetimeOf(projectile->GetHandle());
}

world::CObj* CWeaponCtrl2Instance::Generator() const {
    return core::Resolve<world::CObj>(generator_);
}

world::CObj* CWeaponCtrl2Instance::Target() const {
    return core::Resolve<world::CObj>(target_);
}

void CWeaponCtrl2Instance::SetGenerator(world::CObj* object) {
    generator_ = object != nullptr ? object->GetHandle() : 0;
}

void CWeaponCtrl2Instance::SetTarget(world::CObj* object) {
    target_ = object != nullptr ? object->GetHandle() : 0;
}

bool CWeaponCtrl2Instance::Init() {
    // Generator and target are left alone here, because the launch code stores both before it
    // calls InitAll on the projectile.
    guidedTime = 0;
    SetActive(true);
    angularVelocity = math::Vec3{};
    // A projectile taken again would otherwise keep pushing along its last flight's homing force.
    appliedForce = appliedTorque = math::Vec3{};
    // The physics part clears both momenta before the template's "init".
    return CPhysicsCtrl2Instance::Init();
}

bool CWeaponCtrl2Instance::Exit() {
    // The extra reference keeps this instance alive while the pool and the template's "exit" run;
    // after ReleaseRef no member may be touched, hence the local ok.
    AddRef();
    world::CHeapMgr* pools = world::GetHeapMgr();
    world::CObj* object = GetObject();
    if (pools != nullptr && object != nullptr) {
        if (world::CScene* scene = world::GetScene())
            pools->ReleaseDelayed(object, scene);
        else
            pools->Release(object);
    }
    const bool ok = CPhysicsCtrl2Instance::Exit();
    SetActive(false);
    core::ReleaseRef(this);
    return ok;
}

bool CWeaponCtrl2Instance::Update(float dt) {
    if (!CPhysicsCtrl2Instance::Update(dt))
        return false;
    // The callback returns true on both paths, so this flag carries the end of the flight out to
    // the caller.
    bool going = true;
    RunOnBehalf([&](world::CCtrl2*) {
        world::CObj* object = GetObject();
        const world::CLevelMap* map = world::GetLevelMap();
        if (object != nullptr && map != nullptr) {
            const math::Vec3& p = object->GetPosition();
            const world::TerrainMap& grid = map->Map();
            // The map spans 0 to cells times cell size: 128 cells of 10 end at 1280, and a shot at
            // exactly 1280 is still inside. Height is not tested.
            const float maxX = static_cast<float>(grid.cellsX) * grid.cellSize;
            const float maxZ = static_cast<float>(grid.cellsZ) * grid.cellSize;
            if (p.x < 0 || p.x > maxX || p.z < 0 || p.z > maxZ) {
                Exit();
                going = false;
                return true;
            }
        }
        if (guided)
            Home(dt);
        return true;
    });
    return going;
}

void CWeaponCtrl2Instance::Home(float dt) {
    if (target_ == 0)
        return;
    world::CObj* target = Target();
    if (target == nullptr) {
        // Deleted: no target from now on.
        target_ = 0;
        return;
    }
    if (!target->IsActive()) {
        // Cleared before the event, so a target that a script sets in "targetlost" is kept.
        target_ = 0;
        FireEvent("targetlost");
        return;
    }
    // The clock runs only while there is a live target. With a delay of 0.25 and frames of 0.1,
    // steering starts in the third frame.
    guidedTime += dt;
    if (guidedTime < guidedDelay)
        return;
    world::CObj* object = GetObject();
    const CWeaponCtrl2* t = WeaponTemplate();
    if (object == nullptr || t == nullptr)
        return;
    math::Vec3 forward;
    math::QuatAxisZ(object->GetRotation(), forward);
    const math::Vec3 targetAt = target->GetPosition();
    math::Vec3 v;
    if (sim::CPhysicsCtrl2::Descriptor != nullptr)
        if (auto* body =
                dynamic_cast<sim::CPhysicsCtrl2Instance*>(target->FindController(sim::CPhysicsCtrl2::Descriptor)))
            v = body->velocity;
    const math::Vec3& p = object->GetPosition();
    math::Vec3 aim = targetAt;
    float time = 0;
    // With a time of 2 and a target velocity of 30 along x, the aim lies 60 further along x.
    // Without a solution it stays at the target's present position.
    if (InterceptTime(math::Vec3{targetAt.x - p.x, targetAt.y - p.y, targetAt.z - p.z}, v, t->maxSpeed, time))
        aim = math::Vec3{targetAt.x + v.x * time, targetAt.y + v.y * time, targetAt.z + v.z * time};
    math::Vec3 d{aim.x - p.x, aim.y - p.y, aim.z - p.z};
    const float distance = math::Vec3Length(d);
    if (distance < 0.5f)
        return;
    d = math::Vec3{d.x / distance, d.y / distance, d.z / distance};
    float c = math::Vec3Dot(forward, d);
    // Rounding can push the dot product just past 1, where acos has no result.
    c = c < -1 ? -1 : c > 1 ? 1 : c;
    // An aim outside the view cone, or almost exactly ahead or behind, causes no turn; the shot is
    // then pushed along its present axis.
    if (t->cosViewAngle < c && std::fabs(c) <= 0.9999f) {
        // At 1.57 radians per second and a frame of 0.02, the turn is at most 0.0314 radians, and
        // never more than the angle left.
        const float angle = std::fmin(std::acos(c), t->turnSpeed * dt);
        // Turned about forward x d toward d: along the part of d orthogonal to the forward axis.
        math::Vec3 side{d.x - forward.x * c, d.y - forward.y * c, d.z - forward.z * c};
        const float sideLength = math::Vec3Length(side);
        if (sideLength > 0) {
            // Dividing by the side's length here makes it a unit vector, so the turned axis keeps
            // length 1.
            const float cs = std::cos(angle), sn = std::sin(angle) / sideLength;
            forward =
                math::Vec3{forward.x * cs + side.x * sn, forward.y * cs + side.y * sn, forward.z * cs + side.z * sn};
        }
    }
    appliedForce = math::Vec3{forward.x * HomingForce, forward.y * HomingForce, forward.z * HomingForce};
    OrientAlong(appliedForce);
}

void CWeaponCtrl2Instance::OrientAlong(const math::Vec3& w) {
    const float length = math::Vec3Length(w);
    world::CObj* object = GetObject();
    if (!(length >= 1) || object == nullptr)
        return;
    const math::Vec3 z{w.x / length, w.y / length, w.z / length};
    const math::Vec3 candidates[] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    // The first axis not parallel to z wins: for a direction straight up, (0,1,0) leaves nothing
    // and (0,0,1) becomes the up axis.
    for (const math::Vec3& axis : candidates) {
        const float along = math::Vec3Dot(z, axis);
        math::Vec3 y{axis.x - z.x * along, axis.y - z.y * along, axis.z - z.z * along};
        const float yLength = math::Vec3Length(y);
        if (yLength < 0.000001f)
            continue;
        y = math::Vec3{y.x / yLength, y.y / yLength, y.z / yLength};
        math::Vec3 x;
        math::Vec3Cross(y, x, z);
        const math::Mat3 columns{{{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}}};
        math::Quat q;
        object->SetRotation(math::QuatFromMatrix(q, columns));
        return;
    }
}

} // namespace actors
