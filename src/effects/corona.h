#pragma once
// CCorona ("ccorona"): a light halo: an additive textured square placed where the object lands on screen, keeping
// its size in pixels however far away the object is. Distance dims it (attenuation), and so does seeing it from
// outside its cone (hotspot and falloff, as for a spot light). The cone opens along the object's negative local y
// axis: an unrotated corona shines downwards.
//
// The scene visit lists it (frustum-tested unless culling is off); the corona pass resets its visibility factor and
// draws it with identity view and projection, the frame's view x projection kept in the frame's context. The
// corona controller (sim) animates its colour and size factors. Game thread only.
#include <cstdint>

#include "core/commandprototype.h"
#include "math/types.h"
#include "render/frameobject.h"
#include "world/obj.h"

namespace world {

class CViewer;

// A channel value in 0..1 as a byte: 255 from 1 up, 0 from 0 down, else rounded.
uint32_t ChannelByte(float x);

class CCorona : public CObj, public render::ICoronaObject {
public:
    CCorona() = default;
    ~CCorona() override = default;

    bool Visit(render::FrameVisitContext& context, bool visible) override;
    bool Draw(render::FrameVisitContext& context) override;
    bool WantsVisit() const override { return IsActive() && IsVisible(); }
    bool WantsUpdate() const override { return true; }
    void SetActive(bool on) override;
    void SetVisible(bool on) override;
    bool Update(float dt) override;
    bool ResetVisibility() override;

    // Stores the ARGB word as four channels in 0..1.
    void SetColor(uint32_t argb);
    // The packed colour the corona shows to a camera at that position looking along `viewDirection`, and whether
    // it is drawn at all.
    bool ShownColour(const math::Vec3& camera, const math::Vec3& viewDirection, uint32_t& argb) const;
    // Draws with the camera's view and the frame's view x projection.
    bool DrawFor(const CViewer& camera, const math::Mat4& viewProjection);

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

    float red = 1, green = 1, blue = 1, alpha = 1;
    float theta = 3.14159265f; // half-angle of the hotspot, radians
    float phi = 3.14159265f;   // half-angle of the falloff
    int32_t texture = 0;
    float sizeX = 15, sizeY = 15; // hundredths of the screen's half extents
    float sizeFactorX = 1, sizeFactorY = 1;
    math::Vec3 attenuation{1, 0, 0};
    float visibilityFactor = 1;
    float blendInTime = 1, blendOutTime = 1;
    float visTestSize = 0;
    bool culling = true;
};

// The brightness of a light cone of half-angles theta (hotspot) and phi (falloff) about `axis` (the cone shines
// along -axis) seen from direction n (unit, from the light towards the eye): false outside the falloff cone.
bool ConeBrightness(const math::Vec3& n, const math::Vec3& axis, float theta, float phi, float& b);

} // namespace world
