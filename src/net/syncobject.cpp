/*
 * Keeps one record per replicated object, which writes the object's state into messages on one
 * side and rebuilds its motion from them on the other. The controllers an object carries decide
 * its kind: plain, spline, physics or player. Serialize compares the object with what was sent
 * last, Deserialize stores targets and times, and Apply shows the state for a given time. The same
 * fields hold the last sent values on the sender and the last received ones on the receiver.
 * SyncTable owns the records by handle and creates one when a message names an object it does not
 * hold yet.
 */
#include "net/syncobject.h"

#include <algorithm>
#include <cmath>

#include "actors/playerctrl2.h"
#include "ai/gunctrl2.h"
#include "core/namedobjects.h"
#include "core/objmanager.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "net/messageobjects.h"
#include "net/netclock.h"
#include "sim/physicsctrl2.h"
#include "world/ctrl2instance.h"
#include "world/obj.h"

namespace net {
namespace {

constexpr const char* PlayerControllerClass = "cplayerctrl2";
constexpr const char* PhysicsControllerClass = "cphysicsctrl2";
constexpr const char* SplineControllerClass = "csplineanimctrl2";
// A spline object further than this from its last target restarts from the target (500 units, squared).
constexpr float SplineRestartDistanceSq = 250000.0f;
// Extrapolation stops after ten seconds of sender time without news.
constexpr float MaxExtrapolation = 10.0f;

// Exact on purpose of the comparisons below: there is no tolerance, so the smallest change counts
// as one to send.
bool Same(const math::Vec3& a, const math::Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool Same(const math::Quat& a, const math::Quat& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

bool Finite(const math::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const math::Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The rotation q turned on by the angular velocity w for `time` seconds, in the small-angle form the sender's
// physics uses: (0.75 t w, 1) applied first, then q; normalised.
math::Quat Spin(const math::Vec3& w, float time, const math::Quat& q) {
    // With w = (0, 2, 0) and 0.1 seconds the step is (0, 0.15, 0, 1), which is longer than 1;
    // hence the normalising below.
    const math::Quat step{0.75f * time * w.x, 0.75f * time * w.y, 0.75f * time * w.z, 1.0f};
    math::Quat out;
    math::QuatMultiply(out, step, q);
    float length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w);
    // A length of zero would divide by zero. Apply's finite test still catches a quaternion that
    // is not a number.
    if (length > 0)
        math::QuatDivideScalar(out, out, length);
    return out;
}

const core::CClassDescriptor* ClassNamed(const char* name) {
    core::CObjManager* kernel = core::GetObjManager();
    return kernel != nullptr ? kernel->GetClass(name) : nullptr;
}

// Without a kernel no class is found, so an object then counts as carrying nothing and gets a
// plain record.
bool Carries(const world::CObj& object, const char* controllerClass) {
    const core::CClassDescriptor* d = ClassNamed(controllerClass);
    return d != nullptr && object.FindController(d) != nullptr;
}

// The body takes the velocity as momentum, and shows it at once: a body that does not step (a remote ship's, or an
// AI pilot's switched off on this machine) keeps it for whoever reads how fast it flies (the weapons leading it at
// their target, the AI aiming at it, the camera).
void DriveVelocity(sim::CPhysicsCtrl2Instance& body, const math::Vec3& velocity) {
    // The shown velocity follows only when the body accepted the new one, so the two do not drift
    // apart.
    if (body.SetLinearVelocity(velocity))
        body.velocity = velocity;
}

PlayerControls ControlsOf(const actors::CPlayerCtrl2Instance& pilot) {
    PlayerControls c;
    c.leftFlap = pilot.LeftFlapInput();
    c.rightFlap = pilot.RightFlapInput();
    c.leftEngineSpeed = pilot.LeftEngineSpeed();
    c.leftEngineTarget = pilot.LeftEngineTarget();
    c.rightEngineSpeed = pilot.RightEngineSpeed();
    c.rightEngineTarget = pilot.RightEngineTarget();
    c.gunHatch = pilot.HatchInput();
    return c;
}

// The gun controller of the ship's rear turret, or null without a turret or gun.
actors::CGunCtrl2Instance* RearGunOf(const actors::CPlayerCtrl2Instance& pilot) {
    // Resolved from the handle at each call, so a turret deleted meanwhile gives null and no
    // dangling pointer.
    auto* turret = core::Resolve<world::CObj>(pilot.turretHandle);
    if (turret == nullptr || actors::CGunCtrl2::Descriptor == nullptr)
        return nullptr;
    return actors::AsGunInstance(turret->FindController(actors::CGunCtrl2::Descriptor));
}

} // namespace

// The order decides for an object with several controllers: one with both a player and a physics
// controller becomes Player, so its controls travel too. Each side chooses from its own copy and
// parses by that choice, so the copies must carry the same controllers.
SyncKind ChooseSyncKind(const world::CObj& object) {
    if (Carries(object, PlayerControllerClass))
        return SyncKind::Player;
    if (Carries(object, PhysicsControllerClass))
        return SyncKind::Physics;
    if (Carries(object, SplineControllerClass))
        return SyncKind::Spline;
    return SyncKind::Plain;
}

// ---- SyncObject: the plain kind ----

SyncObject::SyncObject(world::CObj& object) : handle_(object.GetHandle()) {}

// The record keeps a handle and no pointer, so it may outlive its object. Callers must expect
// null.
world::CObj* SyncObject::Object() const {
    return core::Resolve<world::CObj>(handle_);
}

// Looks for the class the record's constructor chose; a subclass that replaces the class changes
// what this finds.
world::CCtrl2Instance* SyncObject::Controller() const {
    world::CObj* object = Object();
    if (object == nullptr || controllerClass_ == nullptr)
        return nullptr;
    return object->FindController(controllerClass_);
}

// Position and rotation go into each message, the scale only at first and after a change.
bool SyncObject::GatherPlain(ObjectState& state) {
    world::CObj* object = Object();
    if (object == nullptr)
        return false;
    state.object = handle_;
    state.bits = SYNC_POSITION | SYNC_ROTATION;
    state.position = position = object->GetPosition();
    state.rotation = rotation = object->GetRotation();
    const float s = object->GetScale();
    // The flag is needed because the record's own starting scale could equal the object's, and the
    // scale would then not be sent at all.
    if (!scaleSent_ || s != scale) {
        state.bits |= SYNC_SCALE;
        state.scale = scale = s;
        scaleSent_ = true;
    }
    return true;
}

bool SyncObject::Serialize(NetMessage& message) {
    ObjectState state;
    if (!GatherPlain(state))
        return false;
    BuildObjectState(message, SyncKind::Plain, state);
    return true;
}

// Writes the values to the object at once, so the time is not needed. They are kept in the record
// even when the object is gone. The result is the message's length, or 0 when it does not parse,
// which Receive takes as failure.
size_t SyncObject::Deserialize(const NetMessage& message, float) {
    ObjectState state;
    if (!ParseObjectState(message, SyncKind::Plain, state))
        return 0;
    world::CObj* object = Object();
    if (state.bits & SYNC_POSITION) {
        position = state.position;
        if (object != nullptr)
            object->SetPosition(position);
    }
    if (state.bits & SYNC_ROTATION) {
        rotation = state.rotation;
        if (object != nullptr)
            object->SetRotation(rotation);
    }
    if (state.bits & SYNC_SCALE) {
        scale = state.scale;
        if (object != nullptr)
            object->SetScale(scale);
    }
    return message.header.length;
}

void SyncObject::SetTime(float time) {
    sampleTime = receiveTime = time;
}

// Nothing to do between messages, as Deserialize has already moved the object.
void SyncObject::Apply(float) {}

// ---- SplineSyncObject ----

SplineSyncObject::SplineSyncObject(world::CObj& object) : SyncObject(object) {
    controllerClass_ = ClassNamed(SplineControllerClass);
}

// Sends differences only: a running object that has not moved since the last message gives false
// and no message. A stopped or missing controller sets its bit at each call, so such an object
// keeps sending.
bool SplineSyncObject::Serialize(NetMessage& message) {
    world::CObj* object = Object();
    if (object == nullptr)
        return false;
    ObjectState state;
    state.object = handle_;
    const math::Vec3& p = object->GetPosition();
    if (!Same(p, position)) {
        state.bits |= SYNC_POSITION;
        state.position = position = p;
    }
    const math::Quat& q = object->GetRotation();
    if (!Same(q, rotation)) {
        state.bits |= SYNC_ROTATION;
        state.rotation = rotation = q;
    }
    world::CCtrl2Instance* spline = Controller();
    if (spline == nullptr || !spline->IsActive())
        state.bits |= SYNC_NOT_RUNNING;
    if (state.bits == 0)
        return false;
    BuildObjectState(message, SyncKind::Spline, state);
    return true;
}

void SplineSyncObject::SetTime(float time) {
    SyncObject::SetTime(time);
    // The older time lies 0.05 seconds back, so that the record does not start with an interval of
    // zero.
    previousSampleTime = previousReceiveTime = time - 0.05f;
    running = false;
    velocity = math::Vec3{};
}

// Sets up a segment from a start to a target and the velocity between them; Apply then carries the
// object on beyond the target at that velocity.
size_t SplineSyncObject::Deserialize(const NetMessage& message, float r) {
    ObjectState state;
    if (!ParseObjectState(message, SyncKind::Spline, state))
        return 0;
    previousSampleTime = sampleTime;
    sampleTime = NetClock::StampSeconds(message.header.stamp);
    // Local time gives no interval here, so the sender's stamps do: with stamps 4.00 and 4.05
    // taken at 10.0, the previous time becomes 9.95.
    if (r == receiveTime) {
        // A second message taken at the same moment: the first one's target is where this one starts.
        previousReceiveTime = receiveTime - (sampleTime - previousSampleTime);
        startPosition = position;
        startRotation = rotation;
    } else {
        previousReceiveTime = receiveTime;
        receiveTime = r;
        world::CObj* object = Object();
        // The segment starts where the object is shown now, which avoids a visible jump.
        startPosition = object != nullptr ? object->GetPosition() : position;
        startRotation = object != nullptr ? object->GetRotation() : rotation;
        math::Vec3 d = startPosition - position;
        if (d.x * d.x + d.y * d.y + d.z * d.z > SplineRestartDistanceSq) {
            startPosition = position;
            startRotation = rotation;
        }
    }
    // What the message leaves out did not change on the sender. The target is then the start, so a
    // message with a rotation alone gives a velocity of zero.
    position = (state.bits & SYNC_POSITION) ? state.position : startPosition;
    rotation = (state.bits & SYNC_ROTATION) ? state.rotation : startRotation;
    // With start and target equal, the velocity becomes zero and the object stands at the target.
    if (state.bits & SYNC_NOT_RUNNING) {
        running = false;
        startPosition = position;
        startRotation = rotation;
    } else {
        // The first running message after a stop starts at its own target, so the object does not
        // sweep over from its resting place. The next message gives the first real velocity.
        if (!running) {
            startPosition = position;
            startRotation = rotation;
        }
        running = true;
    }
    // Two messages with equal stamps taken at one moment leave no interval: the last velocity stays.
    const float interval = receiveTime - previousReceiveTime;
    if (interval != 0) {
        // A move of 5 units over 0.1 seconds gives 50 units per second. A result that is not
        // finite leaves the last velocity in place.
        math::Vec3 v = position - startPosition;
        v = math::Vec3{v.x / interval, v.y / interval, v.z / interval};
        if (Finite(v))
            velocity = v;
    }
    return message.header.length;
}

void SplineSyncObject::Apply(float time) {
    world::CObj* object = Object();
    if (object == nullptr)
        return;
    // The position is at the target when the message is taken and runs on from there, while the
    // rotation starts turning towards its target. With an interval of 0.1 and d = 0.05, f is 0.5;
    // it passes 1 when the next message is late.
    const float d = time - receiveTime;
    const float interval = receiveTime - previousReceiveTime;
    // Without an interval the blend has no length: the target rotation shows.
    const float f = interval != 0 ? d / interval : 1.0f;
    const math::Vec3 p = position + velocity * d;
    math::Quat q;
    math::QuatSlerp(q, startRotation, rotation, f);
    // Tested apart, so a bad rotation does not hold back a good position.
    if (Finite(p))
        object->SetPosition(p);
    if (Finite(q))
        object->SetRotation(q);
}

// ---- PhysicsSyncObject ----

PhysicsSyncObject::PhysicsSyncObject(world::CObj& object) : SyncObject(object) {
    controllerClass_ = ClassNamed(PhysicsControllerClass);
}

sim::CPhysicsCtrl2Instance* PhysicsSyncObject::Body() const {
    // Goes through Controller(), so in a player record this looks at the player controller.
    return dynamic_cast<sim::CPhysicsCtrl2Instance*>(Controller());
}

void PhysicsSyncObject::GatherPhysics(ObjectState& state) {
    // The result can be ignored because both callers have already checked that the object exists.
    GatherPlain(state);
    world::CCtrl2Instance* controller = Controller();
    const sim::CPhysicsCtrl2Instance* body = Body();
    // An active controller sends both velocities each time, even unchanged ones. A controller that
    // is no physics instance counts as standing still.
    if (controller != nullptr && controller->IsActive()) {
        state.bits |= SYNC_LINEAR_VELOCITY | SYNC_ANGULAR_VELOCITY;
        state.linearVelocity = body != nullptr ? body->velocity : math::Vec3{};
        state.angularVelocity = body != nullptr ? body->angularVelocity : math::Vec3{};
        sentLinearVelocity_ = state.linearVelocity;
        sentAngularVelocity_ = state.angularVelocity;
        return;
    }
    // At rest: one zero velocity tells the other side to stop, then nothing more.
    if (!Same(sentLinearVelocity_, math::Vec3{})) {
        state.bits |= SYNC_LINEAR_VELOCITY;
        sentLinearVelocity_ = state.linearVelocity = math::Vec3{};
    }
    if (!Same(sentAngularVelocity_, math::Vec3{})) {
        state.bits |= SYNC_ANGULAR_VELOCITY;
        sentAngularVelocity_ = state.angularVelocity = math::Vec3{};
    }
}

bool PhysicsSyncObject::Serialize(NetMessage& message) {
    if (Object() == nullptr)
        return false;
    ObjectState state;
    GatherPhysics(state);
    BuildObjectState(message, SyncKind::Physics, state);
    return true;
}

void PhysicsSyncObject::SetTime(float time) {
    SyncObject::SetTime(time);
    previousSampleTime = previousReceiveTime = time - 0.05f;
}

// Keeps the two newest samples with two clocks: the stamp in the sender's seconds and r in local
// ones. Apply needs both pairs to convert between them. A field without its bit keeps its old
// value.
void PhysicsSyncObject::TakePhysics(const ObjectState& state, float r, float stamp) {
    previousSampleTime = sampleTime;
    sampleTime = stamp;
    if (r == receiveTime) {
        // A second message in one frame: the first one's values become the start of the second.
        previousReceiveTime = receiveTime - (sampleTime - previousSampleTime);
        previousPosition = position;
        previousRotation = rotation;
        previousScale = scale;
    } else {
        previousReceiveTime = receiveTime;
        receiveTime = r;
        world::CObj* object = Object();
        // The older sample is the place the object is shown at, not the last target, so a blend
        // starts from what is on screen.
        if (state.bits & SYNC_POSITION)
            previousPosition = object != nullptr ? object->GetPosition() : position;
        if (state.bits & SYNC_ROTATION)
            previousRotation = object != nullptr ? object->GetRotation() : rotation;
        if (state.bits & SYNC_SCALE)
            previousScale = scale;
    }
    // The velocities are saved before the new ones overwrite them below; the other way round both
    // samples would be equal.
    if (state.bits & SYNC_LINEAR_VELOCITY)
        previousLinearVelocity = linearVelocity;
    if (state.bits & SYNC_ANGULAR_VELOCITY)
        previousAngularVelocity = angularVelocity;
    if (state.bits & SYNC_POSITION)
        position = state.position;
    if (state.bits & SYNC_ROTATION)
        rotation = state.rotation;
    // The scale is kept but never shown.
    if (state.bits & SYNC_SCALE)
        scale = state.scale;
    if (state.bits & SYNC_LINEAR_VELOCITY)
        linearVelocity = state.linearVelocity;
    if (state.bits & SYNC_ANGULAR_VELOCITY)
        angularVelocity = state.angularVelocity;
}

size_t PhysicsSyncObject::Deserialize(const NetMessage& message, float r) {
    ObjectState state;
    if (!ParseObjectState(message, SyncKind::Physics, state))
        return 0;
    TakePhysics(state, r, NetClock::StampSeconds(message.header.stamp));
    return message.header.length;
}

void PhysicsSyncObject::Apply(float t) {
    // Equal times would divide by zero in the rate below. The object stays as it is until a later
    // message gives an interval.
    if (receiveTime == previousReceiveTime)
        return;
    world::CObj* object = Object();
    if (object == nullptr)
        return;
    // Sender seconds per local second.
    const float k = (sampleTime - previousSampleTime) / (receiveTime - previousReceiveTime);
    const float e = std::min(k * (t - receiveTime), MaxExtrapolation);
    extrapolationTime = e;
    // While e is below its limit, this is the sender's time between the two samples. Beyond the
    // limit it grows with t.
    const float g = k * (t - previousReceiveTime) - e;
    const math::Quat qn = Spin(angularVelocity, e, rotation);
    math::Vec3 p;
    math::Quat q;
    math::Vec3 v;
    // The same as g >= 1/60. Samples 0.05 apart use the newer one alone; samples 0.01 apart blend
    // with a weight of 0.6. At the border the weight reaches 1, so both branches agree there.
    if (3.0f * g >= 0.05f) {
        p = position + linearVelocity * e;
        q = qn;
        v = linearVelocity;
    } else {
        // Two samples less than 1/60 s apart: blend from the extrapolated older sample to the newer one.
        const float blend = 60.0f * g;
        const float f = k * (t - previousReceiveTime);
        const math::Vec3 pn = position + linearVelocity * e;
        const math::Vec3 po = previousPosition + previousLinearVelocity * f;
        const math::Quat qo = Spin(previousAngularVelocity, f, previousRotation);
        p = po + (pn - po) * blend;
        math::QuatSlerp(q, qo, qn, blend);
        v = previousLinearVelocity + (linearVelocity - previousLinearVelocity) * blend;
    }
    // Stamps come from the peer: whatever they say, nothing that is not a number reaches the object.
    if (!Finite(p) || !Finite(q) || !Finite(v))
        return;
    object->SetPosition(p);
    object->SetRotation(q);
    if (sim::CPhysicsCtrl2Instance* body = Body())
        DriveVelocity(*body, v);
}

// ---- PlayerSyncObject ----

PlayerSyncObject::PlayerSyncObject(world::CObj& object) : PhysicsSyncObject(object) {
    // Replaces the physics class set by the base constructor, so the inherited physics code now
    // works on the player controller.
    controllerClass_ = ClassNamed(PlayerControllerClass);
}

actors::CPlayerCtrl2Instance* PlayerSyncObject::Pilot() const {
    return dynamic_cast<actors::CPlayerCtrl2Instance*>(Controller());
}

// Flaps and engines travel when they differ from the last sent values, which are updated in the
// same step. Without a pilot the last values stand in for the current ones, so no difference
// shows.
bool PlayerSyncObject::Serialize(NetMessage& message) {
    if (Object() == nullptr)
        return false;
    ObjectState state;
    GatherPhysics(state);
    world::CCtrl2Instance* controller = Controller();
    const actors::CPlayerCtrl2Instance* pilot = Pilot();
    const bool active = controller != nullptr && controller->IsActive();
    const PlayerControls now = pilot != nullptr ? ControlsOf(*pilot) : controls;
    PlayerBlock& b = state.player;
    if (now.leftFlap != controls.leftFlap) {
        b.bits |= PLAYER_LEFT_FLAP;
        b.leftFlap = EncodeControl(controls.leftFlap = now.leftFlap);
    }
    if (now.rightFlap != controls.rightFlap) {
        b.bits |= PLAYER_RIGHT_FLAP;
        b.rightFlap = EncodeControl(controls.rightFlap = now.rightFlap);
    }
    // Speed and target share one bit, so a change in either sends both.
    if (now.leftEngineSpeed != controls.leftEngineSpeed || now.leftEngineTarget != controls.leftEngineTarget) {
        b.bits |= PLAYER_LEFT_ENGINE;
        b.leftEngineSpeed = EncodeControl(controls.leftEngineSpeed = now.leftEngineSpeed);
        b.leftEngineTarget = EncodeControl(controls.leftEngineTarget = now.leftEngineTarget);
    }
    if (now.rightEngineSpeed != controls.rightEngineSpeed || now.rightEngineTarget != controls.rightEngineTarget) {
        b.bits |= PLAYER_RIGHT_ENGINE;
        b.rightEngineSpeed = EncodeControl(controls.rightEngineSpeed = now.rightEngineSpeed);
        b.rightEngineTarget = EncodeControl(controls.rightEngineTarget = now.rightEngineTarget);
    }
    // The hatch has no bit and goes into each message; an inactive controller sends it as 0.
    controls.gunHatch = active ? now.gunHatch : 0.0f;
    b.gunHatch = EncodeControl(controls.gunHatch);
    // Sent each time while controller and gun are active, without comparing with the last message.
    // A gun without a target sends handle 0.
    if (const actors::CGunCtrl2Instance* gun = active && pilot != nullptr ? RearGunOf(*pilot) : nullptr;
        gun != nullptr && gun->IsActive()) {
        b.bits |= PLAYER_TURRET;
        const world::CObj* target = gun->Target();
        b.turretTarget = target != nullptr ? target->GetHandle() : 0;
        b.turretBehaviour = static_cast<uint8_t>(gun->behaviour);
    }
    const int32_t mode = pilot != nullptr ? pilot->flightMode : flightMode;
    // Other modes are not sent and not remembered. Going from 0 to 2 to 1 sends nothing for 2, and
    // then 1 because it differs from 0.
    if (mode != flightMode && (mode == 0 || mode == 1)) {
        b.bits |= PLAYER_FLIGHT_MODE;
        b.flightMode = static_cast<uint8_t>(mode);
        flightMode = mode;
    }
    BuildObjectState(message, SyncKind::Player, state);
    return true;
}

void PlayerSyncObject::SetTime(float time) {
    PhysicsSyncObject::SetTime(time);
    flightMode = actors::FlightHover;
    actors::CPlayerCtrl2Instance* pilot = Pilot();
    if (pilot == nullptr)
        return;
    // Tested first, so a ship that already hovers gets no mode change.
    if (pilot->flightMode != actors::FlightHover)
        pilot->SetFlightMode(actors::FlightHover);
    // A ship that flies only as a jet stays one: the mode held is the one it shows.
    flightMode = pilot->flightMode;
}

size_t PlayerSyncObject::Deserialize(const NetMessage& message, float r) {
    ObjectState state;
    if (!ParseObjectState(message, SyncKind::Player, state))
        return 0;
    // The motion is taken first. The flaps, engines and hatch below are only stored, and Apply
    // drives them; turret and flight mode act here at once.
    TakePhysics(state, r, NetClock::StampSeconds(message.header.stamp));
    const PlayerBlock& b = state.player;
    if (b.bits & PLAYER_LEFT_FLAP)
        controls.leftFlap = DecodeControl(b.leftFlap);
    if (b.bits & PLAYER_RIGHT_FLAP)
        controls.rightFlap = DecodeControl(b.rightFlap);
    if (b.bits & PLAYER_LEFT_ENGINE) {
        controls.leftEngineSpeed = DecodeControl(b.leftEngineSpeed);
        controls.leftEngineTarget = DecodeControl(b.leftEngineTarget);
    }
    if (b.bits & PLAYER_RIGHT_ENGINE) {
        controls.rightEngineSpeed = DecodeControl(b.rightEngineSpeed);
        controls.rightEngineTarget = DecodeControl(b.rightEngineTarget);
    }
    controls.gunHatch = DecodeControl(b.gunHatch);
    actors::CPlayerCtrl2Instance* pilot = Pilot();
    if (actors::CGunCtrl2Instance* gun = (b.bits & PLAYER_TURRET) && pilot != nullptr ? RearGunOf(*pilot) : nullptr) {
        // The turret's target is named by the other machine: one it does not reach is none.
        gun->SetTargetContainer(nullptr);
        gun->SetTarget(world::AsObj(core::FindNamed(core::Origin::OtherMachine, b.turretTarget, kinds::SceneObject)));
        gun->behaviour = static_cast<actors::GunBehaviour>(b.turretBehaviour);
    }
    // Compared with the mode held, so a repeated message does not switch the ship again. The held
    // mode changes even without a pilot, because Apply goes by it.
    if ((b.bits & PLAYER_FLIGHT_MODE) && b.flightMode != flightMode) {
        if (pilot != nullptr)
            pilot->SetFlightMode(b.flightMode);
        flightMode = b.flightMode;
    }
    return message.header.length;
}

void PlayerSyncObject::Apply(float time) {
    // The base may return early without an interval; the controls are driven all the same.
    PhysicsSyncObject::Apply(time);
    actors::CPlayerCtrl2Instance* pilot = Pilot();
    if (pilot == nullptr || Object() == nullptr)
        return;
    pilot->DriveLeftFlap(controls.leftFlap);
    pilot->DriveRightFlap(controls.rightFlap);
    // In jet mode the engine values received are not passed on to the pilot.
    if (flightMode != actors::FlightJet) {
        pilot->DriveLeftEngine(controls.leftEngineSpeed, controls.leftEngineTarget);
        pilot->DriveRightEngine(controls.rightEngineSpeed, controls.rightEngineTarget);
    }
    pilot->DriveGunHatch(controls.gunHatch, 1.0f);
}

// ---- creation and the table ----

std::unique_ptr<SyncObject> CreateSyncObject(world::CObj& object) {
    // The kind is settled here, once. A controller added to the object later does not change its
    // record.
    switch (ChooseSyncKind(object)) {
    case SyncKind::Player:
        return std::make_unique<PlayerSyncObject>(object);
    case SyncKind::Physics:
        return std::make_unique<PhysicsSyncObject>(object);
    case SyncKind::Spline:
        return std::make_unique<SplineSyncObject>(object);
    case SyncKind::Plain:
        break;
    }
    return std::make_unique<SyncObject>(object);
}

SyncObject* SyncTable::Add(world::CObj& object) {
    auto it = records_.find(object.GetHandle());
    // Adding an object twice returns the record it has, with its sent values intact. The table
    // owns the records, so the pointer is good until Remove.
    if (it != records_.end())
        return it->second.get();
    auto record = CreateSyncObject(object);
    SyncObject* raw = record.get();
    records_.emplace(object.GetHandle(), std::move(record));
    return raw;
}

// Destroys the record by its handle, so it also works when the object is gone. False when there
// was none.
bool SyncTable::Remove(uint32_t id) {
    return records_.erase(id) != 0;
}

SyncObject* SyncTable::Find(uint32_t id) const {
    auto it = records_.find(id);
    return it != records_.end() ? it->second.get() : nullptr;
}

void SyncTable::ApplyAll(float time) {
    // A record whose object is gone does nothing in its Apply and stays in the table. No Apply may
    // remove its own record, as the loop still stands on it.
    for (auto& [id, record] : records_)
        record->Apply(time);
}

// Returns false for a message without a readable id, for an object this machine does not find, and
// for a state that does not parse.
bool SyncTable::Receive(const NetMessage& message, float t, float firstTake) {
    uint32_t id = 0;
    if (!PeekObjectStateId(message, id))
        return false;
    SyncObject* record = Find(id);
    if (record == nullptr) {
        // Named by the other machine (AdmitNamedObjects let it through).
        world::CObj* object = world::AsObj(core::FindNamed(core::Origin::OtherMachine, id, kinds::SceneObject));
        if (object == nullptr)
            return false;
        auto fresh = CreateSyncObject(*object);
        // Starts the clocks a little in the past, so that the first take has an interval behind
        // it.
        fresh->SetTime(t - 0.1f);
        // A new record that cannot read its first message is dropped before it enters the table.
        if (fresh->Deserialize(message, firstTake) == 0)
            return false;
        record = fresh.get();
        records_.emplace(id, std::move(fresh));
    }
    // A new record takes its first message twice, at firstTake and at t. The second take replaces
    // the local time SetTime had put in place of a stamp. Both samples then carry the same stamp,
    // so a physics record's rate is 0 and it does not extrapolate until the next message.
    return record->Deserialize(message, t) != 0;
}

} // namespace net
