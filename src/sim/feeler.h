#pragma once
// CFeeler ("cfeeler"): a ray probe, by which a ship's controller senses what lies ahead. It is a scene object with
// collision type ray, a segment from its position along its forward axis for its length, so the ordinary collision pass
// tests it; its own hit callback flags the hit and cuts the hit vector back to the nearest contact. A controller hangs
// feelers under its ship, points them by moving and turning them (any change clears the hit state), reads the hit bits
// and vector, and may chain callbacks of its own after the feeler's. The feeler keeps its far end in its previous
// position, so that the ray bounds of its record cover the probe. With the level's feeler display on, visible feelers
// are drawn as lines, red when hit since the last draw. Game thread only.
#include <cstdint>

#include "core/commandprototype.h"
#include "math/types.h"
#include "world/obj.h"

namespace world {
class ContactRecord;
}

namespace sim {

class CFeeler final : public world::CObj {
public:
    static constexpr uint8_t HitBit = 0x01;
    static constexpr uint8_t HitSinceDrawBit = 0x02;
    static constexpr uint32_t HitColour = 0xFFFF0000;
    static constexpr uint32_t ClearColour = 0xFF00FF00;

    // Not shown, collision on as a ray node (type 2, mask sphere, box, terrain and player), its hit callback on
    // its record. Without a collision manager it has no record and is never hit.
    CFeeler();
    ~CFeeler() override = default;

    // Hit bits := hit; the ray is re-aimed along the forward axis; the hit vector is forward * distance for a
    // positive distance, else the ray; the far end goes into the previous position.
    void SetHit(bool isHit, float distance);
    // "setdist": the length, then the feeler is cleared.
    void SetLength(float length);
    // The hit callback the feeler adds to its own record: hit at the contact's distance.
    static void OnHit(world::ContactRecord& contact, void* feeler);

    bool Visit(render::FrameVisitContext& context, bool visible) override;
    // Draws the hit vector as a line (red when hit since the last draw, which it clears; else green).
    bool Draw(render::FrameVisitContext& context) override;
    void SetActive(bool on) override;
    void Move(const math::Vec3& d) override;
    void Rotate(const math::Quat& q, const math::Mat4& pivot) override;
    void SetRotation(const math::Quat& q) override;
    // The probe: from the position along the ray.
    world::MotionSegment GetMotion() const override;

    bool IsHit() const { return (feelerFlags & HitBit) != 0; }
    const math::Vec3& Ray() const { return ray_; }
    const math::Vec3& HitVector() const { return hitVector_; }
    float Length() const { return length_; }

    uint8_t feelerFlags = 0;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    math::Vec3 ray_;
    math::Vec3 hitVector_;
    float length_ = 0;
};

} // namespace sim
