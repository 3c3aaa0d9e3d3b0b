/*
 * Launches an emitter's child objects as if they were particles and moves them each frame. Reset
 * gives each child object a slot and puts it to rest; Step, run from Update, pays for launches out
 * of a budget that grows with the rate, then has Animate move the slots. The slots, the start
 * rotations and the offset pairs share one index and must stay matched. A negative life marks a
 * slot as free to launch, and the emitter switches itself off once emission is over and nothing is
 * alive.
 */
#include "effects/objemitter.h"
#include "math/constants.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/objmanager.h"
#include "core/random.h"
#include "math/quaternion.h"
#include "math/vector.h"

namespace world {

namespace {

// A long frame adds no more launches than this much time would.
constexpr float MaxBudgetStep = 0.0666f;

math::Vec3 Rotated(const math::Vec3& v, const math::Quat& q) {
    math::Mat3 r;
    math::QuatRotationMatrix(q, r);
    math::Vec3 out;
    return math::Vec3MulMat3(out, r, v);
}

} // namespace

bool CObjEmitter::Init() {
    CObj::Init();
    Reset();
    return true;
}

bool CObjEmitter::Update(float dt) {
    const bool result = CObj::Update(dt);
    if (result)
        Step(dt);
    return result;
}

bool CObjEmitter::Reset() {
    delay = delayReset;
    emissionTime = emissionTimeReset;
    objects.clear();
    startRotations.clear();
    budget = 0;
    launchCounter = 0;
    alternateToggle = false;
    if (GetChildren().empty()) {
        SetActive(false);
        return false;
    }
    // The children list may change under the init scripts: handles are taken first.
    std::vector<uint32_t> handles;
    for (core::CBase* child : GetChildren())
        if (AsObj(child) != nullptr)
            handles.push_back(child->GetHandle());
    for (uint32_t handle : handles) {
        EmittedObject e;
        e.handle = handle;
        e.updateTime = updateTimeReset;
        objects.push_back(e);
        startRotations.push_back(math::Quat{});
        // The slot is added before the child is resolved, so a child lost during an earlier one's
        // init keeps its place and the later indices do not shift.
        if (CObj* child = core::Resolve<CObj>(handle)) {
            child->InitAll();
            child->SetActiveAll(false);
            child->SetVisibleAll(false);
        }
    }
    return true;
}

// What the indexing in Step, Launch and Animate relies on: at least two entries per strength table
// to interpolate between, and a start and end offset per object, so three objects need exactly
// six.
bool CObjEmitter::Complete() const {
    return !objects.empty() && objects.size() <= MaxObjects && states[0].size() >= 2 && states[1].size() >= 2 &&
           objectOffsets.size() == 2 * objects.size();
}

void CObjEmitter::Step(float dt) {
    if (!Complete()) {
        SetActive(false);
        return;
    }
    if (delay > 0) {
        // The frame that uses up the delay still returns and its excess is dropped: a delay of 0.1
        // with steps of 0.06 starts emission on the third call.
        delay -= dt;
        return;
    }
    aliveThisFrame = false;
    emissionTime -= dt;
    // A frame that takes no time adds nothing, whatever the rate (an infinite one too); the budget is held within the
    // float range, so that an infinite rate followed by an infinite negative one still leaves a number.
    if (const float step = std::min(dt, MaxBudgetStep); step > 0)
        budget = std::clamp(budget + rate * step, -FLT_MAX, FLT_MAX);
    // Table intervals per second of life. Five states over a lifetime of 2 give k = 2, so at age
    // 0.75 x is 1.5: index 1, fraction 0.5.
    const float k = static_cast<float>(states[0].size() - 1) / lifetime;
    if (emissionTime > 0 || loop) {
        aliveThisFrame = true;
        for (size_t i = 0; i < objects.size(); ++i) {
            // With countFlag set, there is one launch per slot in total until Reset clears the
            // counter.
            if (countFlag && launchCounter == objects.size())
                continue;
            // Any positive budget buys a whole launch and may go into debt: 0.2 becomes -0.8,
            // which has to be refilled above 0 before the next one.
            if (objects[i].life < 0 && budget > 0) {
                Launch(i);
                budget -= 1;
            }
        }
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        const float x = (lifetime - objects[i].life) * k;
        const float n = std::floor(x);
        // An index past the table (a huge frame, a long wait) is held to it before it is made an integer.
        const float last = static_cast<float>(states[0].size());
        Animate(x - n, n > 0 ? static_cast<size_t>(std::min(n, last)) : 0, i, dt);
    }
    if (!aliveThisFrame)
        SetActiveAll(false);
}

void CObjEmitter::Launch(size_t i) {
    CObj* child = core::Resolve<CObj>(objects[i].handle);
    if (child == nullptr)
        return;
    EmittedObject& e = objects[i];
    const math::Vec3& direction = initialDirection;
    const float tilt = (core::RandUnit() - 0.5f) * spread;
    const float c = std::cos(tilt), s = std::sin(tilt);
    math::Vec3 d1;
    if (std::fabs(direction.y) > 0.01f)
        d1 = {direction.x, direction.y * c + direction.z * s, -direction.y * s + direction.z * c};
    else
        d1 = {direction.x * c - direction.z * s, direction.y, direction.x * s + direction.z * c};
    const float twist = core::RandUnit() * math::TwoPi - math::Pi;
    math::Quat aboutDirection;
    math::QuatFromAxisAngle(aboutDirection, direction, twist);
    // The twist is about the emitter's local direction, so it has to come before the emitter's own
    // rotation.
    const math::Vec3 d3 = Rotated(Rotated(d1, aboutDirection), GetRotation());
    e.life = lifetime;
    const float phi1 = core::RandUnit() * math::TwoPi;
    const float phi2 = core::RandUnit() * math::TwoPi;
    // The two angles pick a point on the surface of an ellipsoid with spawnVolume as its half
    // axes, not inside it; the emitter's rotation does not turn it.
    const math::Vec3 offset{std::sin(phi1) * std::cos(phi2) * spawnVolume.x, std::cos(phi1) * spawnVolume.y,
                            std::sin(phi1) * std::sin(phi2) * spawnVolume.z};
    e.position = GetPosition() + offset;
    const float u3 = core::RandUnit();
    // A speed of 100 with a variation of 0.5 gives 75 to 125.
    e.velocity = d3 * (speed + speed * speedVariation * (0.5f - u3));
    e.thrust = d3 * thrust;
    e.angle = startAngle;
    if (alternate) {
        // Every second launch starts at the negative angle; Animate reads that sign to choose the
        // way to spin.
        if (alternateToggle)
            e.angle = -startAngle;
        alternateToggle = !alternateToggle;
    }
    child->SetPosition(e.position + objectOffsets[2 * i]);
    child->SetRotation(GetRotation());
    child->InitAll();
    child->SetActiveAll(true);
    child->SetVisibleAll(true);
    startRotations[i] = GetRotation();
    e.updateTime = updateTimeReset;
    ++launchCounter;
}

// Pull of one attractor for this step, already multiplied by dt, so the caller applies only its
// gains. The strength is interpolated from the table (0 and 10 at fraction 0.25 give 2.5) and
// holds the last entry past the end. Distance sets the direction of the pull, not its size.
math::Vec3 CObjEmitter::AttractorForce(int which, float fraction, size_t index, size_t i, float dt) const {
    const std::vector<float>& table = states[which];
    if (index >= table.size())
        index = table.size() - 1;
    const float strength =
        index + 1 < table.size() ? table[index] + fraction * (table[index + 1] - table[index]) : table[index];
    const math::Vec3& vector = attractorForce[which];
    if (strength == 0 || (vector.x == 0 && vector.y == 0 && vector.z == 0))
        return {};
    const math::Vec3 at = Rotated(attractorPosition[which], GetRotation()) + GetPosition();
    math::Vec3 v{at.x - objects[i].position.x, at.y - objects[i].position.y, at.z - objects[i].position.z};
    const float len = math::Vec3Length(v);
    // An object exactly on the attractor has no direction to it; v stays zero and so does the
    // pull.
    if (len != 0)
        v = v * (1.0f / len);
    return math::Vec3{v.x * vector.x, v.y * vector.y, v.z * vector.z} * (strength * dt);
}

void CObjEmitter::Animate(float fraction, size_t index, size_t i, float dt) {
    CObj* child = core::Resolve<CObj>(objects[i].handle);
    if (child == nullptr)
        return;
    EmittedObject& e = objects[i];
    if (e.life < 0) {
        child->SetActiveAll(true);
        child->SetVisibleAll(false);
        return;
    }
    aliveThisFrame = true;
    e.life -= dt;
    // Once updateTime runs out the object stops moving and turning, but its life keeps counting
    // down.
    if (e.updateTime < 0)
        return;
    e.updateTime -= dt;
    const math::Vec3 f1 = AttractorForce(0, fraction, index, i, dt);
    const math::Vec3 f2 = AttractorForce(1, fraction, index, i, dt);
    math::Quat spinQuat;
    math::QuatFromAxisAngle(spinQuat, spinAxis, e.angle);
    const float g = (lifetime - e.life) / lifetime;
    const math::Vec3& from = objectOffsets[2 * i];
    const math::Vec3& to = objectOffsets[2 * i + 1];
    const math::Vec3 h{from.x + g * (to.x - from.x), from.y + g * (to.y - from.y), from.z + g * (to.z - from.z)};
    // The step uses the velocity from before this frame; thrust, force and velocityGain change it
    // further down and show from the next frame on.
    const math::Vec3 w = e.velocity * dt + f1 * positionGain[0] + f2 * positionGain[1];
    e.position += w;
    // The child still has last frame's rotation here, since the new one is set at the end.
    const math::Vec3 offset = Rotated(h, child->GetRotation());
    const bool nested = CObjEmitter::Descriptor != nullptr && GetParent() != nullptr &&
                        GetParent()->GetClassDescriptor() != nullptr &&
                        GetParent()->GetClassDescriptor()->DerivesFrom(CObjEmitter::Descriptor);
    // Below another object emitter the child is placed from this emitter's current position plus
    // this frame's step alone; e.position still adds up and keeps feeding the attractors.
    child->SetPosition(nested ? GetPosition() + w + offset : e.position + offset);
    e.velocity = e.velocity + e.thrust * dt + f1 * velocityGain[0] + f2 * velocityGain[1] + force * dt;
    const float turn = dt * (startAngle + spinSpeed);
    e.angle += (alternate && e.angle < 0) ? -turn : turn;
    math::Quat turned;
    // The spin is applied to the rotation stored at launch, not to the child's current one,
    // because e.angle is already the whole turn so far.
    math::QuatMultiply(turned, startRotations[i], spinQuat);
    child->SetRotation(turned);
}

} // namespace world
