/*
 * Moves the camera by its current view mode and turns the result into the matrices and frustum
 * planes that drawing and culling use. SetViewMode does the work of entering a mode; UpdateCamera
 * then advances the shake, runs the motion of that mode and finishes with FrameEnd. The motions
 * share the position, the rotation and the three axes forward, right and up: they place the
 * camera, set the axes and call BuildViewMatrix, which reads both, so it has to come after them.
 * The rotation is the slowly following orientation of the chase and may differ from the axes
 * actually shown. The target is kept as a handle and resolved again on each use, so the motions
 * cope with its absence.
 */
#include "world/viewer.h"

#include <algorithm>
#include <cmath>

#include "core/objmanager.h"
#include "core/random.h"
#include "core/tclmanager.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/transform.h"
#include "math/vector.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "world/ctrl2instance.h"
#include "world/interfaces.h"
#include "world/services.h"

namespace world {

namespace viewer {

// Compared with the length of what remains of a unit vector once its part along another is
// removed, so it is in effect the sine of the angle between the two.
constexpr float FlatThreshold = 1e-6f;
// In radians, like the fields of view; RestoreFov leaves a smaller difference as it is.
constexpr float RestoreTolerance = 0.01f;
// The follow modes, the orbit and the watch keep the camera this far above terrain and water.
constexpr float GroundClearance = 50.0f;
constexpr float DegreesPerRadian = 57.29578f;
// The chase turns the camera by this fraction toward the target's rotation per step of the watch sequence.
constexpr float WatchChaseStep = 0.2f;

// With row vectors, row i of the result is where axis i ends up. SetAxesOf relies on this when it
// reads right, up and forward from rows 0, 1 and 2.
math::Mat3 Rotation(const math::Quat& q) {
    math::Mat3 m;
    return math::QuatRotationMatrix(q, m);
}

// v * m.
math::Vec3 Times(const math::Vec3& v, const math::Mat3& m) {
    math::Vec3 out;
    return math::Vec3MulMat3(out, m, v);
}

// The point turned by the row-vector rotation of q.
math::Vec3 Turned(const math::Vec3& v, const math::Quat& q) {
    return Times(v, Rotation(q));
}

// a * b: a applied first, then b.
math::Mat3 Then(const math::Mat3& a, const math::Mat3& b) {
    // The operands go in swapped; exchanging them would apply the turn offsets about the world's
    // axes instead of the target's own.
    math::Mat3 out;
    return math::Mat3Multiply(out, b, a);
}

math::Vec3 Row(const math::Mat3& m, int i) {
    return math::Vec3{m.m[i][0], m.m[i][1], m.m[i][2]};
}

// For unit quaternions this is the cosine of half the angle between the two rotations, which is
// why the lags computed from it are half angles.
float Dot(const math::Quat& a, const math::Quat& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

math::Quat Normalized(const math::Quat& q) {
    math::Quat out;
    return math::QuatNormalize(q, out);
}

// The blend the camera turns with: along the shorter arc (b is negated when the dot product is negative), with
// linear weights where the two orientations coincide. The result is not renormalised.
math::Quat Blend(const math::Quat& a, math::Quat b, float t) {
    // q and -q are the same rotation, so negating b only selects the shorter way round. With a dot
    // product of 0 and t = 0.5, omega is 90 degrees and both weights are sin(45) / 1 = 0.707.
    float dot = Dot(a, b);
    if (dot < 0) {
        dot = -dot;
        b = math::Quat{-b.x, -b.y, -b.z, -b.w};
    }
    float wa, wb;
    // Also false when rounding lifts the dot product above 1, where acos would give no number and
    // the sine below would divide by zero.
    if (1 - dot > 0) {
        const float omega = std::acos(dot);
        const float s = std::sin(omega);
        wa = std::sin((1 - t) * omega) / s;
        wb = std::sin(t * omega) / s;
    } else {
        wa = 1 - t;
        wb = t;
    }
    return math::Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

// The quaternion whose rotation matrix R has these rows.
math::Quat QuatOfRows(const math::Vec3& r0, const math::Vec3& r1, const math::Vec3& r2) {
    // The rows are laid down as columns because QuatFromMatrix is given the transpose of what
    // Rotation produces; the two conversions must stay inverse to each other, or ReturnToIdentity
    // would turn its matrix the wrong way.
    const math::Mat3 columns{{{r0.x, r1.x, r2.x}, {r0.y, r1.y, r2.y}, {r0.z, r1.z, r2.z}}};
    math::Quat q;
    return math::QuatFromMatrix(q, columns);
}

math::Quat QuatOfMatrix(const math::Mat3& m) {
    return QuatOfRows(Row(m, 0), Row(m, 1), Row(m, 2));
}

// Goes through quaternions so that the matrix stays a rotation on the way; blending its elements
// directly would shrink and skew it. At t = 1 nothing of the old turn is left.
void ReturnToIdentity(math::Mat3& turn, float t) {
    turn = Rotation(Blend(QuatOfMatrix(turn), math::Quat{}, t));
}

// a / b, or 0 when b is not positive (a time set to 0 by a script while its phase runs).
float Fraction(float a, float b) {
    return b > 0 ? a / b : 0.0f;
}

} // namespace viewer

float AspectRatio() {
    // Without a device the screen counts as the default display settings' 800 x 600.
    constexpr uint32_t DefaultWidth = 800;
    constexpr uint32_t DefaultHeight = 600;
    const render::CRenderDevice* device = render::GetRenderDevice();
    const uint32_t width = device != nullptr ? static_cast<uint32_t>(device->GetWidth()) : DefaultWidth;
    const uint32_t height = device != nullptr ? static_cast<uint32_t>(device->GetHeight()) : DefaultHeight;
    // A zero width or height would make the ratio zero, infinite or not a number and carry that
    // into the projection, so 800 / 600 = 1.333 stands in.
    if (width == 0 || height == 0)
        return static_cast<float>(DefaultWidth) / static_cast<float>(DefaultHeight);
    return static_cast<float>(width) / static_cast<float>(height);
}

// ResetView ends in UpdateCamera, so a new camera already has its matrices and planes before the
// first frame.
CViewer::CViewer() {
    ResetView(DefaultRangeFactor);
}

// The camera enters the viewer list whether or not it is visible, and the incoming flag is handed
// back unchanged.
bool CViewer::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    context.viewers.push_back(this);
    return visible;
}

// Only the object's own update runs here; the camera's motion waits for a separate call of
// UpdateCamera.
bool CViewer::Update(float dt) {
    CObj::Update(dt);
    return true;
}

// Without withCurrentFov this camera keeps its momentary zoom and only the limits and stored
// values change. The projection follows at the next FrameEnd, and focusDistanceCurrent is not
// touched.
void CViewer::TakeLensFrom(const CViewer& other, bool withCurrentFov) {
    nearPlane = other.nearPlane;
    farPlane = other.farPlane;
    rangeFactor = other.rangeFactor;
    storedFov = other.storedFov;
    minFov = other.minFov;
    maxFov = other.maxFov;
    cockpitFov = other.cockpitFov;
    viewDistance = other.viewDistance;
    focusDistance = other.focusDistance;
    if (withCurrentFov) {
        fovX = other.fovX;
        fovY = other.fovY;
    }
}

// Position and rotation are kept. The far plane is factor times 120, so a factor of 10 puts it at
// 1200.
void CViewer::ResetView(uint32_t factor) {
    SetBaseUp(math::Vec3{0, 1, 0});
    SetBaseRight(math::Vec3{1, 0, 0});
    SetBaseForward(math::Vec3{0, 0, 1});
    SetForward(math::Vec3{0, 0, 1});
    SetRight(math::Vec3{1, 0, 0});
    SetUp(math::Vec3{0, 1, 0});
    fovX = DefaultFov;
    fovY = DefaultFov;
    rangeFactor = factor;
    viewDistance = 120.0f;
    nearPlane = 5.0f;
    farPlane = static_cast<float>(rangeFactor) * viewDistance;
    lookPoint = math::Vec3{position.x, position.y, position.z + 500.0f};
    // Cleared before the mode is set and the camera updated, so that neither picks up the old
    // target.
    targetHandle = 0;
    SetViewMode(ViewObserver);
    // The observer mode derives the axes from the base axes and the kept rotation, replacing the
    // ones set above; the base axes must therefore be in place by now.
    UpdateCamera(0);
}

// The axis setters store unit length, which the view matrix needs, but they do not make the three
// axes perpendicular to each other; that is up to the caller.
void CViewer::SetForward(const math::Vec3& v) {
    math::Vec3Normalize(v, forward);
}
void CViewer::SetRight(const math::Vec3& v) {
    math::Vec3Normalize(v, right);
}
void CViewer::SetUp(const math::Vec3& v) {
    math::Vec3Normalize(v, up);
}
void CViewer::SetBaseUp(const math::Vec3& v) {
    math::Vec3Normalize(v, baseUp);
}
void CViewer::SetBaseRight(const math::Vec3& v) {
    math::Vec3Normalize(v, baseRight);
}
void CViewer::SetBaseForward(const math::Vec3& v) {
    math::Vec3Normalize(v, baseForward);
}

// Starts from the base axes, unlike SetAxesOf, which takes the rows of a matrix as they are; the
// two agree only while the base axes are x, y and z.
void CViewer::SetAxesFromRotation(const math::Quat& q) {
    SetForward(viewer::Turned(baseForward, q));
    SetRight(viewer::Turned(baseRight, q));
    SetUp(viewer::Turned(baseUp, q));
}

// Changes the axes and the view but not the rotation. A target exactly on the camera gives no
// direction, so a point one step ahead is used and the camera keeps looking where it did.
void CViewer::LookAt(const math::Vec3& target) {
    const math::Vec3 p = position;
    math::Vec3 point = target;
    if (point.x == p.x && point.y == p.y && point.z == p.z)
        math::Vec3Add(point, p, forward);
    math::Vec3 d;
    math::Vec3Subtract(d, point, p);
    math::Vec3Normalize(d, d);
    forward = d;
    math::Vec3 u;
    // Up is the reference up with its part along the view direction taken out, so the horizon
    // stays level. Looking along z with y as reference, the dot product is 0 and up remains (0, 1,
    // 0).
    math::Vec3Scale(u, d, math::Vec3Dot(d, baseUp));
    math::Vec3Subtract(u, baseUp, u);
    // Looking along the reference up: build up from world z, or from world x when looking along z as well.
    if (math::Vec3Length(u) < viewer::FlatThreshold) {
        // This is world z with its part along d removed: looking straight up, d = (0, 1, 0) gives
        // (0, 0, 1).
        u = math::Vec3{-d.z * d.x, -d.z * d.y, 1 - d.z * d.z};
        if (math::Vec3Length(u) < viewer::FlatThreshold)
            u = math::Vec3{1 - d.x * d.x, -d.x * d.y, -d.x * d.z};
    }
    math::Vec3Normalize(u, u);
    up = u;
    math::Vec3 r;
    math::Vec3Cross(u, r, d);
    right = r;
    BuildViewMatrix();
}

void CViewer::BuildViewMatrix() {
    const math::Vec3& p = position;
    // The inverse of the camera's placement for row vectors: the axes are the columns and the last
    // row moves the camera to the origin. This holds only for perpendicular unit axes. A camera at
    // z = -10 looking along z sees the world origin at depth 10. WatchMotion reads the axes back
    // from this layout.
    view = math::Mat4{{{right.x, up.x, forward.x, 0},
                       {right.y, up.y, forward.y, 0},
                       {right.z, up.z, forward.z, 0},
                       {-math::Vec3Dot(right, p), -math::Vec3Dot(up, p), -math::Vec3Dot(forward, p), 1}}};
}

namespace viewer {

// Maps depth n to 0 and the far distance to 1, with the view depth as divisor. For n = 5 and far =
// 1200 the terms are about 1.00418 and -5.0209: depth 5 gives 0, and depth 1200 gives 1200 / 1200
// = 1. The aspect ratio scales only the vertical term, so equal angles in fovX and fovY still show
// undistorted shapes.
math::Mat4 Perspective(float fovX, float fovY, float aspect, float n, double far) {
    math::Mat4 m;
    m.m[0][0] = 1 / std::tan(fovX / 2);
    m.m[1][1] = aspect / std::tan(fovY / 2);
    const float f = static_cast<float>(far);
    m.m[2][2] = f / (f - n);
    m.m[2][3] = 1;
    m.m[3][2] = -n * f / (f - n);
    m.m[3][3] = 0;
    // A far plane near the top of the float range, or beyond it as the sky's may lie, overflows n * f (or f itself):
    // its two terms are worked out in double, where they stay numbers (near 1 and -n).
    if (!std::isfinite(m.m[2][2]) || !std::isfinite(m.m[3][2])) {
        m.m[2][2] = static_cast<float>(far / (far - n));
        m.m[3][2] = static_cast<float>(-n * far / (far - n));
    }
    return m;
}

} // namespace viewer

void CViewer::BuildProjection() {
    projection = viewer::Perspective(fovX, fovY, AspectRatio(), nearPlane, farPlane);
}

// Leaves the camera's own projection alone. The multiplication is done in double because a large
// far plane times 100 can exceed the float range.
math::Mat4& CViewer::BuildSkyProjection(math::Mat4& out) const {
    out = viewer::Perspective(fovX, fovY, AspectRatio(), nearPlane, static_cast<double>(farPlane) * 100);
    return out;
}

// The smoothed rotation starts at the new target's orientation; otherwise a hooked camera with
// inertia would first swing over from the previous target's. Passing null unlinks and keeps the
// last smoothed rotation.
void CViewer::Link(CObj* target) {
    targetHandle = target != nullptr ? target->GetHandle() : 0;
    if (target != nullptr)
        smoothedTargetRotation = target->GetRotation();
}

// Resolved on each call, so callers must test for null and should not keep the pointer beyond the
// current step.
CObj* CViewer::GetTarget() const {
    return core::Resolve<CObj>(targetHandle);
}

// Narrows by the product of a and b: from 1.0 with 0.5 and 0.1 to 0.95, stopping at minFov.
void CViewer::ZoomIn(float a, float b) {
    fovX = std::max(fovX - a * b, minFov);
    fovY = fovX;
}

// The upper limit is storedFov, not maxFov, so zooming out ends at the field of view that
// RestoreFov also returns to.
void CViewer::ZoomOut(float a, float b) {
    fovX = std::min(fovX + a * b, storedFov);
    fovY = fovX;
}

// The watch sequence drives the field of view itself, and restoring it here would pull against
// that.
void CViewer::RestoreFov(float a, float b) {
    if (viewMode == ViewWatch)
        return;
    const float e = fovX - storedFov;
    if (std::fabs(e) <= viewer::RestoreTolerance)
        return;
    // An infinite zoom speed reaches the stored field of view at once, but only in time that passes.
    const float step = a == 0 || b == 0 ? 0.0f : a * zoomSpeed * b;
    // The step stops at the stored value instead of swinging past it: from 1.2 toward 1.0 with a
    // step of 0.3, the result 0.9 becomes 1.0.
    float v;
    if (e > 0) {
        v = fovX - step;
        if (v <= storedFov)
            v = storedFov;
    } else {
        v = fovX + step;
        if (v >= storedFov)
            v = storedFov;
    }
    fovX = v;
    fovY = v;
}

void CViewer::SlerpOrientation(float a) {
    // Removes a share of the remaining turn, so the return slows as it nears the end: a = 0.02
    // takes away a tenth, and from 0.2 on both offsets vanish at once. Without the cap the blend
    // would run past the end and turn the other way.
    const float t = std::min(5 * a, 1.0f);
    viewer::ReturnToIdentity(hookTurn, t);
    viewer::ReturnToIdentity(chaseTurn, t);
}

// Only works out shakeOffset; FollowTerrain and WatchMotion add it to the position, so the other
// motions show no shake. When no time passes the last offset stays.
void CViewer::Shake(float dt) {
    if (dt <= 0)
        return;
    shakeRemaining -= dt;
    if (shakeRemaining < 0) {
        shakeActive = false;
        shakeOffset = math::Vec3{};
        return;
    }
    // A shake without duration has nothing left to fade from.
    const float fade = shakeTotal > 0 ? std::pow(shakeRemaining / shakeTotal, 1.5f) : 0.0f;
    // The amplitude is given in the camera's own axes and turned into the world before the random
    // factors apply. It fades with the power 1.5 of the time left: halfway through, 0.5 to that
    // power leaves about 0.35 of it.
    math::Vec3 a;
    math::Vec3Scale(a, shakeAmplitude, fade);
    a = viewer::Turned(a, rotation);
    const float r1 = core::RandUnit() - 0.5f;
    const float r2 = core::RandUnit() - 0.5f;
    const float r3 = core::RandUnit() - 0.5f;
    shakeOffset = math::Vec3{a.x * r3, a.y * r2, a.z * r1};
}

// Cutting an interpolation short puts speed, height ratio and focus distance at their end values,
// so the orbit's settings do not stay at some value in between. focusDistanceCurrent keeps what
// the last orbit step gave it.
void CViewer::LeaveOrbitInterpolation() {
    if (!interpolationActive)
        return;
    interpolationActive = false;
    turnViewSpeed = interpolationEndSpeed;
    turnViewUpRatio = interpolationEndUpRatio;
    focusDistance = interpolationEndFocusDistance;
}

// Most cases first end a running orbit interpolation. A missing target is allowed: a mode then
// starts from the last look point, position or rotation.
void CViewer::SetViewMode(int32_t mode) {
    CObj* target = GetTarget();
    switch (mode) {
    case ViewObserver:
    case View3dsMax:
    case ViewBack:
    case ViewWatch:
        LeaveOrbitInterpolation();
        viewMode = mode;
        break;
    case ViewExternal:
        LeaveOrbitInterpolation();
        if (target != nullptr)
            lookPoint = target->GetPosition();
        // The axes come first because the position is measured back along the new forward.
        // UpdateCamera later moves this camera with the target without turning it.
        SetAxesOf(externalAxes);
        SetPosition(lookPoint - forward * focusDistanceCurrent);
        viewMode = ViewExternal;
        break;
    case ViewHooked:
        LeaveOrbitInterpolation();
        // From smart the change is timed, and UpdateCamera counts it down. Asking for hooked again
        // during that time changes nothing, so the timer is not restarted.
        if (viewMode == ViewSmart) {
            transitionTimer = transitionDuration;
            transitionActive = true;
            viewMode = ViewSmartToHooked;
        } else if (viewMode != ViewSmartToHooked) {
            if (target != nullptr)
                SetRotation(target->GetRotation());
            viewMode = ViewHooked;
        }
        break;
    case ViewFlyby:
        LeaveOrbitInterpolation();
        // The camera is placed once, ahead of the target; afterwards UpdateCamera only turns it,
        // so the target passes by.
        if (target != nullptr)
            SetPosition(target->GetPosition() + viewer::Turned(baseForward, target->GetRotation()) * flybyDistance);
        viewMode = ViewFlyby;
        break;
    case ViewSmart:
        LeaveOrbitInterpolation();
        if (viewMode == ViewHooked) {
            // Starts a little in, so that the camera runs out from about 30 % of the follow position.
            transitionTimer = transitionDuration - 0.1f;
            transitionActive = true;
            viewMode = ViewHookedToSmart;
        } else if (viewMode != ViewHookedToSmart) {
            // Taking over the target's rotation lets the chase begin without a lag to catch up.
            if (target != nullptr)
                SetRotation(target->GetRotation());
            viewMode = ViewSmart;
        }
        break;
    case ViewTurn:
        // Choosing the orbit again keeps an interpolation that runs.
        viewMode = ViewTurn;
        break;
    case ViewHookedFix:
        // Enters hooked at once, even from smart, without the timed change and without taking the
        // target's rotation.
        LeaveOrbitInterpolation();
        viewMode = ViewHooked;
        break;
    case ViewSmartFix:
        // Without a target there is nowhere to place the camera, so the current mode continues,
        // including an orbit interpolation.
        if (target == nullptr)
            break;
        LeaveOrbitInterpolation();
        viewMode = ViewSmart;
        // The position and view are valid immediately, without waiting for the next UpdateCamera.
        PlaceBehindTarget();
        BuildViewMatrix();
        break;
    default:
        // The timed transitions are entered only from hooked and smart; other numbers mean nothing.
        break;
    }
}

void CViewer::CycleViewMode() {
    // Goes through SetViewMode so that the entry work of the chosen mode is done; from ViewTurn
    // upward the cycle starts again at the observer.
    SetViewMode(viewMode < ViewTurn ? (viewMode + 1) % 13 : ViewObserver);
}

// The shake comes first because the motions below add its offset, and FrameEnd last because it
// needs the finished view.
void CViewer::UpdateCamera(float dt) {
    if (shakeActive)
        Shake(dt);
    CObj* target = GetTarget();
    switch (viewMode) {
    case ViewObserver:
        SetAxesFromRotation(rotation);
        BuildViewMatrix();
        if (target != nullptr)
            smoothedTargetRotation = target->GetRotation();
        break;
    case ViewExternal:
        if (target != nullptr) {
            lookPoint = target->GetPosition();
            smoothedTargetRotation = target->GetRotation();
        }
        SetPosition(lookPoint - forward * focusDistanceCurrent);
        BuildViewMatrix();
        break;
    case ViewHooked:
        HookedMotion(dt);
        break;
    case ViewFlyby:
        // When the target is gone, the camera goes on looking at the place where it was last seen.
        if (target != nullptr)
            lookPoint = target->GetPosition();
        LookAt(lookPoint);
        break;
    case ViewSmart:
        FollowTerrain(dt, 1.0f);
        break;
    case ViewTurn:
        OrbitMotion(dt);
        break;
    case View3dsMax: {
        // The camera's rotation preceded by a quarter turn about x: scripts give it with z up.
        const math::Quat quarterX{0.70710677f, 0, 0, 0.70710677f};
        math::Quat r;
        math::QuatMultiply(r, quarterX, rotation);
        SetAxesOfQuat(r);
        BuildViewMatrix();
        break;
    }
    case ViewHookedToSmart:
        // Without a target the transition pauses with its timer unchanged.
        if (target != nullptr && transitionActive)
            TransitionToSmart(dt);
        BuildViewMatrix();
        break;
    case ViewSmartToHooked:
        if (target != nullptr) {
            if (transitionActive)
                TransitionToHooked(dt);
            else
                viewMode = ViewHooked;
        }
        BuildViewMatrix();
        break;
    case ViewBack:
        BackMotion();
        break;
    case ViewWatch:
        WatchMotion(dt);
        break;
    default:
        break;
    }
    FrameEnd();
}

// Sets only the axes and not the rotation, so a turn offset can change what is shown without
// feeding back into the chase.
void CViewer::SetAxesOf(const math::Mat3& m) {
    forward = viewer::Row(m, 2);
    right = viewer::Row(m, 0);
    up = viewer::Row(m, 1);
}

void CViewer::SetAxesOfQuat(const math::Quat& q) {
    math::QuatAxisZ(q, forward);
    math::QuatAxisY(q, up);
    math::QuatAxisX(q, right);
}

// Two thirds of the focus distance at rest, all of it at maximum speed. With a focus distance of
// 300 that is 200 when standing, 250 at half speed and 300 at full speed. Only motion along the
// target's forward axis counts, backward as much as forward; without a physics controller or a
// positive maximum speed it stays at 200.
float CViewer::FollowDistance(const CObj& target) const {
    float distance = (2.0f / 3.0f) * focusDistanceCurrent;
    core::CObjManager* kernel = core::GetObjManager();
    const core::CClassDescriptor* physics = kernel != nullptr ? kernel->GetClass("cphysicsctrl2") : nullptr;
    const CCtrl2Instance* instance = physics != nullptr ? target.FindController(physics) : nullptr;
    const auto* motion = dynamic_cast<const IPhysicsMotion*>(instance);
    if (motion != nullptr && motion->GetMaxSpeed() > 0) {
        const math::Vec3 ahead = viewer::Row(viewer::Rotation(target.GetRotation()), 2);
        // Not clamped: a target faster than its max speed pushes the camera beyond the focus distance.
        const float s = std::fabs(math::Vec3Dot(motion->GetVelocity(), ahead)) / motion->GetMaxSpeed();
        distance += (1.0f / 3.0f) * focusDistanceCurrent * s;
    }
    return distance;
}

float CViewer::WaterHeightUnder(const math::Vec3& p) const {
    const IWaterSurface* water = GetWaterSurface();
    return water != nullptr ? water->GetSurfaceHeightAt(p.x, p.z) : 0.0f;
}

// False means that there is no ground limit, and ground is then left as it was; callers use it
// only after true.
bool CViewer::GroundUnder(const math::Vec3& p, float& ground) const {
    const ITerrainSurface* map = GetTerrainSurface();
    if (map == nullptr || !considerHeight)
        return false;
    // Water counts only when a surface exists. WaterHeightUnder answers 0 without one, which would
    // otherwise raise terrain lying below 0 to that height.
    ground = map->GetHeight(p);
    if (GetWaterSurface() != nullptr)
        ground = std::max(ground, WaterHeightUnder(p));
    return true;
}

void CViewer::HookedMotion(float dt) {
    math::Mat3 m;
    if (CObj* target = GetTarget()) {
        const math::Vec3 offset = hookOffset;
        if (!hookInertia) {
            smoothedTargetRotation = target->GetRotation();
        } else {
            // Blend does not renormalise and its result comes back in here the next frame, so the
            // length error would grow without this.
            const math::Quat qs = viewer::Normalized(smoothedTargetRotation);
            const math::Quat qt = viewer::Normalized(target->GetRotation());
            const float c = viewer::Dot(qs, qt);
            // Half the angle between the two orientations.
            const float theta = std::acos(std::clamp(c, -1.0f, 1.0f));
            // Both formulas below divide by a value that vanishes with theta, or nearly so, hence
            // the direct assignment.
            if (theta == 0) {
                smoothedTargetRotation = qt;
            } else {
                const float thetaDeg = theta * viewer::DegreesPerRadian;
                float t;
                if (thetaDeg < 1) {
                    // Ease in near the target: 30 deg/s for each squared degree still to go, plus a floor of
                    // 10 deg/s so the turn always finishes.
                    const float step = (0.5235988f * thetaDeg * thetaDeg + 0.1745329f) * dt;
                    // At half a degree and dt = 0.02 the step is (0.131 + 0.175) * 0.02 = 0.0061
                    // rad of 0.0087, so t = 0.7. Inverting the quotient for a step larger than the
                    // rest keeps t from exceeding 1.
                    t = theta >= step ? step / theta : theta / step;
                } else {
                    // About one degree of the half angle per frame, whatever the frame time.
                    t = 1 / ((theta + 0.5235988f * dt) * viewer::DegreesPerRadian);
                }
                smoothedTargetRotation = viewer::Blend(qs, qt, t);
            }
        }
        m = viewer::Rotation(smoothedTargetRotation);
        SetPosition(target->GetPosition() + viewer::Times(offset, m));
    }
    // The turn offset enters after the position is set, so it swings the view while the camera
    // stays at its hook point.
    SetAxesOf(viewer::Then(hookTurn, m));
    BuildViewMatrix();
}

// b is the share of the full follow position: 1 is the normal chase, with lag and turn offset, and
// a smaller value belongs to a timed transition, which takes the target's rotation without lag.
// The comparisons with exactly 1 work because the plain chase passes the literal.
void CViewer::FollowTerrain(float dt, float b) {
    CObj* target = GetTarget();
    if (target == nullptr) {
        BuildViewMatrix();
        return;
    }
    const math::Quat qt = target->GetRotation();
    smoothedTargetRotation = qt;
    const math::Quat qc = rotation;
    const float thetaDeg = std::acos(std::clamp(viewer::Dot(qc, qt), -1.0f, 1.0f)) * viewer::DegreesPerRadian;
    float t = 1;
    // A lag of 10 degrees gives t = 1 - 3.6 / 10 = 0.64, which closes 6.4 and leaves 3.6.
    if (b == 1) {
        // The chase lags the target by at most 3.6 degrees of half angle and closes smaller lags in 0.36 s.
        t = thetaDeg >= 3.7f ? 1 - 3.6f / thetaDeg : std::min(2.777778f * dt, 1.0f);
    }
    const math::Quat turned = viewer::Normalized(viewer::Blend(qc, qt, t));
    SetRotation(turned);
    const math::Mat3 m = viewer::Then(chaseTurn, viewer::Rotation(turned));
    if (b == 1) {
        SetAxesOf(m);
    } else {
        // The turn offset waits until the transition has run out.
        SetAxesOf(viewer::Rotation(qt));
    }
    const float distance = FollowDistance(*target);
    const math::Vec3 offset = viewer::Times(smartViewOffset, m);
    const math::Vec3 aim = target->GetPosition() + offset;
    // Offset and distance shrink together: at b = 0.5 the camera is halfway between the target and
    // its follow position, and at 0 it sits on the target.
    math::Vec3 p = target->GetPosition() + offset * b - forward * (distance * b);
    float ground = 0;
    const bool clear = GroundUnder(p, ground);
    // Height is tested before the shake is added, so the shake neither triggers the lifting nor is
    // cancelled by it.
    if (clear && p.y - ground >= viewer::GroundClearance) {
        SetPosition(p + shakeOffset);
        BuildViewMatrix();
        return;
    }
    // Without a ground height the position is kept and only the aiming below follows. In the plain
    // chase that gives back the same forward, apart from the shake.
    if (clear)
        p.y = ground + viewer::GroundClearance;
    SetPosition(p + shakeOffset);
    // Re-aimed at the target; a camera that sits on the aim point looks along z rather than nowhere.
    const math::Vec3 d = aim - position;
    const float length = math::Vec3Length(d);
    forward = length > 0 ? d * (1 / length) : math::Vec3{0, 0, 1};
    // Right is kept, so the camera only pitches toward the aim point and does not roll.
    up = math::Cross(forward, right);
    BuildViewMatrix();
}

// b grows as the timer runs down: 0.5 left of 2 gives 0.75. The final step already runs the plain
// chase, so the change of mode costs no frame.
void CViewer::TransitionToSmart(float dt) {
    transitionTimer -= dt;
    if (transitionTimer <= 0) {
        transitionActive = false;
        viewMode = ViewSmart;
        FollowTerrain(dt, 1.0f);
    } else {
        FollowTerrain(dt, 1 - transitionTimer / transitionDuration);
    }
}

// The reverse path, with b shrinking: 0.5 left of 2 gives 0.25. It ends slightly before zero and
// hands over to the hooked motion in the same frame.
void CViewer::TransitionToHooked(float dt) {
    transitionTimer -= dt;
    if (transitionTimer < 0.1f) {
        transitionActive = false;
        viewMode = ViewHooked;
        HookedMotion(dt);
    } else {
        FollowTerrain(dt, transitionTimer / transitionDuration);
    }
}

void CViewer::BackMotion() {
    CObj* target = GetTarget();
    if (target == nullptr) {
        BuildViewMatrix();
        return;
    }
    smoothedTargetRotation = target->GetRotation();
    const math::Quat qn = viewer::Normalized(smoothedTargetRotation);
    SetRotation(qn);
    const math::Mat3 m = viewer::Then(chaseTurn, viewer::Rotation(qn));
    // Looks back at the target from the front: with forward reversed, going back along it leads
    // ahead of the target. Right is reversed as well so that the picture is not mirrored.
    forward = -viewer::Row(m, 2);
    right = -viewer::Row(m, 0);
    up = viewer::Row(m, 1);
    const float distance = FollowDistance(*target);
    const math::Vec3 offset = viewer::Times(smartViewOffset * 0.5f, m);
    SetPosition(target->GetPosition() + offset - forward * distance);
    BuildViewMatrix();
}

// The chase position without lag, ground clearance or shake. The caller has to build the view
// matrix afterwards.
void CViewer::PlaceBehindTarget() {
    CObj* target = GetTarget();
    if (target == nullptr)
        return;
    const math::Quat qt = target->GetRotation();
    smoothedTargetRotation = qt;
    SetRotation(qt);
    const math::Mat3 m = viewer::Then(chaseTurn, viewer::Rotation(qt));
    SetAxesOf(m);
    const float distance = FollowDistance(*target);
    SetPosition(target->GetPosition() + viewer::Times(smartViewOffset, m) - forward * distance);
}

void CViewer::OrbitMotion(float dt) {
    if (interpolationActive) {
        interpolationRemaining -= dt;
        if (interpolationRemaining <= 0)
            interpolationActive = false;
        // The last frame may overshoot 1 slightly; without a total the values jump to their ends.
        float w = 1;
        // With 1 left of 4 and an exponent of 2, k is 0.75 and w 0.5625. The lower bound on k
        // matters because a negative base with a fractional exponent gives no number.
        if (interpolationTotal > 0) {
            const float k = std::max(1 - interpolationRemaining / interpolationTotal, 0.0f);
            w = std::pow(k, interpolationExponent);
        }
        // A large exponent raises that overshoot past the float range: such a value takes its end instead.
        const auto between = [w](float start, float end) {
            const float value = start + (end - start) * w;
            return std::isfinite(value) ? value : end;
        };
        turnViewSpeed = between(interpolationStartSpeed, interpolationEndSpeed);
        turnViewUpRatio = between(interpolationStartUpRatio, interpolationEndUpRatio);
        focusDistance = between(interpolationStartFocusDistance, interpolationEndFocusDistance);
        focusDistanceCurrent = focusDistance;
    }
    CObj* target = GetTarget();
    if (target == nullptr)
        return;
    const float a = dt * turnViewSpeed;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const math::Vec3 o = orbitDirection;
    // Turns the direction about the vertical and leaves its height alone: a quarter turn takes (1,
    // 0, 0) to (0, 0, 1). The height ratio is added only to the copy below, so it does not build
    // up from frame to frame.
    orbitDirection = math::Vec3{o.x * c - o.z * s, o.y, o.x * s + o.z * c};
    const math::Vec3 d =
        math::Normalized(math::Vec3{orbitDirection.x, orbitDirection.y + turnViewUpRatio, orbitDirection.z});
    // The direction is normalised with the ratio included, so the height changes the angle but not
    // the distance: (1, 0, 0) with a ratio of 1 looks down from 45 degrees.
    math::Vec3 p = target->GetPosition() + d * focusDistanceCurrent;
    float ground = 0;
    if (GroundUnder(p, ground) && p.y - ground < viewer::GroundClearance)
        p.y = ground + viewer::GroundClearance;
    SetPosition(p);
    // Has to follow SetPosition, since LookAt measures from the current position, including any
    // lift above the ground.
    LookAt(target->GetPosition());
}

bool CViewer::LookRotationAt(const math::Vec3& point, math::Quat& q) const {
    const math::Vec3 d = math::Normalized(point - position);
    const math::Vec3 r = math::Cross(math::Vec3{0, 1, 0}, d);
    // This length is the sine of the angle to the vertical. The test below is written negated so
    // that a length that is not a number also fails, and q is then left untouched.
    const float length = math::Vec3Length(r);
    // Straight above or below (or on the camera) no right axis follows from the direction.
    if (!(length >= viewer::FlatThreshold))
        return false;
    const math::Vec3 rn = r * (1 / length);
    q = viewer::QuatOfRows(rn, math::Cross(d, rn), d);
    return true;
}

// Phase 0 zooms in and turns to the watched object, 1 holds, 2 zooms out and turns back, and 3 is
// finished. Whatever the phase, a target still pulls the camera's position along behind it.
void CViewer::WatchMotion(float dt) {
    CObj* target = GetTarget();
    core::CObjManager* kernel = core::GetObjManager();
    // Looked up every frame: the watched object may be deleted during the sequence.
    const CObj* watched =
        watchedObject != 0 && kernel != nullptr ? AsObj(kernel->GetObjectByHandle(watchedObject)) : nullptr;
    // The orientation the last frame showed: the view matrix's block has the axes as its columns.
    const math::Quat shown = viewer::QuatOfRows(math::Vec3{view.m[0][0], view.m[1][0], view.m[2][0]},
                                                math::Vec3{view.m[0][1], view.m[1][1], view.m[2][1]},
                                                math::Vec3{view.m[0][2], view.m[1][2], view.m[2][2]});
    math::Quat look;
    if (watchTimer > 0) {
        watchTimer -= dt;
        switch (watchPhase) {
        case 0: {
            // Runs from 1 down to 0. With minFov 0.2 and a saved field of view of 1.0, u = 0.25
            // gives 0.2 + 0.8 * 0.25 = 0.4.
            const float u = viewer::Fraction(watchTimer, watchInTime);
            fovX = fovY = minFov + (watchSavedFov - minFov) * u;
            if (target != nullptr && watched != nullptr && LookRotationAt(watched->GetPosition(), look))
                SetAxesOfQuat(viewer::Blend(shown, look, 1 - u));
            break;
        }
        case 1:
            fovX = fovY = minFov;
            if (watched != nullptr && LookRotationAt(watched->GetPosition(), look))
                SetAxesOfQuat(look);
            break;
        case 2: {
            // Runs from 0 up to 1, so the same formula now widens the view, and the last blend
            // ends on the chase orientation.
            const float u = 1 - viewer::Fraction(watchTimer, watchOutTime);
            fovX = fovY = minFov + (watchSavedFov - minFov) * u;
            if (target != nullptr) {
                const math::Quat qt = target->GetRotation();
                smoothedTargetRotation = qt;
                const math::Quat chased = viewer::Normalized(viewer::Blend(rotation, qt, viewer::WatchChaseStep));
                SetRotation(chased);
                const math::Quat back = viewer::QuatOfMatrix(viewer::Then(chaseTurn, viewer::Rotation(chased)));
                SetAxesOfQuat(viewer::Blend(shown, back, u));
            }
            break;
        }
        default:
            break;
        }
    } else {
        // The frame in which a timer has run out only starts the next phase and keeps the axes. A
        // phase with a time of 0 is therefore passed over in one such frame.
        switch (watchPhase) {
        case 0:
            watchPhase = 1;
            watchTimer = watchHoldTime;
            fovX = fovY = minFov;
            break;
        case 1:
            watchPhase = 2;
            watchTimer = watchOutTime;
            fovX = fovY = minFov;
            break;
        case 2:
            watchPhase = 3;
            watchTimer = 0;
            // Assigned directly, so the entry work of SetViewMode is not repeated and the earlier
            // mode carries on from the current position.
            viewMode = savedViewMode;
            fovX = fovY = storedFov;
            break;
        default:
            viewMode = savedViewMode;
            break;
        }
    }
    if (target != nullptr) {
        const math::Quat qt = target->GetRotation();
        smoothedTargetRotation = qt;
        const math::Vec3 ahead = viewer::Row(viewer::Rotation(qt), 2);
        // The camera's forward turned onto the target's; only when the two are opposite does the turn about the
        // vertical give another direction.
        math::Vec3 axis = math::Cross(ahead, forward);
        // The angle is clamped because rounding can push the dot product just outside the range of
        // acos. Nearly parallel directions leave no usable cross product, and the vertical serves
        // as axis instead.
        const float angle = -std::acos(std::clamp(math::Vec3Dot(forward, ahead), -1.0f, 1.0f));
        if (math::Vec3Length(axis) < 0.001f)
            axis = math::Vec3{0, 1, 0};
        math::Quat turn;
        math::QuatFromAxisAngle(turn, math::Normalized(axis), angle);
        const math::Vec3 f = viewer::Turned(forward, turn);
        SetRotation(viewer::Normalized(viewer::Blend(rotation, qt, viewer::WatchChaseStep)));
        const math::Mat3 n = viewer::Rotation(rotation);
        // The camera backs off along the target's direction, not along its own view, so looking at
        // the watched object does not swing it around the target.
        math::Vec3 p = target->GetPosition() + viewer::Times(smartViewOffset, n) - f * FollowDistance(*target);
        float ground = 0;
        if (GroundUnder(p, ground) && p.y - ground < viewer::GroundClearance)
            p.y = ground + viewer::GroundClearance;
        SetPosition(p + shakeOffset);
    }
    BuildViewMatrix();
}

// Ignored during a running sequence, which would otherwise save the watch itself as the mode to
// return to. A path that leads to no scene object changes nothing either.
void CViewer::Watch(const std::string& path) {
    if (viewMode == ViewWatch)
        return;
    const CObj* object = AsObj(core::LookupArgument(path));
    if (object == nullptr)
        return;
    watchedObject = object->GetHandle();
    watchSavedFov = storedFov;
    // Must be saved before SetViewMode replaces it. The timer and phase are also set first,
    // because SetViewMode only switches to the watch and does not prepare it.
    savedViewMode = viewMode;
    watchPhase = 0;
    watchTimer = watchInTime;
    SetViewMode(ViewWatch);
}

void CViewer::FrameEnd() {
    // The order matters: the product needs this frame's projection and view, the planes are taken
    // from the product, and the far plane is replaced last because FromMatrix would overwrite it.
    BuildProjection();
    math::MatrixMultiply(viewProjection, view, projection);
    FromMatrix(viewProjection, true);
    // Taken from the view itself, so that the far plane culls what lies beyond it at any view distance.
    SetFarPlane(view, farPlane);
}

} // namespace world
