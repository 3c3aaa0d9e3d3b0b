#pragma once
// Lights as the frame hands them to the render device. The world's light objects implement ISceneLight (the
// frame's light list holds them, directional lights first); the render device copies each into a SceneLight
// record (CLightSet::SetLights) and picks every mesh's lights from those records, relying on that order.
#include <cstdint>

#include "math/types.h"
#include "platform/gfx/gfxtypes.h"

namespace render {

using LightType = platform::gfx::LightType;

class ISceneLight {
public:
    virtual ~ISceneLight() = default;

    virtual LightType GetLightType() const = 0;
    virtual const math::Vec3& GetLightPosition() const = 0;
    // World space, not normalised.
    virtual const math::Vec3& GetLightDirection() const = 0;
    // Red, green and blue; 1.0 is full.
    virtual math::Vec3 GetLightColour() const = 0;
    virtual float GetLightRange() const = 0;
    // Constant, linear and quadratic distance factors.
    virtual math::Vec3 GetLightAttenuation() const = 0;

    // The debug display of the light, drawn with the camera's view matrix.
    virtual bool DrawIcon(const math::Mat4& view) = 0;
};

struct SceneLight {
    LightType type = LightType::Point;
    float red = 1, green = 1, blue = 1;
    math::Vec3 position;  // world space (point lights)
    math::Vec3 direction; // world space (directional lights)
    float range = 0;
    float attenuation0 = 1, attenuation1 = 0, attenuation2 = 0; // constant, linear, quadratic
};

} // namespace render
