#include "world/viewer.h"

#include <algorithm>
#include <cmath>

#include "core/classlist.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/transform.h"
#include "math/vector.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"

namespace world {

core::CClassDescriptor* CViewer::Descriptor = nullptr;

namespace {

constexpr float FlatThreshold = 1e-6f;
constexpr float RestoreTolerance = 0.01f;

math::Vec3 Normalized(const math::Vec3& v) {
    math::Vec3 out;
    return math::Vec3Normalize(v, out);
}

// The point turned by the row-vector rotation of q.
math::Vec3 Turned(const math::Vec3& v, const math::Quat& q) {
    math::Mat3 r;
    math::QuatRotationMatrix(q, r);
    math::Vec3 out;
    return math::Vec3MulMat3(out, r, v);
}

// The blend toward the identity that returns a turn offset: along the shorter arc, with linear weights when the
// two orientations coincide.
math::Quat SlerpToIdentity(const math::Quat& q, float t) {
    math::Quat target{0, 0, 0, 1};
    float dot = q.w;
    if (dot < 0) {
        target.w = -1;
        dot = -dot;
    }
    float wq, wt;
    if (1 - dot > 0) {
        const float omega = std::acos(dot);
        const float s = std::sin(omega);
        wq = std::sin((1 - t) * omega) / s;
        wt = std::sin(t * omega) / s;
    } else {
        wq = 1 - t;
        wt = t;
    }
    return math::Quat{q.x * wq, q.y * wq, q.z * wq, q.w * wq + target.w * wt};
}

void ReturnToIdentity(math::Mat3& turn, float t) {
    math::Mat3 transposed;
    math::Mat3Transpose(turn, transposed);
    math::Quat q;
    math::QuatFromMatrix(q, transposed);
    math::QuatRotationMatrix(SlerpToIdentity(q, t), turn);
}

} // namespace

float AspectRatio() {
    // Without a device the screen counts as the default display settings' 800 x 600.
    constexpr uint32_t DefaultWidth = 800;
    constexpr uint32_t DefaultHeight = 600;
    const render::CRenderDevice* device = render::GetRenderDevice();
    const uint32_t width = device != nullptr ? static_cast<uint32_t>(device->GetWidth()) : DefaultWidth;
    const uint32_t height = device != nullptr ? static_cast<uint32_t>(device->GetHeight()) : DefaultHeight;
    if (width == 0 || height == 0)
        return static_cast<float>(DefaultWidth) / static_cast<float>(DefaultHeight);
    return static_cast<float>(width) / static_cast<float>(height);
}

CViewer::CViewer() {
    ResetView(DefaultRangeFactor);
}

bool CViewer::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    context.viewers.push_back(this);
    return visible;
}

bool CViewer::Update(float dt) {
    CObj::Update(dt);
    return true;
}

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
    targetHandle = 0;
    // Entering the observer mode ends an interpolated orbit at its end values.
    if (interpolationActive) {
        interpolationActive = false;
        turnViewSpeed = interpolationEndSpeed;
        turnViewUpRatio = interpolationEndUpRatio;
        focusDistance = interpolationEndFocusDistance;
    }
    viewMode = ViewObserver;
    UpdateCamera(0);
}

void CViewer::SetForward(const math::Vec3& v) {
    forward = Normalized(v);
}
void CViewer::SetRight(const math::Vec3& v) {
    right = Normalized(v);
}
void CViewer::SetUp(const math::Vec3& v) {
    up = Normalized(v);
}
void CViewer::SetBaseUp(const math::Vec3& v) {
    baseUp = Normalized(v);
}
void CViewer::SetBaseRight(const math::Vec3& v) {
    baseRight = Normalized(v);
}
void CViewer::SetBaseForward(const math::Vec3& v) {
    baseForward = Normalized(v);
}

void CViewer::SetAxesFromRotation(const math::Quat& q) {
    SetForward(Turned(baseForward, q));
    SetRight(Turned(baseRight, q));
    SetUp(Turned(baseUp, q));
}

void CViewer::LookAt(const math::Vec3& target) {
    const math::Vec3 p = position;
    math::Vec3 point = target;
    if (point.x == p.x && point.y == p.y && point.z == p.z)
        math::Vec3Add(point, p, forward);
    math::Vec3 d;
    math::Vec3Subtract(d, point, p);
    d = Normalized(d);
    forward = d;
    math::Vec3 u;
    math::Vec3Scale(u, d, math::Vec3Dot(d, baseUp));
    math::Vec3Subtract(u, baseUp, u);
    // Looking along the reference up: build up from world z, or from world x when looking along z as well.
    if (math::Vec3Length(u) < FlatThreshold) {
        u = math::Vec3{-d.z * d.x, -d.z * d.y, 1 - d.z * d.z};
        if (math::Vec3Length(u) < FlatThreshold)
            u = math::Vec3{1 - d.x * d.x, -d.x * d.y, -d.x * d.z};
    }
    u = Normalized(u);
    up = u;
    math::Vec3 r;
    math::Vec3Cross(u, r, d);
    right = r;
    BuildViewMatrix();
}

void CViewer::BuildViewMatrix() {
    const math::Vec3& p = position;
    view = math::Mat4{{{right.x, up.x, forward.x, 0},
                       {right.y, up.y, forward.y, 0},
                       {right.z, up.z, forward.z, 0},
                       {-math::Vec3Dot(right, p), -math::Vec3Dot(up, p), -math::Vec3Dot(forward, p), 1}}};
}

namespace {

math::Mat4 Perspective(float fovX, float fovY, float aspect, float n, float f) {
    math::Mat4 m;
    m.m[0][0] = 1 / std::tan(fovX / 2);
    m.m[1][1] = aspect / std::tan(fovY / 2);
    m.m[2][2] = f / (f - n);
    m.m[2][3] = 1;
    m.m[3][2] = -n * f / (f - n);
    m.m[3][3] = 0;
    return m;
}

} // namespace

void CViewer::BuildProjection() {
    projection = Perspective(fovX, fovY, AspectRatio(), nearPlane, farPlane);
}

math::Mat4& CViewer::BuildSkyProjection(math::Mat4& out) const {
    out = Perspective(fovX, fovY, AspectRatio(), nearPlane, farPlane * 100);
    return out;
}

void CViewer::Link(CObj* target) {
    targetHandle = target != nullptr ? target->GetHandle() : 0;
    if (target != nullptr)
        smoothedTargetRotation = target->GetRotation();
}

CObj* CViewer::GetTarget() const {
    core::CObjManager* kernel = core::GetObjManager();
    return targetHandle != 0 && kernel != nullptr ? AsObj(kernel->GetObjectByHandle(targetHandle)) : nullptr;
}

void CViewer::ZoomIn(float a, float b) {
    fovX = std::max(fovX - a * b, minFov);
    fovY = fovX;
}

void CViewer::ZoomOut(float a, float b) {
    fovX = std::min(fovX + a * b, storedFov);
    fovY = fovX;
}

void CViewer::RestoreFov(float a, float b) {
    if (viewMode == ViewWatch)
        return;
    const float e = fovX - storedFov;
    if (std::fabs(e) <= RestoreTolerance)
        return;
    const float step = a * zoomSpeed * b;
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
    const float t = std::min(5 * a, 1.0f);
    ReturnToIdentity(hookTurn, t);
    ReturnToIdentity(chaseTurn, t);
}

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
    math::Vec3 a;
    math::Vec3Scale(a, shakeAmplitude, fade);
    a = Turned(a, rotation);
    const float r1 = core::RandUnit() - 0.5f;
    const float r2 = core::RandUnit() - 0.5f;
    const float r3 = core::RandUnit() - 0.5f;
    shakeOffset = math::Vec3{a.x * r3, a.y * r2, a.z * r1};
}

void CViewer::UpdateCamera(float dt) {
    if (shakeActive)
        Shake(dt);
    if (viewMode == ViewObserver) {
        SetAxesFromRotation(rotation);
        BuildViewMatrix();
        if (const CObj* target = GetTarget())
            smoothedTargetRotation = target->GetRotation();
    }
    FrameEnd();
}

void CViewer::FrameEnd() {
    BuildProjection();
    math::MatrixMultiply(viewProjection, view, projection);
    FromMatrix(viewProjection, true);
}

bool CViewer::ClassInit(core::CClassDescriptor* descriptor, core::CObjManager* kernel) {
    Descriptor = descriptor;
    core::SetListedParent(descriptor, kernel);
    return true;
}

core::CBase* CViewer::ClassFactory(core::CClassDescriptor*) {
    return new CViewer;
}

} // namespace world
