#pragma once
// The engine's math types and the graphics layer's records share their layout; these copy between them.
#include <cstring>

#include "math/types.h"
#include "platform/gfx/gfxtypes.h"

namespace render {

inline platform::gfx::Matrix ToGfx(const math::Mat4& m) {
    platform::gfx::Matrix out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

inline math::Mat4 FromGfx(const platform::gfx::Matrix& m) {
    math::Mat4 out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

inline platform::gfx::Vector3 ToGfx(const math::Vec3& v) {
    return {v.x, v.y, v.z};
}

} // namespace render
