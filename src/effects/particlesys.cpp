/*
 * Simulates and draws the particle systems that share CParticleSysRoot: each frame's Update ages
 * and moves a fixed array of records, and Render turns the live ones into quads. UpdateParticles
 * counts down the delay, emits new particles into the array as a ring from ringIndex, then moves
 * the live ones; a system with nothing left to emit or move switches itself off. Visit queues a
 * system for drawing by distance and sets lodFactor, which the next update's emission count takes
 * in. Render blends colour and size from the state table and writes into the shared vertex buffer
 * between BeginQuads and EndQuads. At least two states are needed, or the system deactivates and
 * draws nothing.
 */
#include "effects/particlesys.h"
#include "math/constants.h"

#include <cmath>

#include "core/random.h"
#include "effects/emission.h"
#include "math/transform.h"
#include "math/vector.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"
#include "world/viewer.h"

namespace world {

using particles::CParticleBuffers;
using particles::ParticleVertex;

namespace particlesys {

// About a fifteenth of a second, matching the 15 calls per second of lead that Preinit counts out.
constexpr float PreinitStep = 0.06666f;
// "preinit" runs at most an hour ahead, so a wild argument cannot stall the game.
constexpr float PreinitLimit = 3600.0f * 15.0f;

float DistanceSq(const math::Vec3& a, const math::Vec3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The class's toggle in the shared state, which exists while any system does.
uint8_t* SpinToggle(bool ofClass3) {
    CParticleBuffers* shared = CParticleBuffers::Get();
    if (shared == nullptr)
        return nullptr;
    return ofClass3 ? &shared->spinToggle3 : &shared->spinToggle;
}

// The start angle: with alternation, minus the spin while the toggle is set, the toggle inverted each time.
float StartAngle(bool alternate, float spin, uint8_t* toggle) {
    if (!alternate)
        return spin;
    // A missing toggle counts as set and so gives the negative angle every time. With a toggle at
    // 1 the results alternate: -spin, leaving 0, then +spin, leaving 1. Even a spin of 0 comes out
    // as -0, and TurnAngle reads that sign bit as the turning direction.
    const bool negative = toggle == nullptr || *toggle != 0;
    if (toggle != nullptr)
        *toggle = negative ? 0 : 1;
    return negative ? -spin : spin;
}

// Every record is replaced, not just the added ones, so changing the count drops the particles in
// flight.
template <class Record> void Refill(std::vector<Record>& records, uint32_t count) {
    records.assign(count, Record{});
}

} // namespace particlesys

// ---- CParticleSysRoot ----------------------------------------------------------------------------------------------

CParticleSysRoot::CParticleSysRoot() {
    // Taken first and given back in the destructor, so the buffers and the shared spin toggles
    // exist for the whole life of the system.
    CParticleBuffers::Acquire();
    SetDirection({0, 1, 0});
    restriction = {1, 1, 1};
}

CParticleSysRoot::~CParticleSysRoot() {
    CParticleBuffers::Release();
}

bool CParticleSysRoot::Init() {
    CObj::Init();
    lastEmitPos = position;
    Reset();
    return true;
}

// The paused flag is left out on purpose of this test: a resting system must still be visited,
// because IsCulled, called from Visit, is what wakes it when it comes back into view.
bool CParticleSysRoot::WantsVisit() const {
    return CObj::IsActive() && IsVisible();
}

bool CParticleSysRoot::WantsUpdate() const {
    return CObj::IsActive() && !paused;
}

// The flag changes before the two propagations, since WantsUpdate and WantsVisit are asked for the
// new state.
void CParticleSysRoot::SetActive(bool on) {
    objectFlags = on ? (objectFlags | objflag::Active) : (objectFlags & ~objflag::Active);
    PropagateUpdateFlag(WantsUpdate());
    PropagateVisitFlag(WantsVisit());
}

// Visibility touches visiting alone; a hidden system that is active goes on simulating, so it
// shows up in mid-flow when it is made visible again.
void CParticleSysRoot::SetVisible(bool on) {
    displayFlags = on ? (displayFlags | displayflag::Visible) : (displayFlags & ~displayflag::Visible);
    PropagateVisitFlag(WantsVisit());
}

bool CParticleSysRoot::Update(float dt) {
    if (!CObj::Update(dt))
        return false;
    UpdateParticles(dt);
    return true;
}

// The default never culls. CParticleSys overrides it, as it keeps the extent of its particles.
bool CParticleSysRoot::IsCulled(const render::ViewFrustum&) {
    return false;
}

// The answer is the caller's own visible flag on every path; being culled or too far away merely
// keeps this system out of the particle list and leaves lodFactor at its last value.
bool CParticleSysRoot::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    if (!CObj::IsActive() || !IsVisible())
        return visible;
    const auto* viewer = dynamic_cast<const CViewer*>(context.viewer);
    if (viewer == nullptr || IsCulled(*viewer))
        return visible;
    const float distSq = particlesys::DistanceSq(position, viewer->GetPosition());
    const float far = viewer->ViewDistance() * static_cast<float>(viewer->RangeFactor());
    const float farSq = far * far;
    // The 1.5 applies to the squared range, so systems are drawn out to about 1.22 times the far
    // distance. Written as a negated comparison, the test also rejects a NaN distance.
    if (!(distSq < 1.5f * farSq))
        return visible;
    context.particles.push_back(render::DistanceEntry{this, distSq});
    // The limits are squares of 0.75, 0.5 and 0.4 of the far distance. With far at 100, a system
    // 80 away gets 0.1 (6400 > 5625), one 60 away 0.3, one 45 away 0.7 and one 30 away 1. The
    // order of the tests matters: the farthest limit has to come first.
    if (!lod)
        lodFactor = 1.0f;
    else if (distSq > 0.5625f * farSq)
        lodFactor = 0.1f;
    else if (distSq > 0.25f * farSq)
        lodFactor = 0.3f;
    else if (distSq > 0.16f * farSq)
        lodFactor = 0.7f;
    else
        lodFactor = 1.0f;
    return visible;
}

// The values are, in order, emission time, lifetime, rate, speed, thrust and the two for SetSpin.
// The emission countdown starts over at once, while particles in flight keep the remaining life
// they already have.
void CParticleSysRoot::SetParams(bool loopOn, const float (&values)[7]) {
    loop = loopOn;
    emitTime = emitTimeLeft = values[0];
    lifetime = values[1];
    rate = values[2];
    speed = values[3];
    thrust = values[4];
    SetSpin(values[5], values[6]);
}

// Two seconds give n = 30 and 30 steps; a fractional n is rounded up, so 2.1 seconds (31.5) take
// 32. Zero, negative and NaN arguments do nothing. The steps go straight to UpdateParticles, past
// the base update, and a pending delay is used up by them first.
void CParticleSysRoot::Preinit(float seconds) {
    float n = seconds * 15.0f;
    if (!(n > 0.0f))
        return;
    if (n > particlesys::PreinitLimit)
        n = particlesys::PreinitLimit;
    for (float calls = 0; calls < n; calls += 1.0f)
        UpdateParticles(particlesys::PreinitStep);
}

// A vector shorter than 0.05 or not finite leaves the direction as it was, so it stays a unit
// vector once the constructor has set it.
void CParticleSysRoot::SetDirection(const math::Vec3& v) {
    const double length = math::WideLength(v);
    if (length >= 0.05 && std::isfinite(length))
        direction = math::DividedByWideLength(v, length);
}

// Emission is spread over the way the emitter went since its last full update; using the position
// alone would leave clumps behind a fast emitter.
math::Vec3 CParticleSysRoot::RandomEmitPoint() const {
    return particles::RandomPointBetween(lastEmitPos, position);
}

// Forces add up over calls. A sum that is not finite is refused and the old force stays.
bool CParticleSysRoot::AddForce(const math::Vec3& v) {
    const math::Vec3 sum = force + v;
    if (!math::IsFinite(sum))
        return false;
    force = sum;
    return true;
}

// A negative count wraps to a huge unsigned value and is cut to the maximum, so -1 means 1024. The
// ring index is brought back inside the new array: 70 with a count of 50 becomes 20. A count of 0
// is handled apart, as the modulo would divide by zero.
uint32_t CParticleSysRoot::TakeCount(int32_t n) {
    const auto wanted = static_cast<uint32_t>(n);
    particleCount = wanted < particles::MaxParticles ? wanted : particles::MaxParticles;
    if (ringIndex >= particleCount)
        ringIndex = particleCount == 0 ? 0 : ringIndex % particleCount;
    return particleCount;
}

math::Mat4 CParticleSysRoot::RotationMatrix() const {
    math::Mat4 r;
    math::MatrixRotationQuaternion(r, rotation);
    return r;
}

// The sign bit of the angle doubles as the turning direction: a particle begun at -0.5 with a step
// of 0.1 goes to -0.6, one begun at 0.5 goes to 0.6.
float CParticleSysRoot::TurnAngle(float angle, float step) const {
    if (alternate && std::signbit(angle))
        return angle - step;
    return angle + step;
}

void CParticleSysRoot::RunLifeUpdate(float dt) {
    if (states.size() < 2) {
        SetActive(false);
        return;
    }
    if (delayLeft > 0) {
        // The delay is kept in milliseconds while dt is in seconds, so a frame of 0.016 takes off
        // 16. The update that uses up the delay still emits and moves nothing.
        delayLeft -= dt * 1000.0f;
        return;
    }
    // Motion and the emission count run on the step h; the delay and the emission time run on dt
    // itself.
    const float h = particles::MotionStep(dt);
    emitTimeLeft -= dt;
    const uint32_t n = particles::TakeEmitCount(emitAccumulator, lodFactor, rate, h);
    const uint32_t end = particles::RingEnd(ringIndex, particleCount, n);
    const math::Mat4 r = RotationMatrix();
    bool active = false;
    if (emitTimeLeft > 0 || loop) {
        active = true;
        // Only the record at the ring index is tested; the ones after it are taken whether live or not.
        if (particleCount > 0 && RecordDead(ringIndex) && end != ringIndex)
            for (uint32_t l = ringIndex; l != end; l = (l + 1) % particleCount)
                EmitInto(l, r, h);
    }
    // The ring moves on even when the tested record was still live and nothing was emitted, so a
    // later update tries another record.
    ringIndex = end;
    // MoveRecords does the motion as well as answering whether anything lives, so it must be
    // called even when active is already true; joining the two with || would freeze the particles
    // during emission. It runs after the emission, so new particles also take this step.
    if (MoveRecords(r, h))
        active = true;
    if (!active)
        SetActive(false);
    // Moved up only now, because EmitInto needs the previous place for RandomEmitPoint.
    lastEmitPos = position;
}

// A non-null result means the vertex buffer is locked, and the caller has to reach EndQuads on
// every path from there. The buffer has room for 1024 quads; TakeCount holds the record count to
// that, so callers writing one quad per record need no check of their own.
ParticleVertex* CParticleSysRoot::BeginQuads(render::CRenderDevice*& device, int preset) {
    device = render::GetRenderDevice();
    CParticleBuffers* buffers = CParticleBuffers::Get();
    if (device == nullptr || buffers == nullptr || !buffers->Ready())
        return nullptr;
    device->Textures().SetTexture(texture, 0);
    device->States().SetRenderMode(blendType | render::rendermode::LightingOff | render::rendermode::ZWriteOff, preset,
                                   -1);
    return buffers->LockVertices();
}

// Called with a count of 0 too, since the buffer must be unlocked even if no particle was live.
void CParticleSysRoot::EndQuads(render::CRenderDevice& device, uint32_t vertexCount) {
    if (CParticleBuffers* buffers = CParticleBuffers::Get())
        buffers->UnlockAndDraw(device, vertexCount);
}

// ---- CParticleSys --------------------------------------------------------------------------------------------------

CParticleSys::CParticleSys() {
    // The records belong to the derived class, so sizing them is left to each derived constructor.
    SetParticleCount(50);
}

void CParticleSys::SetParticleCount(int32_t n) {
    particlesys::Refill(records, TakeCount(n));
}

// Moving wakes a resting system. The moved flag then keeps IsCulled from pausing it again until an
// update has run and refreshed the extent at the new place.
void CParticleSys::Move(const math::Vec3& d) {
    CObj::Move(d);
    paused = false;
    moved = true;
    PropagateUpdateFlag(true);
}

void CParticleSys::Rotate(const math::Quat& q, const math::Mat4& pivot) {
    CObj::Rotate(q, pivot);
    paused = false;
    moved = true;
    PropagateUpdateFlag(true);
}

bool CParticleSys::IsCulled(const render::ViewFrustum& viewer) {
    // extentSq is the squared distance of the farthest particle from the emitter, left by the last
    // MoveRecords; its root is the radius of the sphere tested here.
    const float radius = std::sqrt(extentSq);
    if (viewer.IsSphereOutside(position, radius)) {
        // A looping system that has run longer than one particle lifetime and was not moved rests out of view.
        if (loop && emitTime - lifetime > emitTimeLeft && !moved) {
            // With an emission time of 10 and a lifetime of 3, the rest begins once emitTimeLeft
            // is below 7, by which time the first particles have run out and the flow is steady.
            // While paused, no update runs and the particles stand still.
            paused = true;
            PropagateUpdateFlag(false);
        }
        return true;
    }
    paused = false;
    PropagateUpdateFlag(true);
    return false;
}

void CParticleSys::UpdateParticles(float dt) {
    moved = false;
    RunLifeUpdate(dt);
}

void CParticleSys::EmitInto(uint32_t i, const math::Mat4& r, float h) {
    ParticleRecord& p = records[i];
    const particles::EmissionDraw e = particles::DrawEmission(direction, spread, restriction, boxSize, r);
    p.position = RandomEmitPoint() + e.offset;
    p.life = lifetime;
    p.angle = particlesys::StartAngle(alternate, spin, particlesys::SpinToggle(false));
    // A speed of 60 with a variation of 0.5 and a draw of 0.4 gives 60 * 1.2 = 72.
    p.velocity = e.direction * (speed * (1.0f + variation * core::RandUnit()));
    // A random part of the step is run in advance, so particles emitted in the same update do not
    // fly out as one shell. The velocity is advanced first and the position then uses the new
    // value, as in MoveRecords.
    const float w = core::RandUnit() * h;
    p.velocity += (e.direction * thrust + force) * w;
    p.position += p.velocity * w;
}

// Once launched, a particle is thrust along the emitter's present axis and not along its own
// direction, so turning the emitter bends the particles in flight. It also makes the velocity
// change the same for every record, worked out once before the loop.
bool CParticleSys::MoveRecords(const math::Mat4& r, float h) {
    math::Vec3 axis;
    math::Vec3TransformNormal(axis, direction, r);
    const math::Vec3 dv = (axis * thrust + force) * h;
    const float step = (spin + spinRate) * h;
    bool active = false;
    // Kept in locals: the stores into the records could otherwise alias the members and force a reload each time.
    const math::Vec3 centre = position;
    float extent = 0;
    for (ParticleRecord& p : records) {
        if (!(p.life > 0))
            continue;
        active = true;
        p.velocity += dv;
        p.position += p.velocity * h;
        // Life stops at exactly 0, which the test at the top of the loop takes as dead: 0.01 left
        // with a step of 0.016 becomes 0. The particle still moves and counts as active in that
        // last update.
        p.life = p.life - h > 0 ? p.life - h : 0.0f;
        const float d = particlesys::DistanceSq(p.position, centre);
        if (d > extent)
            extent = d;
        p.angle = TurnAngle(p.angle, step);
    }
    // Without live particles the extent becomes 0, and the culling test shrinks to the emitter's
    // own position.
    extentSq = extent;
    return active;
}

bool CParticleSys::Render(const math::Mat4& view) {
    return RenderTurned(records, view, blendType == render::BlendColorModulate ? 1 : 0);
}

// A life of -1 marks a record as free. The ring index is left where it is, since with every record
// free any starting place will do. The active flag is not touched, so a system that has switched
// itself off must be activated separately.
void CParticleSys::Reset() {
    delayLeft = delay;
    emitTimeLeft = emitTime;
    for (ParticleRecord& p : records)
        p = ParticleRecord{position, {}, -1.0f, 0.0f};
    lastEmitPos = position;
}

// ---- CParticleSys3 -------------------------------------------------------------------------------------------------

CParticleSys3::CParticleSys3() {
    SetParticleCount(50);
}

void CParticleSys3::SetParticleCount(int32_t n) {
    particlesys::Refill(records, TakeCount(n));
}

void CParticleSys3::UpdateParticles(float dt) {
    RunLifeUpdate(dt);
}

void CParticleSys3::EmitInto(uint32_t i, const math::Mat4& r, float h) {
    ParticleRecord3& p = records[i];
    const particles::EmissionDraw e = particles::DrawEmission(direction, spread, restriction, boxSize, r);
    p.position = RandomEmitPoint() + e.offset;
    p.life = lifetime;
    p.angle = particlesys::StartAngle(alternate, spin, particlesys::SpinToggle(true));
    p.velocity = e.direction * (speed * (1.0f + variation * core::RandUnit()));
    // The thrust is stored per particle along the direction it left in, so turning the emitter
    // later does not bend the particles already in flight.
    p.acceleration = e.direction * thrust;
    const float w = core::RandUnit() * h;
    p.velocity += (p.acceleration + force) * w;
    p.position += p.velocity * w;
}

// The matrix goes unused because the acceleration was fixed at emission. No extent is gathered
// either.
bool CParticleSys3::MoveRecords(const math::Mat4&, float h) {
    const float step = (spin + spinRate) * h;
    bool active = false;
    for (ParticleRecord3& p : records) {
        if (!(p.life > 0))
            continue;
        active = true;
        p.velocity += (p.acceleration + force) * h;
        p.position += p.velocity * h;
        p.life = p.life - h > 0 ? p.life - h : 0.0f;
        p.angle = TurnAngle(p.angle, step);
    }
    return active;
}

bool CParticleSys3::Render(const math::Mat4& view) {
    return RenderTurned(records, view, stagePreset);
}

void CParticleSys3::Reset() {
    delayLeft = delay;
    emitTimeLeft = emitTime;
    for (ParticleRecord3& p : records)
        p = ParticleRecord3{position, {}, {}, -1.0f, 0.0f};
    lastEmitPos = position;
}

// ---- CParticleSys4 -------------------------------------------------------------------------------------------------

CParticleSys4::CParticleSys4() {
    SetParticleCount(50);
}

void CParticleSys4::SetParticleCount(int32_t n) {
    particlesys::Refill(records, TakeCount(n));
}

// Needs at least two emit states, which UpdateParticles checks first. With three states, an
// emission time of 10 and 4 left in the cycle, the position is 6 * (2 / 10) = 1.2: the second
// state blended by 0.2 towards the third.
EmitState CParticleSys4::CurrentEmitState() const {
    const auto last = static_cast<float>(emitStates.size() - 1);
    // An emission time of 0, or one lowered below the time already run, would put the index outside the table.
    const particles::TableSpot spot = particles::TablePosition(
        emitTime > 0 ? (emitTime - cycleTimeLeft) * (last / emitTime) : 0.0f, emitStates.size());
    const size_t i = spot.index;
    const float f = spot.fraction;
    const EmitState& a = emitStates[i];
    const EmitState& b = emitStates[i + 1];
    EmitState out;
    out.boxSize = a.boxSize + (b.boxSize - a.boxSize) * f;
    out.lifetime = a.lifetime + f * (b.lifetime - a.lifetime);
    out.sizeScale = a.sizeScale + f * (b.sizeScale - a.sizeScale);
    return out;
}

// Follows the same order as RunLifeUpdate but keeps its own loop, because box size, lifetime and
// size scale come from the emit states and change over the cycle.
void CParticleSys4::UpdateParticles(float dt) {
    if (states.size() < 2 || emitStates.size() < 2) {
        SetActive(false);
        return;
    }
    if (delayLeft > 0) {
        delayLeft -= dt * 1000.0f;
        return;
    }
    const float h = particles::MotionStep(dt);
    cycleTimeLeft -= dt;
    // The cycle starts over on its own, so a looping system runs through its emit states again and
    // again, while emitTimeLeft goes on falling.
    if (cycleTimeLeft <= 0)
        cycleTimeLeft = emitTime;
    emitTimeLeft -= dt;
    const uint32_t n = particles::TakeEmitCount(emitAccumulator, lodFactor, rate, h);
    const uint32_t end = particles::RingEnd(ringIndex, particleCount, n);
    const math::Mat4 r = RotationMatrix();
    uint8_t toggle = 1; // the first particle of every update spins negative
    bool active = false;
    if (loop || emitTimeLeft > 0) {
        active = true;
        if (particleCount > 0 && records[ringIndex].age >= records[ringIndex].lifetime) {
            // Sampled once, so all particles of one update share the same emit state.
            const EmitState now = CurrentEmitState();
            for (uint32_t l = ringIndex; l != end; l = (l + 1) % particleCount) {
                ParticleRecord4& p = records[l];
                const particles::EmissionDraw e =
                    particles::DrawEmission(direction, spread, restriction, now.boxSize, r);
                p.position = RandomEmitPoint() + e.offset;
                p.lifetime = now.lifetime;
                p.sizeScale = now.sizeScale;
                p.age = 0;
                p.angle = particlesys::StartAngle(alternate, spin, &toggle);
                p.velocity = e.direction * (speed * (1.0f + variation * core::RandUnit()));
                p.acceleration = e.direction * thrust;
                const float w = core::RandUnit() * h;
                p.velocity += (p.acceleration + force) * w;
                p.position += p.velocity * w;
            }
        }
    }
    ringIndex = end;
    const float step = (spin + spinRate) * h;
    for (ParticleRecord4& p : records) {
        if (!(p.age < p.lifetime))
            continue;
        active = true;
        // With a velocity of 10, an acceleration of 2, no force and a step of 0.1, the velocity
        // becomes 10.2 and the position moves by (10.2 + 2) * 0.1 = 1.22.
        p.velocity += (p.acceleration + force) * h;
        // The particle's own thrust counts once more in the position step.
        p.position += (p.velocity + p.acceleration) * h;
        p.age += h;
        p.angle = TurnAngle(p.angle, step);
    }
    if (!active)
        SetActive(false);
    lastEmitPos = position;
}

bool CParticleSys4::Render(const math::Mat4& view) {
    if (states.size() < 2 || emitStates.size() < 2)
        return true;
    render::CRenderDevice* device = nullptr;
    ParticleVertex* out = BeginQuads(device, stagePreset);
    if (out == nullptr)
        return true;
    const auto last = static_cast<float>(states.size() - 1);
    uint32_t n = 0;
    for (const ParticleRecord4& p : records) {
        if (!(p.age < p.lifetime))
            continue;
        // Age 1 of a lifetime of 4 with three states gives 1 * 2 / 4 = 0.5, halfway between the
        // first two. The lifetime cannot be 0 here, because ages start at 0 and the test above
        // wants the lifetime to be greater.
        const particles::StateSample s = particles::SampleStates(states, p.age * last / p.lifetime);
        math::Vec3 centre;
        math::Vec3MulMat4(centre, view, p.position);
        particles::WriteTurnedQuad(out + n, centre, s.size * p.sizeScale, p.angle, s.colour);
        n += 4;
    }
    EndQuads(*device, n);
    return true;
}

void CParticleSys4::Reset() {
    delayLeft = delay;
    emitTimeLeft = emitTime;
    // The negative value makes the first update after the delay begin a full cycle at the first
    // emit state.
    cycleTimeLeft = -1;
    for (ParticleRecord4& p : records)
        p = ParticleRecord4{position, {}, {}, 1e38f, 0.0f, 0.0f, 0.0f};
    lastEmitPos = position;
    // Unlike the Reset of the other classes here, this one also switches the system back on.
    SetActive(true);
}

// ---- CPointParticleSys ---------------------------------------------------------------------------------------------

CPointParticleSys::CPointParticleSys() {
    SetParticleCount(50);
}

void CPointParticleSys::SetParticleCount(int32_t n) {
    particlesys::Refill(records, TakeCount(n));
}

void CPointParticleSys::UpdateParticles(float dt) {
    RunLifeUpdate(dt);
}

void CPointParticleSys::EmitInto(uint32_t i, const math::Mat4& r, float h) {
    PointParticleRecord& p = records[i];
    const particles::EmissionDraw e = particles::DrawEmission(direction, spread, restriction, boxSize, r);
    p.position = RandomEmitPoint() + e.offset;
    p.life = lifetime;
    p.velocity = e.direction * (speed * (1.0f + variation * core::RandUnit()));
    const float w = core::RandUnit() * h;
    math::Vec3 axis;
    math::Vec3TransformNormal(axis, direction, r);
    // The thrust acts along the emitter's axis, not along the particle's own direction.
    p.velocity += (axis * thrust + force) * w;
    p.position += p.velocity * w;
}

bool CPointParticleSys::MoveRecords(const math::Mat4& r, float h) {
    math::Vec3 axis;
    math::Vec3TransformNormal(axis, direction, r);
    const math::Vec3 dv = (axis * thrust + force) * h;
    bool active = false;
    for (PointParticleRecord& p : records) {
        // A life of exactly +0 still moves once; a negative one never again.
        if (std::signbit(p.life))
            continue;
        active = true;
        p.velocity += dv;
        p.position += p.velocity * h;
        // Life is not stopped at 0 here: 0.01 less a step of 0.016 leaves -0.006, and the sign
        // then marks the record as finished. Render draws a record only while its life is above 0.
        p.life -= h;
    }
    return active;
}

bool CPointParticleSys::Render(const math::Mat4& view) {
    if (states.size() < 2)
        return true;
    render::CRenderDevice* device = nullptr;
    ParticleVertex* out = BeginQuads(device, stagePreset);
    if (out == nullptr)
        return true;
    // States passed per second of age: three states over a lifetime of 4 give 0.5, so a particle
    // with 3 seconds left is at (4 - 3) * 0.5 = 0.5.
    const float k = static_cast<float>(states.size() - 1) / lifetime;
    uint32_t n = 0;
    for (const PointParticleRecord& p : records) {
        if (!(p.life > 0))
            continue;
        const particles::StateSample s = particles::SampleStates(states, (lifetime - p.life) * k);
        math::Vec3 centre;
        math::Vec3MulMat4(centre, view, p.position);
        particles::WriteSquareQuad(out + n, centre, s.size, s.colour);
        n += 4;
    }
    EndQuads(*device, n);
    return true;
}

void CPointParticleSys::Reset() {
    delayLeft = delay;
    emitTimeLeft = emitTime;
    for (PointParticleRecord& p : records)
        p = PointParticleRecord{};
    lastEmitPos = position;
}

// ---- CStrParticleSys -----------------------------------------------------------------------------------------------

bool CStrParticleSys::SetAxis(const math::Vec3& v) {
    // Any finite length above 0 will do, however short, as only the direction is kept. A refused
    // vector leaves the old axis in place.
    const double length = math::WideLength(v);
    if (length == 0.0 || !std::isfinite(length))
        return false;
    stretchAxis = math::DividedByWideLength(v, length);
    return true;
}

bool CStrParticleSys::Render(const math::Mat4& view) {
    if (states.size() < 2)
        return true;
    render::CRenderDevice* device = nullptr;
    ParticleVertex* out = BeginQuads(device, stagePreset);
    if (out == nullptr)
        return true;
    math::Vec3 a;
    math::Vec3TransformNormal(a, stretchAxis, view);
    // The angle works out so that d is the axis as seen on the screen: an axis pointing straight
    // up gives atan2(0, -1) = pi, less a quarter turn, and d = (0, 1). Going through atan2 avoids
    // dividing by the screen length, which is 0 when the axis points along the view.
    const float phi = std::atan2(a.x, -a.y) - math::TwoPi / 4.0f;
    const math::Vec2 d{std::cos(phi), std::sin(phi)};
    const math::Vec2 across{-std::sin(phi), std::cos(phi)};
    // Foreshortening: an axis lying across the view gives the full stretchFactor, one pointing
    // along it gives 1 and so a square. A factor of 4 with |a.z| at 0.5 gives 0.5 * -3 + 4 = 2.5.
    const float stretch = std::fabs(a.z) * (1.0f - stretchFactor) + stretchFactor;
    const float k = static_cast<float>(states.size() - 1) / lifetime;
    uint32_t n = 0;
    for (const PointParticleRecord& p : records) {
        if (!(p.life > 0))
            continue;
        const particles::StateSample s = particles::SampleStates(states, (lifetime - p.life) * k);
        math::Vec3 centre;
        math::Vec3MulMat4(centre, view, p.position);
        particles::WriteStretchedQuad(out + n, centre, s.size, s.size * stretch, d, across, s.colour);
        n += 4;
    }
    EndQuads(*device, n);
    return true;
}

} // namespace world
