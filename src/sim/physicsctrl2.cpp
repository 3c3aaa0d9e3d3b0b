/*
 * Moves a body through the frame by stepping its momenta and deriving its velocities from them.
 * Update runs the health step, then the proximity events, then Integrate, which calls
 * ComputeForces and UpdateVelocities twice per step. These two pass their results through the
 * instance's fields: forces are computed from the velocities the last UpdateVelocities left, so
 * their order matters, and an override has to fill the same fields.
 */
#include "sim/physicsctrl2.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "math/quaternion.h"
#include "math/vector.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/services.h"

namespace sim {

namespace {

// The float subtraction of the steps leaves slivers: a remainder this small is no step.
constexpr float Sliver = 1e-6f;

// q0 + 1/2 (q (x) (a, 0)): the orientation turned by the small rotation vector a, before normalising.
math::Quat Turned(const math::Quat& q0, const math::Quat& q, const math::Vec3& a) {
    math::Quat spin;
    math::QuatMultiply(spin, math::Quat{a.x, a.y, a.z, 0}, q);
    return {q0.x + 0.5f * spin.x, q0.y + 0.5f * spin.y, q0.z + 0.5f * spin.z, q0.w + 0.5f * spin.w};
}

float& Axis(math::Vec3& v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

} // namespace

// All checks come before the first write, so the three fields stay consistent. A mass of 2 stores
// inverse 0.5 and weight -196.2; 1e37 is refused because its weight overflows. Momenta of live
// instances are not rescaled: a momentum of 100 means speed 100 at mass 1 but 50 at mass 2.
bool CPhysicsCtrl2::SetMass(float value) {
    const float weight = -(value * Gravity);
    if (value == 0 || !std::isfinite(value) || !std::isfinite(1.0f / value) || !std::isfinite(weight))
        return false;
    mass = value;
    inverseMass = 1.0f / value;
    gravityForce = weight;
    return true;
}

world::CCtrl2Instance* CPhysicsCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    if (instance == nullptr)
        instance = new CPhysicsCtrl2Instance;
    return CHealthCtrl2::Instantiate(instance);
}

// Also null when the template is of another class, so callers test the result before reading
// constants.
CPhysicsCtrl2* CPhysicsCtrl2Instance::PhysicsTemplate() const {
    return dynamic_cast<CPhysicsCtrl2*>(GetTemplate());
}

bool CPhysicsCtrl2Instance::Init() {
    // Cleared before the base call, so that speeds set by the template's "init" survive.
    momentum = angularMomentum = math::Vec3{};
    return CHealthCtrl2Instance::Init();
}

bool CPhysicsCtrl2Instance::SetLinearVelocity(const math::Vec3& v) {
    CPhysicsCtrl2* t = PhysicsTemplate();
    const float mass = t != nullptr ? t->mass : 1.0f;
    const math::Vec3 p{v.x * mass, v.y * mass, v.z * mass};
    if (!math::IsFinite(p))
        return false;
    momentum = p;
    return true;
}

bool CPhysicsCtrl2Instance::FireProximityEvents() {
    const world::CLevelMap* map = world::GetLevelMap();
    world::CObj* object = GetObject();
    const world::CCtrl2* t = GetTemplate();
    // Only the plain class: the actors' controllers that derive from it have their own ground handling.
    if (map == nullptr || object == nullptr || t == nullptr || t->GetClassDescriptor() != CPhysicsCtrl2::Descriptor)
        return true;
    const math::Vec3 p = object->GetPosition();
    // Negative when the object is below the cell's maximum, which counts as near too: the test
    // below has no lower bound.
    const float toTerrain = p.y - map->GetCellMaxHeight(p);
    const world::IWaterSurface* water = world::GetWaterSurface();
    const float toWater = water != nullptr ? p.y - water->GetHeightAt(p.x, p.z) : FLT_MAX;
    const float nearest = toWater < toTerrain ? toWater : toTerrain;
    if (!(nearest < CPhysicsCtrl2::NearGround))
        return true;
    std::weak_ptr<const void> alive = object->WatchLife();
    // On a tie the terrain wins. At height 30 over terrain at 20 and water at 15 the distances are
    // 10 and 15, so "map_coll" fires.
    FireEvent(nearest == toTerrain ? "map_coll" : "water_coll");
    // The event may have deleted the object or detached this controller.
    return !alive.expired() && GetObject() == object;
}

bool CPhysicsCtrl2Instance::Update(float dt) {
    // Read before the health step, so that whatever the step changes, this frame goes by the
    // earlier answer.
    const bool active = IsActive();
    HealthStep(dt);
    if (!active)
        return false;
    // Keeps this instance alive while event code runs, which may drop the other references. After
    // the release only the local result is used.
    AddRef();
    const bool going = FireProximityEvents() && GetTemplate() != nullptr;
    if (going)
        Integrate(dt);
    core::ReleaseRef(this);
    return going;
}

void CPhysicsCtrl2Instance::Integrate(float dt) {
    world::CObj* object = GetObject();
    if (object == nullptr || PhysicsTemplate() == nullptr)
        return;
    position = object->GetPosition();
    orientation = object->GetRotation();
    int steps = 0;
    // A dt of 0.025 gives steps of 0.01, 0.01 and 0.005. With a dt of 0 no step runs, but the
    // normalised pose is still written back.
    for (float remaining = dt; remaining > Sliver && steps < MaxSteps; remaining -= Step, ++steps) {
        const math::Vec3 p0 = position, P0 = momentum, L0 = angularMomentum;
        const math::Quat q0 = orientation;
        const math::Vec3 v0 = velocity, w0 = angularVelocity;
        const float s = remaining > Step ? Step : remaining;
        const float h = s / 2;

        // The half step only estimates velocities and forces at the middle of the step; the full
        // step below starts again from the saved state and uses them. From rest at mass 1 under
        // gravity alone, the half step gives velocity -0.4905, and the full step moves y by 0.01 *
        // -0.4905 = -0.004905, exactly half of g times the time squared.
        ComputeForces();
        position = p0 + h * velocity;
        momentum = P0 + h * force;
        angularMomentum = L0 + h * torque;
        orientation = Turned(q0, q0, math::Vec3{h * angularVelocity.x, h * angularVelocity.y, h * angularVelocity.z});
        UpdateVelocities();

        ComputeForces();
        // Copied because the spin is taken at the middle orientation but added to the one at the
        // step's start.
        const math::Quat qm = orientation;
        position = p0 + s * velocity;
        momentum = P0 + s * force;
        angularMomentum = L0 + s * torque;
        orientation = Turned(q0, qm, math::Vec3{s * angularVelocity.x, s * angularVelocity.y, s * angularVelocity.z});
        UpdateVelocities();
        if (!StateIsFinite()) {
            // A step beyond the float range (forces too large for the step) is not taken: the body stays as it
            // was before it, and the frame's remaining steps are dropped.
            position = p0;
            orientation = q0;
            momentum = P0;
            angularMomentum = L0;
            velocity = v0;
            angularVelocity = w0;
            // Leaves before the loop's increment, so the undone step is not counted in
            // stepsTaken_.
            break;
        }
    }
    stepsTaken_ += static_cast<uint64_t>(steps);
    math::QuatNormalize(orientation, orientation);
    object->SetPosition(position);
    object->SetRotation(orientation);
}

// Force and torque are left out, since ComputeForces overwrites them before they are used again.
bool CPhysicsCtrl2Instance::StateIsFinite() const {
    return math::IsFinite(position) && math::IsFinite(momentum) && math::IsFinite(angularMomentum) &&
           math::IsFinite(velocity) && math::IsFinite(angularVelocity) && std::isfinite(orientation.x) &&
           std::isfinite(orientation.y) && std::isfinite(orientation.z) && std::isfinite(orientation.w);
}

void CPhysicsCtrl2Instance::ComputeForces() {
    CPhysicsCtrl2* t = PhysicsTemplate();
    if (t == nullptr)
        return;
    for (int i = 0; i < 3; ++i) {
        const float v = Axis(velocity, i);
        // The constants are stored negated, so the result opposes the motion, and the absolute
        // value keeps the sign of v. With v = -10, drag -0.5 and damping -0.15 it is -10 * (-5 -
        // 0.15) = 51.5. This line assigns, so gravity and the applied force have to be added after
        // it.
        Axis(force, i) = v * (std::fabs(v) * t->quadraticDrag + t->linearDamping);
    }
    force.y += t->gravityForce;
    force += appliedForce;
    torque = math::Vec3{t->angularDamping.x * angularVelocity.x + appliedTorque.x,
                        t->angularDamping.y * angularVelocity.y + appliedTorque.y,
                        t->angularDamping.z * angularVelocity.z + appliedTorque.z};
}

void CPhysicsCtrl2Instance::UpdateVelocities() {
    CPhysicsCtrl2* t = PhysicsTemplate();
    if (t == nullptr)
        return;
    velocity = math::Vec3{momentum.x * t->inverseMass, momentum.y * t->inverseMass, momentum.z * t->inverseMass};
    const float speedSquared = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    // False for a NaN as well, which StateIsFinite then catches.
    if (speedSquared > t->maxSpeedSquared) {
        math::Vec3 v = velocity;
        float squared = speedSquared;
        if (std::isinf(squared) && math::IsFinite(v)) {
            // A speed whose square overflows (under a huge force) still has a direction: measured on the velocity
            // brought down to a largest component of 1, the body goes at its limit instead of coming to a stop.
            const float largest = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
            // For (3e20, 4e20, 0) this gives (0.75, 1, 0) with length 1.25; a limit of 500 then
            // makes k 400 and the velocity (300, 400, 0).
            v = math::Vec3{v.x / largest, v.y / largest, v.z / largest};
            squared = v.x * v.x + v.y * v.y + v.z * v.z;
        }
        const float k = t->maxSpeed / std::sqrt(squared);
        velocity = math::Vec3{v.x * k, v.y * k, v.z * k};
        // Momentum is cut along with the velocity; otherwise the excess would build up and the
        // body would stay at its limit long after the force ended.
        momentum = math::Vec3{velocity.x * t->mass, velocity.y * t->mass, velocity.z * t->mass};
    }
    for (int i = 0; i < 3; ++i) {
        float& l = Axis(angularMomentum, i);
        const float limit = Axis(t->maxAngularSpeed, i);
        // Works through the reference, so angularMomentum itself is capped before it is copied
        // below. The sign is kept: -2 with a limit of 0.5 becomes -0.5.
        if (std::fabs(l) > limit)
            l = std::copysign(limit, l);
    }
    angularVelocity = angularMomentum;
}

} // namespace sim
