/*
 * Keeps a ray's derived vectors in step with its node's position and rotation, and queues the ray
 * for drawing as a line. SetHit recomputes the ray, the hit vector and the far end together:
 * length changes, moves and turns reach it with a clear, the collision callback with a hit. It
 * reads the current position and rotation, so an override must run the base change first. Visit
 * puts the feeler on the frame context's list, and Draw uses up the bit that selects the colour.
 */
#include "sim/feeler.h"

#include "game/levelmgr.h"
#include "game/services.h"
#include "math/quaternion.h"
#include "platform/gfx/gfxtypes.h"
#include "platform/gfx/vertexformat.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "render/viewfrustum.h"
#include "sim/collisionrecord.h"
#include "sim/collmgr.h"
#include "world/contact.h"

namespace sim {

CFeeler::CFeeler() {
    displayFlags &= static_cast<uint8_t>(~world::displayflag::Visible);
    objectFlags |= world::objflag::CollisionOn;
    SetCollision(true, false);
    MarkDirty();
    SetCollision(true, true);
    collisionType = colltype::Ray;
    collisionMask = colltype::Sphere | colltype::Box | colltype::Terrain | colltype::Player;
    if (CCollisionRecord* record = RecordOf(*this))
        record->AddHitCallback(&CFeeler::OnHit, this);
}

void CFeeler::SetHit(bool isHit, float distance) {
    // A clear drops both bits, so a hit followed by a move before the next draw shows green.
    feelerFlags = isHit ? static_cast<uint8_t>(feelerFlags | HitBit | HitSinceDrawBit)
                        : static_cast<uint8_t>(feelerFlags & ~(HitBit | HitSinceDrawBit));
    math::Vec3 forward;
    math::QuatAxisZ(GetRotation(), forward);
    ray_ = math::Vec3{forward.x * length_, forward.y * length_, forward.z * length_};
    // With length 10, forward (0, 0, 1) and distance 4 at position (1, 2, 3), the hit vector is
    // (0, 0, 4), while the ray stays (0, 0, 10) and the far end (1, 2, 13). A distance of 0 gives
    // the full ray even on a hit.
    hitVector_ = distance > 0.0f ? math::Vec3{forward.x * distance, forward.y * distance, forward.z * distance} : ray_;
    prevPosition = math::Vec3{position.x + ray_.x, position.y + ray_.y, position.z + ray_.z};
}

void CFeeler::SetLength(float length) {
    length_ = length;
    SetHit(false, 0.0f);
}

// Each call overwrites the hit vector without comparing distances, so the last contact delivered
// decides it.
void CFeeler::OnHit(world::ContactRecord& contact, void* feeler) {
    static_cast<CFeeler*>(feeler)->SetHit(true, contact.distance);
}

world::MotionSegment CFeeler::GetMotion() const {
    return world::MotionSegment{position, ray_};
}

void CFeeler::Move(const math::Vec3& d) {
    CObj::Move(d);
    SetHit(false, 0.0f);
}

void CFeeler::Rotate(const math::Quat& q, const math::Mat4& pivot) {
    CObj::Rotate(q, pivot);
    SetHit(false, 0.0f);
}

void CFeeler::SetRotation(const math::Quat& q) {
    // A feeler without children takes the rotation outright, without Rotate; it is re-aimed all the same.
    const math::Quat before = rotation;
    CObj::SetRotation(q);
    // Setting the rotation it already has keeps the hit state.
    if (before.x != rotation.x || before.y != rotation.y || before.z != rotation.z || before.w != rotation.w)
        SetHit(false, 0.0f);
}

void CFeeler::SetActive(bool on) {
    CObj::SetActive(on);
    objectFlags = on ? static_cast<uint8_t>(objectFlags | world::objflag::CollisionOn)
                     : static_cast<uint8_t>(objectFlags & ~world::objflag::CollisionOn);
    SetCollision(on, false);
    if (on)
        MarkDirty();
}

bool CFeeler::Visit(render::FrameVisitContext& context, bool visible) {
    const bool result = CObj::Visit(context, visible);
    if (!result || !game::DisplaySwitches().showFeelers || !IsVisible())
        return result;
    // The culling sphere spans the full ray, not the shortened hit vector: from (0, 0, 0) to (0,
    // 0, 10) it has centre (0, 0, 5) and radius 5. Without a viewer nothing is culled.
    const math::Vec3 centre{(position.x + prevPosition.x) * 0.5f, (position.y + prevPosition.y) * 0.5f,
                            (position.z + prevPosition.z) * 0.5f};
    const math::Vec3 half{prevPosition.x - centre.x, prevPosition.y - centre.y, prevPosition.z - centre.z};
    const float radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    if (context.viewer == nullptr || !context.viewer->IsSphereOutside(centre, radius))
        context.feelers.push_back(this);
    return result;
}

bool CFeeler::Draw(render::FrameVisitContext&) {
    const uint32_t colour = (feelerFlags & HitSinceDrawBit) ? HitColour : ClearColour;
    // Cleared after the colour is chosen but before the device check, so a call without a device
    // uses the bit up too. HitBit stays set for readers of IsHit.
    feelerFlags &= static_cast<uint8_t>(~HitSinceDrawBit);
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr)
        return true;
    struct LineVertex {
        float x, y, z;
        uint32_t colour;
    };
    const LineVertex line[2] = {
        {position.x, position.y, position.z, colour},
        {position.x + hitVector_.x, position.y + hitVector_.y, position.z + hitVector_.z, colour},
    };
    static_assert(sizeof(LineVertex) == 16);
    device->States().SetRenderMode(0xC0000000u, 0, -1);
    device->Transforms().SetWorldTransform(math::Mat4{});
    device->Shaders().SetVertexShader(platform::gfx::fvf::Xyz | platform::gfx::fvf::Diffuse);
    device->Textures().SetTexture(0, 0);
    device->Draws().SetPrimitiveType(platform::gfx::PrimitiveType::LineList);
    device->Draws().DrawPrimitiveUP(line, sizeof(LineVertex), 1);
    device->Draws().SetPrimitiveType(platform::gfx::PrimitiveType::TriangleList);
    return true;
}

} // namespace sim
