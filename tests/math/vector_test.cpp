/*
 * Checks the vector functions in two styles: those that write to an output parameter and those
 * that return a value, operators included. Tables of named cases run the same checks over many
 * operations, with a lambda adapting each one to a common signature. Inputs that are exact in
 * binary pin down the plain results, and a separate test uses inputs that round to hold the two
 * styles to the same values. Zero, NaN and underflowing inputs are covered too, and there the
 * styles differ: Vec3Normalize turns a zero vector into NaN, while Normalized returns zero.
 */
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

// The op gets the output first, then both operands, and must return a reference to that output. An
// operation with a scalar reads it from b.x, and one with a single operand ignores b.
struct Vec3Case {
    std::string name;
    std::function<Vec3&(Vec3&, const Vec3&, const Vec3&)> op;
    Vec3 a, b, expected;
};

// Binary-exact inputs, so every result is exact.
TEST(Vec3Ops, GiveExactResultsAndAllowTheOutputToBeAnInput) {
    // The lambdas also hide differing argument orders: Vec3Negate takes its output last, Vec3Cross
    // takes it between the operands.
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
        // The 99s would show up in the comparison if an operation left a component unwritten.
        Vec3 out{99, 99, 99};
        EXPECT_EQ(&c.op(out, c.a, c.b), &out);
        ExpectEqual(out, c.expected);
        // The output now shares storage with the first operand, and below with the second. For the
        // general cross product, storing x = -3 before a.x was read would make y 3 * 4 - (-3) * 6
        // = 30 where 6 is expected.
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
    // The reciprocal of 0 is infinity. It keeps the sign of 1 and -1, and 0 times infinity is NaN,
    // so a caller that may pass 0 has to check for it first.
    math::Vec3DivideScalar(out, {1, -1, 0}, 0);
    EXPECT_TRUE(std::isinf(out.x) && out.x > 0);
    EXPECT_TRUE(std::isinf(out.y) && out.y < 0);
    EXPECT_TRUE(std::isnan(out.z));
}

TEST(Vec3Normalize, DividesByTheLength) {
    Vec3 v{3, 0, -4};
    math::Vec3Normalize(v, v);
    // The length is 5. The expected values are written as products with the reciprocal, not as
    // quotients, because the two can round differently.
    ExpectEqual(v, {3 * (1.0f / 5), 0, -4 * (1.0f / 5)});
    Vec3 zero;
    math::Vec3Normalize(Vec3{}, zero);
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
}

TEST(Vec3MulMat3, TurnsARowVector) {
    const Mat3 m{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    Vec3 v{1, -1, 2};
    // The vector is a row, so x sums the first column: 1 * 1 - 1 * 4 + 2 * 7 = 11. Input and
    // output are the same object, so v must be read in full before it is overwritten.
    math::Vec3MulMat3(v, m, v);
    ExpectEqual(v, {1 - 4 + 14, 2 - 5 + 16, 3 - 6 + 18});
}

TEST(Vec3MulMat4, AddsTheTranslationRowAndNeverDividesByW) {
    // A fourth column that would make w = 10 for this point.
    const Mat4 m{{{1, 2, 3, 1}, {4, 5, 6, 2}, {7, 8, 9, 3}, {10, 20, 30, 4}}};
    Vec3 p{1, -1, 2};
    math::Vec3MulMat4(p, m, p);
    // The row 10, 20, 30 is added once, as for a point with w = 1, giving (21, 33, 45). Dividing
    // by any other w would change these sums.
    ExpectEqual(p, {1 - 4 + 14 + 10, 2 - 5 + 16 + 20, 3 - 6 + 18 + 30});
}

// Unlike Vec3Case, the op returns its result by value, so there is no output that could overlap an
// operand. The compound assignments take a by value and change only that copy, which leaves the
// table's constant cases as they are.
struct ValueCase {
    std::string name;
    std::function<Vec3(const Vec3&, const Vec3&)> op;
    Vec3 a, b, expected;
};

// Binary-exact inputs again; the scalar of a product or quotient is b.x.
TEST(Vec3ValueOps, GiveTheComponentResults) {
    // These two are named because several rows share them.
    const auto cross = [](const Vec3& a, const Vec3& b) { return math::Cross(a, b); };
    const auto normalized = [](const Vec3& a, const Vec3&) { return math::Normalized(a); };
    const ValueCase cases[] = {
        {"a + b", [](const Vec3& a, const Vec3& b) { return a + b; }, {1, 2, 3}, {0.5f, -4, 8}, {1.5f, -2, 11}},
        {"a - b", [](const Vec3& a, const Vec3& b) { return a - b; }, {1, 2, 3}, {0.5f, -4, 8}, {0.5f, 6, -5}},
        {"-a", [](const Vec3& a, const Vec3&) { return -a; }, {1, -2, 0.25f}, {}, {-1, 2, -0.25f}},
        {"a * s", [](const Vec3& a, const Vec3& b) { return a * b.x; }, {1, -2, 3}, {-2.5f, 0, 0}, {-2.5f, 5, -7.5f}},
        {"s * a", [](const Vec3& a, const Vec3& b) { return b.x * a; }, {1, -2, 3}, {-2.5f, 0, 0}, {-2.5f, 5, -7.5f}},
        {"a / s", [](const Vec3& a, const Vec3& b) { return a / b.x; }, {1, -2, 3}, {4, 0, 0}, {0.25f, -0.5f, 0.75f}},
        {"a += b", [](Vec3 a, const Vec3& b) { return a += b; }, {1, 2, 3}, {0.5f, -4, 8}, {1.5f, -2, 11}},
        {"a -= b", [](Vec3 a, const Vec3& b) { return a -= b; }, {1, 2, 3}, {0.5f, -4, 8}, {0.5f, 6, -5}},
        {"a *= s", [](Vec3 a, const Vec3& b) { return a *= b.x; }, {1, -2, 3}, {-2.5f, 0, 0}, {-2.5f, 5, -7.5f}},
        {"cross x y", cross, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"cross y x", cross, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {"cross general", cross, {1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
        {"normalized", normalized, {3, 0, -4}, {}, {3 / 5.0f, 0, -4 / 5.0f}},
        {"normalized zero", normalized, {}, {}, {}},
        // The squared length underflows to 0, so this counts as a zero vector too.
        {"normalized underflow", normalized, {1e-30f, 0, 0}, {}, {}},
        {"normalized NaN", normalized, {NAN, 1, 0}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEqual(c.op(c.a, c.b), c.expected);
    }
    EXPECT_EQ(math::Dot({1, 2, 3}, {4, -5, 0.5f}), 4 - 10 + 1.5f);
    EXPECT_EQ(math::LengthSq({3, 0, -4}), 25);
    EXPECT_EQ(math::Length({3, 0, -4}), 5);
}

// Callers moved from the out-parameter functions and from spelled-out sums to the operators; on inputs that round,
// both must give the same bits.
TEST(Vec3ValueOps, RoundAsTheOutParameterFunctionsAndTheSpelledOutSums) {
    const Vec3 a{0.1f, -1.0f / 3, 7.3f}, b{2.9f, 0.7f, -1e-3f};
    // None of these inputs except -1e-3f's neighbours in the table above matter here; 0.3f itself
    // has no exact binary form, so products with it round.
    const float s = 0.3f;
    Vec3 out;
    ExpectEqual(a + b, math::Vec3Add(out, a, b));
    ExpectEqual(a - b, math::Vec3Subtract(out, a, b));
    ExpectEqual(a * s, math::Vec3Scale(out, a, s));
    ExpectEqual(-a, math::Vec3Negate(a, out));
    ExpectEqual(math::Cross(a, b), math::Vec3Cross(a, out, b));
    EXPECT_EQ(math::Dot(a, b), math::Vec3Dot(a, b));
    EXPECT_EQ(math::Length(a), math::Vec3Length(a));
    ExpectEqual(a + b * s, {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s});
    // Division is compared with spelled-out quotients and not with Vec3DivideScalar, which
    // multiplies by the reciprocal and may differ in the last bit. Normalized below likewise
    // divides each component by the length.
    ExpectEqual(a / s, {a.x / s, a.y / s, a.z / s});
    const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    ExpectEqual(math::Normalized(a), {a.x / l, a.y / l, a.z / l});
}

TEST(Vec3ValueOps, EqualityIsPerComponent) {
    // The inner parentheses keep the macro from splitting its argument at the commas in the
    // braces. Comparison follows float rules: 0 equals -0, and NaN differs from itself, so a
    // vector holding NaN is not equal to its own copy.
    EXPECT_TRUE((Vec3{0, -0.0f, 1} == Vec3{-0.0f, 0, 1}));
    EXPECT_FALSE((Vec3{0, 0, 1} == Vec3{0, 0, 2}));
    EXPECT_FALSE((Vec3{NAN, 0, 0} == Vec3{NAN, 0, 0}));
    EXPECT_TRUE((Vec3{1, 2, 3} != Vec3{1, 2, 4}));
}

TEST(Vec2ValueOps, GiveTheComponentResults) {
    Vec2 v = Vec2{1, 2} + Vec2{0.5f, -3};
    EXPECT_TRUE((v == Vec2{1.5f, -1}));
    v -= Vec2{0.5f, 1};
    EXPECT_TRUE((v == Vec2{1, -2}));
    // From (1, -2) this goes to (2, -1) and then, doubled, to (4, -2), the value the remaining
    // checks start from.
    v += Vec2{1, 1};
    v *= 2;
    EXPECT_TRUE((v == Vec2{4, -2}));
    EXPECT_TRUE((-v == Vec2{-4, 2}));
    EXPECT_TRUE((v - Vec2{1, 1} == Vec2{3, -3}));
    EXPECT_TRUE((0.5f * v == v / 2));
    EXPECT_TRUE((v * 0.5f == Vec2{2, -1}));
}

} // namespace
