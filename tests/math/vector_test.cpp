#include "math/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "mathexpect.h"

namespace {

using math::Mat3;
using math::Mat4;
using math::Vec2;
using math::Vec3;
using mathtest::ExpectEqual;

struct Vec3Case {
    std::string name;
    std::function<Vec3&(Vec3&, const Vec3&, const Vec3&)> op;
    Vec3 a, b, expected;
};

// Binary-exact inputs, so every result is exact.
TEST(Vec3Ops, GiveExactResultsAndAllowTheOutputToBeAnInput) {
    const Vec3Case cases[] = {
        {"add",
         [](Vec3& o, const Vec3& a, const Vec3& b) -> Vec3& { return math::Vec3Add(o, a, b); },
         {1, 2, 3},
         {0.5f, -4, 8},
         {1.5f, -2, 11}},
        {"subtract",
         [](Vec3& o, const Vec3& a, const Vec3& b) -> Vec3& { return math::Vec3Subtract(o, a, b); },
         {1, 2, 3},
         {0.5f, -4, 8},
         {0.5f, 6, -5}},
        {"scale",
         [](Vec3& o, const Vec3& a, const Vec3& b) -> Vec3& { return math::Vec3Scale(o, a, b.x); },
         {1, -2, 3},
         {-2.5f, 0, 0},
         {-2.5f, 5, -7.5f}},
        {"scalar first",
         [](Vec3& o, const Vec3& a, const Vec3& b) -> Vec3& { return math::ScalarTimesVec3(o, b.x, a); },
         {1, -2, 3},
         {-2.5f, 0, 0},
         {-2.5f, 5, -7.5f}},
        {"negate",
         [](Vec3& o, const Vec3& a, const Vec3&) -> Vec3& { return math::Vec3Negate(a, o); },
         {1, -2, 0.25f},
         {},
         {-1, 2, -0.25f}},
        {"cross x y",
         [](Vec3& o, const Vec3& a, const Vec3& b) -> Vec3& { return math::Vec3Cross(a, o, b); },
         {1, 0, 0},
         {0, 1, 0},
         {0, 0, 1}},
        {"cross y x",
         [](Vec3& o, const Vec3& a, const Vec3& b) -> Vec3& { return math::Vec3Cross(a, o, b); },
         {0, 1, 0},
         {1, 0, 0},
         {0, 0, -1}},
        {"cross general",
         [](Vec3& o, const Vec3& a, const Vec3& b) -> Vec3& { return math::Vec3Cross(a, o, b); },
         {1, 2, 3},
         {4, 5, 6},
         {-3, 6, -3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 out{99, 99, 99};
        EXPECT_EQ(&c.op(out, c.a, c.b), &out);
        ExpectEqual(out, c.expected);
        Vec3 first = c.a;
        c.op(first, first, c.b);
        ExpectEqual(first, c.expected);
        Vec3 second = c.b;
        c.op(second, c.a, second);
        ExpectEqual(second, c.expected);
    }
}

TEST(Vec2Ops, AddAndSubtract) {
    Vec2 out;
    math::Vec2Add(out, {1, 2}, {0.5f, -3});
    EXPECT_EQ(out.x, 1.5f);
    EXPECT_EQ(out.y, -1);
    math::Vec2Subtract(out, out, {0.5f, -3});
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.y, 2);
}

TEST(Vec3DivideScalar, MultipliesByTheReciprocal) {
    const Vec3 v{5, 9, 3};
    // For 5/3 the reciprocal product and the true quotient differ in the last bit.
    ASSERT_NE(5.0f * (1.0f / 3.0f), 5.0f / 3.0f);
    Vec3 out;
    math::Vec3DivideScalar(out, v, 3);
    ExpectEqual(out, {5.0f * (1.0f / 3.0f), 9.0f * (1.0f / 3.0f), 3.0f * (1.0f / 3.0f)});
}

TEST(Vec3DivideScalar, ZeroDivisorGivesNonFiniteComponents) {
    Vec3 out;
    math::Vec3DivideScalar(out, {1, -1, 0}, 0);
    EXPECT_TRUE(std::isinf(out.x) && out.x > 0);
    EXPECT_TRUE(std::isinf(out.y) && out.y < 0);
    EXPECT_TRUE(std::isnan(out.z));
}

TEST(Vec3Normalize, DividesByTheLength) {
    Vec3 v{3, 0, -4};
    math::Vec3Normalize(v, v);
    ExpectEqual(v, {3 * (1.0f / 5), 0, -4 * (1.0f / 5)});
    Vec3 zero;
    math::Vec3Normalize(Vec3{}, zero);
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
}

TEST(Vec3MulMat3, TurnsARowVector) {
    const Mat3 m{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    Vec3 v{1, -1, 2};
    math::Vec3MulMat3(v, m, v);
    ExpectEqual(v, {1 - 4 + 14, 2 - 5 + 16, 3 - 6 + 18});
}

TEST(Vec3MulMat4, AddsTheTranslationRowAndNeverDividesByW) {
    // A fourth column that would make w = 10 for this point.
    const Mat4 m{{{1, 2, 3, 1}, {4, 5, 6, 2}, {7, 8, 9, 3}, {10, 20, 30, 4}}};
    Vec3 p{1, -1, 2};
    math::Vec3MulMat4(p, m, p);
    ExpectEqual(p, {1 - 4 + 14 + 10, 2 - 5 + 16 + 20, 3 - 6 + 18 + 30});
}

} // namespace
