#pragma once
// CGlow ("cglow"): a glow sprite in the world: a camera-facing textured square whose size is in world units, with a
// blend type of its own. It dims with distance (attenuation) and when seen from outside its light cone (hotspot and
// falloff), the cone pointing along the object's negative local y axis; the square may spin about the line of
// sight. CAGlow ("caglow") carries an align axis too, but only keeps it; it draws like a plain glow.
//
// CGlowCone ("cglowcone"): a spot light's visible beam, made of camera-facing sprites strung out along the object's
// local z axis. They widen from a start size to an end size and blend from a start colour toward an end colour,
// brightest when the viewer looks into the cone.
//
// The scene visit lists them (frustum-tested); the glow pass draws the glows, then the cones, with identity world
// and view transforms, each given the eye position and the view it kept. The glow controller (sim) animates a
// glow's colour, size factors and spin. Colours are packed ARGB words. Game thread only.
#include <cstdint>

#include "core/commandprototype.h"
#include "math/types.h"
#include "render/frameobject.h"
#include "world/obj.h"

namespace world {

class CGlow : public CObj, public render::IGlowObject {
public:
    CGlow() = default;
    ~CGlow() override = default;

    bool Visit(render::FrameVisitContext& context, bool visible) override;
    bool WantsVisit() const override { return IsActive() && IsVisible(); }
    void SetActive(bool on) override;
    void SetVisible(bool on) override;
    bool DrawGlow(const math::Vec3& eye, const math::Mat4& view) override;

    // The packed colour the glow shows to an eye there, and whether it is drawn at all.
    bool ShownColour(const math::Vec3& eye, uint32_t& argb) const;

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    float theta = 3.14159265f;
    float phi = 3.14159265f;
    int32_t texture = 0;
    float sizeX = 15, sizeY = 15; // half extents, world units
    float sizeFactorX = 1, sizeFactorY = 1;
    uint32_t colour = 0xFFFFFFFFu;
    math::Vec3 attenuation{1, 0, 0};
    float spin = 0; // radians about the viewing axis
    int32_t blendType = 1;
};

class CAGlow : public CGlow {
public:
    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    math::Vec3 alignAxis{0, 1, 0};
};

class CGlowCone : public CObj, public render::IGlowObject {
public:
    static constexpr uint32_t MaxSprites = 100;

    CGlowCone() = default;
    ~CGlowCone() override = default;

    bool Visit(render::FrameVisitContext& context, bool visible) override;
    bool WantsVisit() const override { return IsActive() && IsVisible(); }
    void SetActive(bool on) override;
    void SetVisible(bool on) override;
    bool DrawGlow(const math::Vec3& eye, const math::Mat4& view) override;

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    float theta = 3.14159265f;
    float phi = 3.14159265f;
    int32_t texture = 0;
    uint32_t startColour = 0xFFFF0000u;
    uint32_t endColour = 0xFF0000FFu;
    float startSize = 15;
    float endSize = 15;
    float length = 100;
    float distanceExponent = 1;
    uint32_t spriteCount = 1;
    int32_t blendType = 1;
};

} // namespace world
