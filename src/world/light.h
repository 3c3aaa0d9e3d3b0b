#pragma once
// CLight ("clight"): a light in the scene tree, directional (sun, moon) or a point light with a range. Every
// frame its visit puts it on the frame's light list when it can matter: directional lights at the front without
// a view test, point lights whose range sphere lies inside the view at the back, so directional lights always
// come first. An active light wants to be visited, so it is reached even below invisible parents. A debug draw
// shows each listed light as a small square in its colour. Game thread only.
#include "core/commandprototype.h"
#include "render/scenelight.h"
#include "world/obj.h"

namespace world {

class CLight : public CObj, public render::ISceneLight {
public:
    static constexpr float MaxRange = 5000.0f;

    CLight() = default;
    ~CLight() override = default;

    // The base visit (children), then the light's own collection; returns the visibility it was given.
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    // The icon, seen from the frame's camera.
    bool Draw(render::FrameVisitContext& context) override;
    bool WantsVisit() const override { return IsActive(); }
    void SetActive(bool on) override;

    // The range is limited to MaxRange; the attenuation follows the given range itself.
    void SetRange(float range);

    render::LightType GetLightType() const override { return type; }
    const math::Vec3& GetLightPosition() const override { return GetPosition(); }
    const math::Vec3& GetLightDirection() const override { return direction; }
    math::Vec3 GetLightColour() const override { return colour; }
    float GetLightRange() const override { return range; }
    math::Vec3 GetLightAttenuation() const override { return attenuation; }
    // A 15 x 15 square facing the camera in the light's colour; a point light also shows its range sphere.
    bool DrawIcon(const math::Mat4& view) override;

    // The packed ARGB colour of the icon: each component clamped to 0..1 and rounded.
    uint32_t IconColour() const;

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    render::LightType type = render::LightType::Directional;
    math::Vec3 direction{0, 0, 1}; // world space, not normalised
    math::Vec3 colour{1, 1, 1};    // red, green, blue
    float alpha = 1.0f;            // only the debug draw uses it
    float range = MaxRange;
    // Constant, linear, quadratic. Until a range is given the light is not weakened by distance.
    math::Vec3 attenuation{1, 0, 0};
};

} // namespace world
