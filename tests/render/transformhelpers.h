#pragma once
// Matrices, lights and a check the tests of the device's transforms, lights and shader constants share.
#include <gtest/gtest.h>

#include "math/types.h"
#include "render/scenelight.h"

namespace testsupport {

inline math::Mat4 Translation(float x, float y, float z) {
    math::Mat4 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

inline math::Mat4 Scale(float s) {
    math::Mat4 m;
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    return m;
}

// A quarter turn about y: x goes to -z, z goes to x (row vectors).
inline math::Mat4 QuarterTurnY() {
    math::Mat4 m;
    m.m[0][0] = 0;
    m.m[0][2] = -1;
    m.m[2][0] = 1;
    m.m[2][2] = 0;
    return m;
}

inline render::SceneLight Directional(float x, float y, float z) {
    render::SceneLight l;
    l.type = render::LightType::Directional;
    l.direction = {x, y, z};
    return l;
}

inline render::SceneLight Point(float x, float y, float z, float range) {
    render::SceneLight l;
    l.type = render::LightType::Point;
    l.position = {x, y, z};
    l.range = range;
    return l;
}

inline void ExpectMatrix(const math::Mat4& a, const math::Mat4& b) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << "," << c;
    }
}

} // namespace testsupport
