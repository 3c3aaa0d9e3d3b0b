#pragma once
// One light of a frame as the scene hands it to the render device (CRenderDevice::SetLights): the scene puts the
// directional lights first, and the light selection relies on that order.
#include "math/types.h"
#include "platform/gfx/gfxtypes.h"

namespace render {

struct SceneLight {
    platform::gfx::LightType type = platform::gfx::LightType::Point;
    float red = 1, green = 1, blue = 1;
    math::Vec3 position;  // world space (point lights)
    math::Vec3 direction; // world space (directional lights)
    float range = 0;
    float attenuation0 = 1, attenuation1 = 0, attenuation2 = 0; // constant, linear, quadratic
};

} // namespace render
