/*
 * Tests quaternion products, axes, normalisation, interpolation and the conversions from axis and
 * angle, from matrices and from yaw, pitch and roll. The expected rotations do not use the
 * quaternion formulas under test: Rotation reads an axis and an angle from the quaternion and
 * builds the matrix from those in double. A set of sample quaternions is shared by the product,
 * axis and matrix tests. Since q and -q describe the same rotation, the matrix test settles the
 * sign before it compares.
 */
#include "math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "math/matrix.h"
#include "math/transform.h"
#include "mathexpect.h"

namespace {

using math::Mat3;
using math::Quat;
using math::Vec3;
using mathtest::ExpectEqual;
using mathtest::ExpectNear;
using mathtest::Mat4d;

constexpr float kPi = std::numbers::pi_v<float>;

// Scales the axis to unit length itself, so the axis may have any length but zero. The quaternion
// holds the sine and cosine of half the angle.
Quat AxisAngle(double x, double y, double z, double angle) {
    const double n = std::sqrt(x * x + y * y + z * z);
    const double s = std::sin(angle / 2);
    return Quat{float(x / n * s), float(y / n * s), float(z / n * s), float(std::cos(angle / 2))};
}

Mat4d Rotation(const Quat& q) {
    const double n = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z);
    // Without a vector part there is no axis to divide by, and the rotation is none at all.
    if (n == 0) {
        return mathtest::Identity();
    }
    // n and w are in proportion to the sine and cosine of the half angle, so atan2 gives that
    // angle even if q is not quite unit. For (0, 0, 0.7071, 0.7071) it is 45 degrees, doubled to
    // 90.
    return mathtest::AxisRotation(q.x / n, q.y / n, q.z / n, 2 * std::atan2(n, double(q.w)));
}

// Quaternions in general position; the half-turns near each axis reach every branch of QuatFromMatrix.
const Quat kSamples[] = {
    AxisAngle(1, 2, 3, 0.7),      AxisAngle(-2, 1, 0.5, 2.5), AxisAngle(1, 0.1, -0.2, 3.0), AxisAngle(0.1, 1, 0.3, 3.0),
    AxisAngle(-0.2, 0.1, 1, 3.1), AxisAngle(0, 0, 1, kPi),    AxisAngle(1, -1, 0.5, -1.2),  Quat{},
};

TEST(QuatMultiply, AppliesTheFirstOperandFirst) {
    const Quat a = AxisAngle(0, 1, 0, kPi / 2);
    const Quat b = AxisAngle(1, 0, 0, kPi / 2);
    Quat ab;
    math::QuatMultiply(ab, a, b);
    Vec3 forward;
    math::QuatAxisZ(ab, forward);
    // (0, 0, 1) * R(a) = (1, 0, 0), which the turn about x keeps; the other order would give (0, -1, 0).
    ExpectNear(forward, {1, 0, 0}, 1e-6);
    const mathtest::Vec4d turned = mathtest::Apply({0, 0, 1, 0}, mathtest::Product(Rotation(a), Rotation(b)));
    ExpectNear(forward, {float(turned[0]), float(turned[1]), float(turned[2])}, 1e-6);
}

TEST(QuatMultiply, RotationOfTheProductIsTheProductOfTheRotations) {
    for (const Quat& a : kSamples) {
        for (const Quat& b : kSamples) {
            Quat out;
            math::QuatMultiply(out, a, b);
            math::Mat4 r;
            // The tolerance is a little wider than elsewhere, as rounding from the quaternion
            // product and from the conversion to a matrix adds up.
            mathtest::ExpectNear(math::MatrixRotationQuaternion(r, out), mathtest::Product(Rotation(a), Rotation(b)),
                                 2e-6);
            Quat aliased = a;
            math::QuatMultiply(aliased, aliased, b);
            ExpectEqual(aliased, out);
            aliased = b;
            math::QuatMultiply(aliased, a, aliased);
            ExpectEqual(aliased, out);
        }
    }
}

TEST(QuatAxes, AreTheRowsOfTheRotation) {
    for (const Quat& q : kSamples) {
        const Mat4d r = Rotation(q);
        Vec3 axis;
        ExpectNear(math::QuatAxisX(q, axis), {float(r[0][0]), float(r[0][1]), float(r[0][2])}, 1e-6);
        ExpectNear(math::QuatAxisY(q, axis), {float(r[1][0]), float(r[1][1]), float(r[1][2])}, 1e-6);
        ExpectNear(math::QuatAxisZ(q, axis), {float(r[2][0]), float(r[2][1]), float(r[2][2])}, 1e-6);
    }
}

TEST(QuatFromAxisAngle, NormalisesTheAxisFirst) {
    Quat q;
    math::QuatFromAxisAngle(q, {0, 2, 0}, kPi);
    // (0, 2, 0) shrinks to (0, 1, 0). The cosine is written as a call because the float nearest to
    // pi does not give exactly 0.
    ExpectEqual(q, {0, 1, 0, std::cos(kPi / 2)});
    // The axis has length 5, so it becomes (0.6, 0, 0.8).
    math::QuatFromAxisAngle(q, {3, 0, 4}, 1.0f);
    ExpectNear(q, AxisAngle(3, 0, 4, 1.0), 1e-7);
}

TEST(QuatNormalize, DividesByTheFourVectorLength) {
    // The length is the square root of 1 + 4 + 4 + 16, which is 5.
    Quat q{1, -2, 2, 4};
    math::QuatNormalize(q, q);
    ExpectEqual(q, {1 * (1.0f / 5), -2 * (1.0f / 5), 2 * (1.0f / 5), 4 * (1.0f / 5)});
    // A divisor of 0 is not caught but gives infinities, so callers must rule it out themselves.
    math::QuatDivideScalar(q, Quat{1, 2, 3, 4}, 0);
    EXPECT_TRUE(std::isinf(q.x) && std::isinf(q.w));
}

struct SlerpCase {
    const char* name;
    double angle; // quaternion angle between a and b, so a . b = cos(angle)
    float t;
    // Chooses which of the two formulas the expected value is computed from.
    bool linear;
};

TEST(QuatSlerp, FollowsTheArcOrBlendsLinearlyAboveTheThreshold) {
    const SlerpCase cases[] = {
        {"dot 0.995 blends linearly", std::acos(0.995), 0.25f, true},
        {"dot 0.995 beyond the ends", std::acos(0.995), 2.0f, true},
        {"dot 0.5 follows the arc", std::acos(0.5), 0.25f, false},
        {"dot -0.5 takes the long arc", std::acos(-0.5), 0.5f, false},
        {"dot -0.5 near the start", std::acos(-0.5), 0.1f, false},
    };
    // a and b span the plane of w and a unit direction; quaternion angle phi there is (sin phi * axis, cos phi).
    const double axis[3] = {2 / 7.0, -3 / 7.0, 6 / 7.0};
    // The direction is unit, as 4 + 9 + 36 = 49 = 7 * 7, so each result is a unit quaternion and
    // the interpolation can be followed as a single angle.
    auto at = [&](double phi) {
        return Quat{float(axis[0] * std::sin(phi)), float(axis[1] * std::sin(phi)), float(axis[2] * std::sin(phi)),
                    float(std::cos(phi))};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Quat a = at(0), b = at(c.angle);
        Quat expected;
        if (c.linear) {
            // Blends the two points in the plane, with x along w and y along the axis. Taking the
            // angle with atan2 discards the length, just as normalising does. For t = 2 and a dot
            // of 0.995, x = 0.99 and y = 0.1997, an angle of 0.1991 where the arc would give
            // 0.2001.
            const double x = (1 - c.t) + c.t * std::cos(c.angle), y = c.t * std::sin(c.angle);
            expected = at(std::atan2(y, x));
            // The linear blend must be distinguishable from the arc for the case to mean anything.
            ASSERT_GT(std::fabs(std::atan2(y, x) - c.t * c.angle), 1e-5);
        } else {
            // The angle is not shortened by negating b when the dot is negative: for -0.5 the ends
            // are 120 degrees apart and t = 0.5 gives 60.
            expected = at(c.t * c.angle);
        }
        Quat out;
        math::QuatSlerp(out, a, b, c.t);
        ExpectNear(out, expected, 1e-6);
        Quat aliased = b;
        math::QuatSlerp(aliased, a, aliased, c.t);
        ExpectEqual(aliased, out);
    }
}

TEST(QuatSlerp, RenormalisesTheEnds) {
    const Quat a{0, 0, 0, 2};
    const Quat b{0, 0, 0.6f, 0.8f};
    Quat out;
    math::QuatSlerp(out, a, b, 0);
    // Even at t = 0 the result is not a plain copy of a: its length of 2 is brought back to 1.
    ExpectEqual(out, {0, 0, 0, 1});
    // a . b = 1.6 takes the linear branch: never the arc cosine of a value outside -1..1.
    math::QuatSlerp(out, a, b, 1);
    ExpectNear(out, b, 1e-7);
}

TEST(QuatFromMatrix, TransposedRotationGivesTheQuaternionItselfGivesTheConjugate) {
    for (const Quat& q : kSamples) {
        SCOPED_TRACE(testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
        Mat3 r, rt;
        math::QuatRotationMatrix(q, r);
        math::Mat3Transpose(r, rt);
        Quat out;
        math::QuatFromMatrix(out, rt);
        // The conversion may return q or -q. A negative dot product shows that it took the other
        // sign, and the expected value is flipped to match.
        const float sign = out.x * q.x + out.y * q.y + out.z * q.z + out.w * q.w < 0 ? -1.0f : 1.0f;
        ExpectNear(out, {sign * q.x, sign * q.y, sign * q.z, sign * q.w}, 1e-6);
        math::QuatFromMatrix(out, r);
        // The same choice against the conjugate, whose vector part has the opposite sign.
        const float csign = -out.x * q.x - out.y * q.y - out.z * q.z + out.w * q.w < 0 ? -1.0f : 1.0f;
        ExpectNear(out, {-csign * q.x, -csign * q.y, -csign * q.z, csign * q.w}, 1e-6);
    }
}

TEST(QuatFromMatrix, EqualLargestDiagonalElementsPickTheLowerIndex) {
    // Trace -1 and m[0][0] = m[1][1] are the largest: the x component carries s.
    const Mat3 m{{{1, 0, 0}, {0, 1, 0}, {0, 0, -3}}};
    Quat out;
    math::QuatFromMatrix(out, m);
    // With x chosen, half the root of 1 + 1 - 1 + 3 is 1, and the zeros off the diagonal clear the
    // rest. Choosing the second index would give (0, 1, 0, 0).
    ExpectEqual(out, {1, 0, 0, 0});
}

TEST(QuaternionRotationYawPitchRoll, RollsThenPitchesThenYaws) {
    // The three angles are different and none is zero, so a swapped order or a mixed-up argument
    // changes the result.
    const double yaw = 0.9, pitch = -0.4, roll = 1.3;
    Quat q;
    math::QuaternionRotationYawPitchRoll(q, float(yaw), float(pitch), float(roll));
    // The roll stands leftmost because row vectors meet the leftmost matrix first.
    const Mat4d expected = mathtest::Product(
        mathtest::Product(mathtest::AxisRotation(0, 0, 1, roll), mathtest::AxisRotation(1, 0, 0, pitch)),
        mathtest::AxisRotation(0, 1, 0, yaw));
    math::Mat4 r;
    mathtest::ExpectNear(math::MatrixRotationQuaternion(r, q), expected, 1e-6);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-6);
    // A pitch alone is the turn about x.
    math::QuaternionRotationYawPitchRoll(q, 0, 0.6981317f, 0);
    ExpectNear(q, AxisAngle(1, 0, 0, 0.6981317), 1e-7);
}

} // namespace
