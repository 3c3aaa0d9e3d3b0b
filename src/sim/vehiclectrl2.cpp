/*
 * Computes the forces on a simple rigid body and on a wheeled vehicle built upon it. ProbeWheels
 * casts the suspensions against the level map and leaves a ratio and a ground point in each wheel;
 * ComputeWheelForces reads these, so it needs a probe made for the same pose. Weight and damping
 * add up in the body's force and torque, while wheel forces stay in a list of their own. A wheel's
 * index decides its role: 0 and 1 steer, later ones take the throttle.
 */
#include "sim/vehiclectrl2.h"

#include <cmath>

#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "sim/services.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/obj.h"
#include "world/services.h"

namespace sim {

namespace {

constexpr float VehicleGravity = 9.8f;
constexpr float VelocityDamping = 0.2f;
constexpr float SpinDamping = 2.0f;
constexpr float SuspensionStiffness = 3000.0f;
constexpr float SuspensionDamping = 300.0f;
constexpr float SideGrip = 0.2f;
// Sideways speed up to this value gets no grip force, which keeps a nearly resting wheel from
// being pushed to and fro.
constexpr float SlipThreshold = 0.01f;
constexpr float DriveForce = 500.0f;
constexpr float BrakeForce = 250.0f;

// v turned by q: (w^2 - u.u) v + 2 (u.v) u + 2 w (u x v), u the vector part.
math::Vec3 Rotate(const math::Quat& q, const math::Vec3& v) {
    // The formula is a pure rotation only for a unit quaternion; any other also scales v by the
    // quaternion's squared length.
    const math::Vec3 u{q.x, q.y, q.z};
    math::Vec3 cross;
    math::Vec3Cross(u, cross, v);
    const float a = q.w * q.w - math::Vec3Dot(u, u);
    return v * a + u * (2 * math::Vec3Dot(u, v)) + cross * (2 * q.w);
}

// The body's down and side axes, and the side axis of the front wheels turned by the steering.
struct Axes {
    math::Vec3 down, side, steeredSide, forward;
};

Axes AxesOf(const math::Quat& q, float steering) {
    Axes a;
    a.down = Rotate(q, {0, -1, 0});
    a.side = Rotate(q, {1, 0, 0});
    a.forward = Rotate(q, {0, 0, 1});
    math::Quat steer;
    math::QuatFromAxisAngle(steer, math::Vec3{0, 1, 0}, steering);
    // The steering turn comes after the body's rotation, so it runs about the world's vertical
    // even when the body is tilted.
    a.steeredSide = Rotate(steer, a.side);
    return a;
}

} // namespace

world::CCtrl2Instance* CVPhysicsCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    // An instance made by a derived template comes in here already built, and is then only filled
    // by the parent.
    if (instance == nullptr)
        instance = new CVPhysicsCtrl2Instance;
    return CHealthCtrl2::Instantiate(instance);
}

bool CVPhysicsCtrl2Instance::Update(float dt) {
    // Read before the health step, so the result is the state at the start of the frame even if
    // the step changes it.
    const bool active = IsActive();
    HealthStep(dt);
    return active;
}

void CVPhysicsCtrl2Instance::ApplyGravity(float) {
    // Written as a negated comparison so that a NaN gate also stops the step.
    if (!(forceGate > 0))
        return;
    force.y -= VehicleGravity * mass;
    // Scaling by mass makes the slowdown the same for light and heavy bodies. Damping balances the
    // weight at a fall speed of 9.8 / 0.2 = 49.
    force -= velocity * (VelocityDamping * mass);
    math::Mat3 inverse;
    // Stays 0 for a matrix without an inverse, which leaves the torque as it was.
    float c = 0;
    if (math::Mat3Inverse(spin, inverse)) {
        spin = inverse;
        c = 1;
    }
    torque -= angularVelocity * (SpinDamping * c);
}

math::Vec3 CVPhysicsCtrl2Instance::PointVelocity(const math::Vec3& p) const {
    math::Vec3 arm = p - position;
    math::Vec3 turn;
    // Vec3Cross takes its output as the middle argument.
    math::Vec3Cross(angularVelocity, turn, arm);
    return velocity + turn;
}

world::CCtrl2Instance* CVehicleCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    if (instance == nullptr)
        instance = new CVehicleCtrl2Instance;
    return CVPhysicsCtrl2::Instantiate(instance);
}

void CVehicleCtrl2Instance::ProbeWheels(float) {
    const world::CObj* object = GetObject();
    if (object == nullptr)
        return;
    const math::Quat q = object->GetRotation();
    const math::Vec3 origin = object->GetPosition();
    const Axes axes = AxesOf(q, steering);
    const world::CLevelMap* map = world::GetLevelMap();
    for (Wheel& w : wheels) {
        const math::Vec3 a = origin + Rotate(q, w.point);
        const math::Vec3 e = a + axes.down * w.suspensionLength;
        // Without a level map this value stays, so the wheel counts as off the ground and keeps
        // its full suspension length.
        w.ratio = 1;
        if (map != nullptr) {
            const math::Vec3 d = e - a;
            const float length = math::Vec3Length(d);
            // A suspension of 0.01 or less is too short to normalise, so straight down is used.
            const math::Vec3 direction = length > 0.01f ? d * (1.0f / length) : math::Vec3{0, -1, 0};
            w.contact = map->RayHitCoarse(a, direction, length);
            w.ratio = length / math::Vec3Length(w.contact - a);
        }
        w.currentLength = w.ratio < 1 ? math::Vec3Length(a - w.contact) : w.suspensionLength;
    }
    CVehicleSys* system = GetVehicleSys();
    if (system == nullptr)
        return;
    // Handles at most three pairs. With five wheels, wheel 4 has no partner and records no
    // contact, though it can still get a force.
    for (size_t first = 0; first + 1 < wheels.size() && first < 6; first += 2) {
        const Wheel& w0 = wheels[first];
        const Wheel& w1 = wheels[first + 1];
        const bool touch0 = w0.ratio < 1, touch1 = w1.ratio < 1;
        if (!touch0 && !touch1)
            continue;
        VehicleContact& c = system->AddContact(system->word, object->GetHandle());
        c.kind = ContactKind;
        c.point = touch0 && touch1 ? (w0.contact + w1.contact) * 0.5f : touch0 ? w0.contact : w1.contact;
        c.direction = first == 2 ? axes.side : axes.steeredSide;
        c.factor = ContactFactor;
    }
}

void CVehicleCtrl2Instance::ComputeWheelForces(float dt) {
    const world::CObj* object = GetObject();
    if (object == nullptr)
        return;
    ApplyGravity(dt);
    const Axes axes = AxesOf(object->GetRotation(), steering);
    const math::Vec3 up = -axes.down;
    // Clears the forces of the previous call, so wheels skipped below read as zero.
    wheelForces.assign(wheels.size(), math::Vec3{});
    for (size_t i = 0; i < wheels.size(); ++i) {
        const Wheel& w = wheels[i];
        if (!(w.ratio < 1))
            continue;
        const math::Vec3 u = PointVelocity(w.contact);
        // With ratio 0.9 and the contact point moving at 0.2 along up, this gives 0.1 * 3000 - 0.2
        // * 300 = 240.
        math::Vec3 f = up * ((1 - w.ratio) * SuspensionStiffness - math::Vec3Dot(up, u) * SuspensionDamping);
        const float s = math::Vec3Length(f);
        const math::Vec3& sideAxis = i < 2 ? axes.steeredSide : axes.side;
        const float slip = math::Vec3Dot(sideAxis, u);
        // Grip grows with the suspension force, measured before this term is added: at 240 and a
        // slip of 0.5 it is 24 against the slide.
        if (std::fabs(slip) > SlipThreshold)
            f -= sideAxis * (slip * s * SideGrip);
        // Full throttle of 1 pushes forward with 500, while -1 pushes back with 250.
        if (i >= 2)
            f += axes.forward * (throttle * (throttle > 0 ? DriveForce : BrakeForce));
        wheelForces[i] = f;
    }
}

// The reference is good only until the next call, which may move the records.
VehicleContact& CVehicleSys::AddContact(uint32_t contactWord, uint32_t vehicle) {
    VehicleContact& c = contacts_.emplace_back();
    c.word = contactWord;
    c.vehicle = vehicle;
    return c;
}

} // namespace sim
