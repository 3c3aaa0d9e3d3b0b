#pragma once
// CSoundSrc ("csoundsrc", a scene object): plays one entry of the effects bank in 3D at its own position
// (engines, ambience, alarms). Every frame an active source whose audible sphere (radius maxDistance) holds the
// camera puts itself on the frame's sound list with its squared distance; the sound manager then hands the
// voices to the nearest sources and sets their 3D parameters, pitch and volume (CSoundManager2::UpdateSound). A
// source that plays once deactivates itself when its sound ends; a looping one keeps its place and gets a voice
// back when the camera comes near again. Game thread only.
#include <cstdint>

#include "core/commandprototype.h"
#include "math/types.h"
#include "world/obj.h"

namespace media {

class CSoundSrc : public world::CObj {
public:
    static constexpr float kMaxSpeed = 5000.0f;

    CSoundSrc() = default;
    ~CSoundSrc() override = default;

    // The base visit; then, when active with a sound and the camera within maxDistance, the frame's sound list.
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    // The debug display: the forward direction, minDistance long, and a sphere of that radius.
    bool Draw(render::FrameVisitContext& context) override;
    bool WantsVisit() const override { return IsActive(); }
    bool WantsUpdate() const override { return IsActive(); }
    // Activating a source with a voice starts (or rewinds) it.
    void SetActive(bool on) override;
    // Speed from the motion (with usePhysics); a source without a sound, or whose voice has ended, deactivates.
    bool Update(float dt) override;

    // Ignored without a sound; -1 takes the voice away, any other starts it.
    void SetVoice(int voice);

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

    float minDistance = 0;
    float maxDistance = 0;
    int32_t insideConeAngle = 0;
    int32_t outsideConeAngle = 0;
    int32_t coneOutsideVolume = 0;
    int32_t pitch = 0; // 1/4096 octave
    int32_t volume = 0;
    int32_t waveIndex = -1;
    int32_t voiceIndex = -1;
    float dopplerFactor = 1.0f; // stored only
    float rolloffFactor = 1.0f; // stored only
    math::Vec3 lastPosition;    // where the last update found it
    math::Vec3 velocity;
    float speed = 0;
    float pitchFactor = 0;
    float volumeFactor = 0;
    bool loop = false;
    bool usePhysics = false;
};

} // namespace media
