#include "media/soundsrc.h"

#include <cmath>

#include "core/classlist.h"
#include "media/soundmgr.h"
#include "render/drawseam.h"
#include "render/framevisitcontext.h"
#include "world/viewer.h"

namespace media {

core::CClassDescriptor* CSoundSrc::Descriptor = nullptr;

bool CSoundSrc::ClassInit(core::CClassDescriptor* descriptor, core::CObjManager* kernel) {
    Descriptor = descriptor;
    core::SetListedParent(descriptor, kernel);
    RegisterCommands(descriptor);
    return true;
}

core::CBase* CSoundSrc::ClassFactory(core::CClassDescriptor*) {
    return new CSoundSrc;
}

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
    if (distanceSq <= maxDistance * maxDistance)
        context.soundSources.push_back(render::DistanceEntry{this, distanceSq});
    return visible;
}

bool CSoundSrc::Draw(render::FrameVisitContext&) {
    if (render::IDrawSeam* seam = render::GetDrawSeam())
        seam->DrawDebugSphere(math::BoundingSphere{GetPosition(), minDistance}, 0x1fff00ffu);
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
        if (dt == 0.0f || !(speed <= kMaxSpeed)) {
            velocity = math::Vec3{0, 0, 0};
            speed = 0;
        }
    }
    if (IsActive()) {
        CSoundManager2* manager = GetSoundManager();
        if (waveIndex < 0 || (voiceIndex >= 0 && (manager == nullptr || !manager->IsVoicePlaying(voiceIndex))))
            SetActive(false);
    }
    lastPosition = p;
    return IsActive();
}

void CSoundSrc::SetVoice(int voice) {
    if (waveIndex < 0)
        return;
    voiceIndex = voice;
    if (voice != -1)
        if (CSoundManager2* manager = GetSoundManager())
            manager->StartVoice(voice, waveIndex, loop);
}

} // namespace media
