/*
 * Offers active sources to the frame's 3D sound step and keeps each one in step with the voice it
 * was given. Visit puts a source within range of the camera on the frame's list, and the manager
 * gives and takes voices through SetVoice. Update measures the source's motion and switches it off
 * once its voice has fallen silent.
 */
#include "media/soundsrc.h"

#include <cmath>

#include "math/quaternion.h"
#include "math/vector.h"
#include "media/soundmgr.h"
#include "mesh/debugsphere.h"
#include "render/debugdraw.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "world/viewer.h"

namespace media {

namespace {

constexpr uint32_t kLineColour = 0xff00ff00u;
constexpr uint32_t kSphereColour = 0x1fff00ffu;
constexpr uint32_t kDebugRenderMode = 0x80000000u;
constexpr float kLineHalfWidth = 0.5f;

} // namespace

bool CSoundSrc::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    if (!IsActive() || waveIndex < 0)
        return visible;
    const auto* viewer = dynamic_cast<const world::CViewer*>(context.viewer);
    if (viewer == nullptr)
        return visible;
    const math::Vec3& p = GetPosition();
    const math::Vec3& v = viewer->GetPosition();
    const float dx = p.x - v.x, dy = p.y - v.y, dz = p.z - v.z;
    const float distanceSq = dx * dx + dy * dy + dz * dz;
    // Both sides are squared, so no root is needed: with maxDistance 100, a camera 60 and 80 away
    // on two axes gives 10000 and is still in range.
    if (distanceSq <= maxDistance * maxDistance)
        context.soundSources.push_back(render::DistanceEntry{this, distanceSq});
    return visible;
}

bool CSoundSrc::Draw(render::FrameVisitContext& context) {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || !device->IsReady())
        return true;
    // The forward direction, minDistance long, as a thin band facing the camera.
    if (const auto* camera = dynamic_cast<const world::CViewer*>(context.viewer)) {
        math::Vec3 forward, end, a, b;
        math::QuatAxisZ(GetRotation(), forward);
        const math::Vec3& p = GetPosition();
        end = math::Vec3{p.x + forward.x * minDistance, p.y + forward.y * minDistance, p.z + forward.z * minDistance};
        math::Vec3MulMat4(a, camera->view, p);
        math::Vec3MulMat4(b, camera->view, end);
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // The offset is perpendicular to the line in view space: a direction of (3, 4) gives
        // (-0.4, 0.3). A line pointing straight along the view has no length there, so a fixed
        // sideways offset avoids dividing by zero.
        const float nx = length > 0 ? -dy / length * kLineHalfWidth : kLineHalfWidth;
        const float ny = length > 0 ? dx / length * kLineHalfWidth : 0;
        const render::ColourVertex corners[4] = {
            {a.x + nx, a.y + ny, a.z, kLineColour},
            {b.x + nx, b.y + ny, b.z, kLineColour},
            {a.x - nx, a.y - ny, a.z, kLineColour},
            {b.x - nx, b.y - ny, b.z, kLineColour},
        };
        render::DrawViewQuad(*device, corners, kDebugRenderMode);
    }
    mesh::DrawDebugSphere(math::BoundingSphere{GetPosition(), minDistance}, *device, kSphereColour);
    return true;
}

void CSoundSrc::SetActive(bool on) {
    CObj::SetActive(on);
    CSoundManager2* manager = GetSoundManager();
    if (on && manager != nullptr && voiceIndex >= 0 && waveIndex >= 0) {
        if (manager->IsVoicePlaying(voiceIndex))
            manager->RewindVoice(voiceIndex);
        else
            manager->StartVoice(voiceIndex, waveIndex, loop);
    }
    PropagateVisitFlag(on);
}

bool CSoundSrc::Update(float dt) {
    const math::Vec3& p = GetPosition();
    if (IsActive() && usePhysics) {
        if (dt != 0.0f) {
            velocity =
                math::Vec3{(p.x - lastPosition.x) / dt, (p.y - lastPosition.y) / dt, (p.z - lastPosition.z) / dt};
            speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
        }
        // A move of 200 units in 0.02 s gives 10000, above kMaxSpeed, and counts as a jump, not as
        // motion. The negated test also catches a NaN speed.
        if (dt == 0.0f || !(speed <= kMaxSpeed)) {
            velocity = math::Vec3{0, 0, 0};
            speed = 0;
        }
    }
    if (IsActive()) {
        CSoundManager2* manager = GetSoundManager();
        // A source with a sound but no voice (voiceIndex -1) stays active and waits for one.
        if (waveIndex < 0 || (voiceIndex >= 0 && (manager == nullptr || !manager->IsVoicePlaying(voiceIndex))))
            SetActive(false);
    }
    // Stored even when usePhysics is off, so turning it on later does not measure from an old
    // position.
    lastPosition = p;
    return IsActive();
}

void CSoundSrc::SetVoice(int voice) {
    if (waveIndex < 0)
        return;
    voiceIndex = voice;
    // For -1 only the index is cleared; nothing here stops the voice itself.
    if (voice != -1)
        if (CSoundManager2* manager = GetSoundManager())
            manager->StartVoice(voice, waveIndex, loop);
}

} // namespace media
