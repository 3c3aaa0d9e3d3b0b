#pragma once
// ISceneLight: what the frame's light list offers the render device and the light-icon pass. The world's light
// objects implement it; the render device copies these values into its hardware lights and picks the lights of
// each mesh from them.
#include <cstdint>

#include "math/types.h"

namespace render {

enum class LightType : int32_t { Point = 1, Spot = 2, Directional = 3 };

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

} // namespace render
