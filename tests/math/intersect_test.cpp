/*
 * Tests ray against box, ray against triangle and point against triangle, first on small cases
 * worked by hand and then on many random ones. The random tests compare each result with a plainly
 * written reference in this file: the box reference must match exactly, while the triangle
 * references work in double and allow a tolerance. Seeds are fixed, so a failing index printed by
 * an assertion can be reproduced. The random ray tests also count their hits, so that they cannot
 * pass on misses alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <random>

#include "math/intersect.h"

namespace {

using math::Vec3;

// A zero component gets the inverse 0 instead of infinity. A plane distance on that axis then
// comes out as 0, which the box test treats as not ahead, and no NaN can arise from 0 times
// infinity.
Vec3 Inverse(const Vec3& d) {
    return Vec3{d.x != 0 ? 1 / d.x : 0, d.y != 0 ? 1 / d.y : 0, d.z != 0 ? 1 / d.z : 0};
}

// Fixes the box to the unit cube and derives the inverse from the direction, so the two can't
// disagree.
bool RayBox(const Vec3& origin, const Vec3& direction, Vec3& entry) {
    return math::RayBoxIntersect(Vec3{0, 0, 0}, Vec3{1, 1, 1}, origin, direction, Inverse(direction), entry);
}

TEST(RayBoxIntersect, EntersThroughTheFaceReachedLast) {
    Vec3 entry;
    ASSERT_TRUE(RayBox(Vec3{-1, 0.5f, 0.5f}, Vec3{1, 0, 0}, entry));
    EXPECT_EQ(entry.x, 0);
    EXPECT_EQ(entry.y, 0.5f);
    // Outside on two axes: the later plane crossing decides.
    ASSERT_TRUE(RayBox(Vec3{-1, -0.5f, 0.5f}, Vec3{0.70710677f, 0.70710677f, 0}, entry));
    // The x plane is reached at t = 1 / 0.7071 = 1.414 and the y plane at 0.5 / 0.7071 = 0.707.
    // The x plane is the later one, and there y = -0.5 + 1.414 * 0.7071 = 0.5.
    EXPECT_EQ(entry.x, 0);
    EXPECT_FLOAT_EQ(entry.y, 0.5f);
    EXPECT_FALSE(RayBox(Vec3{-1, 0.5f, 0.5f}, Vec3{-1, 0, 0}, entry)) << "pointing away";
    EXPECT_FALSE(RayBox(Vec3{-1, 2, 0.5f}, Vec3{1, 0, 0}, entry)) << "passing beside";
    // The far corners count as inside.
    ASSERT_TRUE(RayBox(Vec3{-1, 1, 1}, Vec3{1, 0, 0}, entry));
    EXPECT_EQ(entry.y, 1);
}

TEST(RayBoxIntersect, AnOriginInsideIsTheEntry) {
    Vec3 entry;
    // z = 1 lies on the upper face, which still counts as inside, so the origin comes back
    // unchanged.
    ASSERT_TRUE(RayBox(Vec3{0.25f, 0.5f, 1}, Vec3{0, -1, 0}, entry));
    EXPECT_EQ(entry.x, 0.25f);
    EXPECT_EQ(entry.y, 0.5f);
    EXPECT_EQ(entry.z, 1);
}

TEST(RayBoxIntersect, ARayAlongAFacePlaneDoesNotEnterThroughIt) {
    Vec3 entry;
    // Outside on one axis and parallel to that axis's faces: the face is reached at T = 0, which is not ahead.
    EXPECT_FALSE(RayBox(Vec3{-1, 0.5f, 0.5f}, Vec3{0, 1, 0}, entry));
    EXPECT_FALSE(RayBox(Vec3{0.5f, 1.5f, 0.5f}, Vec3{1, 0, 0}, entry));
    // Lying in the face's plane, it still enters through a neighbouring face, on the shared edge.
    ASSERT_TRUE(RayBox(Vec3{0, 2, 0.5f}, Vec3{0, -1, 0}, entry));
    EXPECT_EQ(entry.x, 0);
    EXPECT_EQ(entry.y, 1);
}

// The candidate-plane method written out axis by axis with branches, as the reference for the lane version.
bool ReferenceRayBox(const Vec3& lo3, const Vec3& hi3, const Vec3& o3, const Vec3& d3, const Vec3& inv3, Vec3& entry) {
    const float lo[3] = {lo3.x, lo3.y, lo3.z}, hi[3] = {hi3.x, hi3.y, hi3.z}, o[3] = {o3.x, o3.y, o3.z};
    const float d[3] = {d3.x, d3.y, d3.z}, inv[3] = {inv3.x, inv3.y, inv3.z};
    // For each axis, t is the distance to the candidate plane and plane is its coordinate. Only an
    // axis on which the origin lies outside the box gets a candidate.
    float t[3], plane[3] = {0, 0, 0}, e[3];
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (o[i] < lo[i]) {
            plane[i] = lo[i];
            t[i] = (lo[i] - o[i]) * inv[i];
            inside = false;
        } else if (o[i] > hi[i]) {
            plane[i] = hi[i];
            t[i] = (hi[i] - o[i]) * inv[i];
            inside = false;
        } else {
            // The origin is between the two planes of this axis. The value -1 can never pass the
            // check for a face ahead, so the 0 left in plane[i] is never used as a coordinate.
            t[i] = -1;
        }
    }
    if (inside) {
        entry = o3;
        return true;
    }
    int face = 0;
    // The strict comparison keeps the lower axis when distances are equal, which decides the
    // coordinate that is copied from the plane and the ones that are computed.
    if (t[1] > t[face]) {
        face = 1;
    }
    if (t[2] > t[face]) {
        face = 2;
    }
    // Zero is refused too: it is what a ray parallel to the candidate plane yields through the
    // zero inverse.
    if (t[face] <= 0) {
        return false;
    }
    for (int j = 0; j < 3; ++j) {
        if (j == face) {
            // The plane's own coordinate is taken as it is, because o + t * d could miss it by a
            // rounding step.
            e[j] = plane[j];
            continue;
        }
        e[j] = o[j] + t[face] * d[j];
        // The bounds are inclusive, so a ray that grazes an edge or a corner hits.
        if (e[j] < lo[j] || e[j] > hi[j]) {
            return false;
        }
    }
    entry = Vec3{e[0], e[1], e[2]};
    return true;
}

TEST(RayBoxIntersect, EqualsTheAxisByAxisMethodBitForBit) {
    std::mt19937 rng(5);
    // Coordinates from a small set make origins on face planes, equal distances and zero components common.
    const float grid[] = {-2, -1, -0.5f, 0, 0.5f, 1, 2, 3};
    std::uniform_int_distribution<int> pick(0, 7);
    std::uniform_real_distribution<float> any(-3, 3);
    int hits = 0;
    for (int i = 0; i < 200000; ++i) {
        // Even rounds draw from the grid to provoke ties and zeros, odd rounds draw from the
        // continuous range.
        const bool exact = i % 2 == 0;
        auto coord = [&]() { return exact ? grid[pick(rng)] : any(rng); };
        Vec3 lo{coord(), coord(), coord()}, hi{coord(), coord(), coord()};
        if (i % 7 != 0) { // now and then an inverted box
            lo = Vec3{std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::min(lo.z, hi.z)};
            hi = Vec3{std::max(lo.x, hi.x), std::max(lo.y, hi.y), std::max(lo.z, hi.z)};
        }
        const Vec3 o{coord(), coord(), coord()};
        // On the grid, the shift by 0.5 adds x directions that the grid lacks, such as -2.5 and
        // 1.5, while 0.5 - 0.5 still gives a zero.
        const Vec3 d{exact ? grid[pick(rng)] - 0.5f * (pick(rng) > 3) : any(rng), coord(), coord()};
        const Vec3 inv = Inverse(d);
        // No entry point can have a coordinate of 7, as the values drawn stay within -3 to 3, so a
        // hit that forgets to write its output is noticed.
        Vec3 expected{7, 7, 7}, actual{7, 7, 7};
        const bool want = ReferenceRayBox(lo, hi, o, d, inv, expected);
        const bool got = math::RayBoxIntersect(lo, hi, o, d, inv, actual);
        ASSERT_EQ(got, want) << i;
        hits += got;
        if (want) {
            // There is no tolerance: a difference in the last bit of a coordinate fails.
            ASSERT_EQ(actual.x, expected.x) << i;
            ASSERT_EQ(actual.y, expected.y) << i;
            ASSERT_EQ(actual.z, expected.z) << i;
        }
    }
    EXPECT_GT(hits, 5000);
}

TEST(RayTriangleIntersect, EdgesAndCornersCount) {
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    const Vec3 down{0, 0, -1};
    float t, u, v;
    ASSERT_TRUE(math::RayTriangleIntersect(a, b, c, Vec3{0.5f, 0.5f, 1}, down, t, u, v)) << "u + v = 1";
    // The hit is at (0.5, 0.5, 0), the middle of the edge b-c. u is the weight of b and v the
    // weight of c.
    EXPECT_EQ(u + v, 1);
    ASSERT_TRUE(math::RayTriangleIntersect(a, b, c, Vec3{0, 0.5f, 1}, down, t, u, v)) << "u = 0";
    EXPECT_EQ(u, 0);
    EXPECT_EQ(t, 1);
    ASSERT_TRUE(math::RayTriangleIntersect(a, b, c, Vec3{0, 0, 1}, down, t, u, v)) << "corner";
    // u + v would be 1.2, beyond the edge b-c.
    EXPECT_FALSE(math::RayTriangleIntersect(a, b, c, Vec3{0.6f, 0.6f, 1}, down, t, u, v));
    EXPECT_FALSE(math::RayTriangleIntersect(a, b, c, Vec3{-0.01f, 0.5f, 1}, down, t, u, v));
}

TEST(RayTriangleIntersect, HitsBothFacesButNeverAlongThePlane) {
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    float t, u, v;
    ASSERT_TRUE(math::RayTriangleIntersect(a, b, c, Vec3{0.2f, 0.3f, -2}, Vec3{0, 0, 1}, t, u, v));
    EXPECT_EQ(t, 2);
    EXPECT_FLOAT_EQ(u, 0.2f);
    EXPECT_FLOAT_EQ(v, 0.3f);
    ASSERT_TRUE(math::RayTriangleIntersect(a, b, c, Vec3{0.2f, 0.3f, 2}, Vec3{0, 0, 1}, t, u, v));
    EXPECT_EQ(t, -2) << "behind the origin: the caller decides";
    // The ray runs within the triangle's plane and crosses its area, but no single t describes the
    // meeting, so it is a miss.
    EXPECT_FALSE(math::RayTriangleIntersect(a, b, c, Vec3{-1, 0.2f, 0}, Vec3{1, 0, 0}, t, u, v));
    EXPECT_FALSE(math::RayTriangleIntersect(a, b, c, Vec3{-1, 0.2f, 0}, Vec3{1, 0, 1e-7f}, t, u, v));
}

TEST(RayTriangleIntersect, AgreesWithAPlaneAndBarycentricReference) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> any(-5, 5);
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        const Vec3 a{any(rng), any(rng), any(rng)}, b{any(rng), any(rng), any(rng)}, c{any(rng), any(rng), any(rng)};
        const Vec3 o{any(rng), any(rng), any(rng)};
        // The direction is not normalised, so t counts multiples of d and not units of length.
        Vec3 d{any(rng), any(rng), any(rng)};
        // Reference in double: the line meets the plane at t, then the barycentric coordinates of that point.
        const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const double nd = n[0] * d.x + n[1] * d.y + n[2] * d.z;
        // Nearly parallel rays are left out, since a tiny divisor would magnify rounding. The same
        // check drops triangles with almost no area, whose normal is close to zero, and so keeps
        // den away from zero below.
        if (std::fabs(nd) < 1e-2) {
            continue;
        }
        const double tt = (n[0] * (a.x - o.x) + n[1] * (a.y - o.y) + n[2] * (a.z - o.z)) / nd;
        // The hit point is taken relative to a, so that it can be written as uu * e1 + vv * e2.
        const double p[3] = {o.x + tt * d.x - a.x, o.y + tt * d.y - a.y, o.z + tt * d.z - a.z};
        const double d00 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
        const double d01 = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
        const double d11 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
        const double d20 = p[0] * e1[0] + p[1] * e1[1] + p[2] * e1[2];
        const double d21 = p[0] * e2[0] + p[1] * e2[1] + p[2] * e2[2];
        const double den = d00 * d11 - d01 * d01;
        // Dotting that equation with e1 and with e2 gives two linear equations in uu and vv,
        // solved here by Cramer's rule.
        const double uu = (d11 * d20 - d01 * d21) / den, vv = (d00 * d21 - d01 * d20) / den;
        // The smallest of the three corner weights is positive inside the triangle and negative
        // outside. Near zero the point is almost on an edge, where float and double may rightly
        // disagree, so such rounds are skipped.
        const double margin = std::min({uu, vv, 1 - uu - vv});
        if (std::fabs(margin) < 1e-3) {
            continue;
        }
        float t, u, v;
        const bool hit = math::RayTriangleIntersect(a, b, c, o, d, t, u, v);
        ASSERT_EQ(hit, margin > 0) << i;
        if (hit) {
            ++hits;
            // The tolerance grows with the distance: at tt = 9 it is 0.01.
            EXPECT_NEAR(t, tt, 1e-3 * (1 + std::fabs(tt)));
            EXPECT_NEAR(u, uu, 1e-3);
            EXPECT_NEAR(v, vv, 1e-3);
        }
    }
    EXPECT_GT(hits, 1000);
}

// Reference in double: the point's projection on the plane when it falls inside, else the nearest edge point.
double ReferenceDistanceSq(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& q) {
    using V = std::array<double, 3>;
    auto sub = [](const V& x, const V& y) { return V{x[0] - y[0], x[1] - y[1], x[2] - y[2]}; };
    auto dot = [](const V& x, const V& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    auto cross = [](const V& x, const V& y) {
        return V{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    };
    const V A{a.x, a.y, a.z}, B{b.x, b.y, b.z}, C{c.x, c.y, c.z}, P{q.x, q.y, q.z};
    auto segment = [&](const V& s, const V& e) {
        const V se = sub(e, s), sp = sub(P, s);
        // f is the position of the nearest point along the line, held to 0..1 so that it stays
        // between the ends. The two ends must differ, or this divides zero by zero.
        double f = dot(sp, se) / dot(se, se);
        f = std::clamp(f, 0.0, 1.0);
        const V d{sp[0] - f * se[0], sp[1] - f * se[1], sp[2] - f * se[2]};
        return dot(d, d);
    };
    double best = std::min({segment(A, B), segment(B, C), segment(C, A)});
    const V n = cross(sub(B, A), sub(C, A));
    // n is not normalised, so h counts multiples of n and the squared distance is h * h * dot(n,
    // n). With corners (0, 0, 0), (2, 0, 0), (0, 2, 0) and P = (0.5, 0.5, 3), n is (0, 0, 4), h =
    // 12 / 16 = 0.75 and the result is 0.5625 * 16 = 9.
    const double h = dot(sub(P, A), n) / dot(n, n);
    const V proj{P[0] - h * n[0], P[1] - h * n[1], P[2] - h * n[2]};
    // The projection is inside when it lies on the inner side of each edge. Comparing with n makes
    // this independent of the winding of the corners.
    const bool inside = dot(cross(sub(B, A), sub(proj, A)), n) >= 0 && dot(cross(sub(C, B), sub(proj, B)), n) >= 0 &&
                        dot(cross(sub(A, C), sub(proj, C)), n) >= 0;
    if (inside) {
        best = std::min(best, h * h * dot(n, n));
    }
    return best;
}

TEST(PointTriangleDistanceSq, MatchesAnIndependentReferenceInEveryRegion) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> any(-4, 4);
    for (int i = 0; i < 50000; ++i) {
        const Vec3 a{any(rng), any(rng), any(rng)}, b{any(rng), any(rng), any(rng)}, c{any(rng), any(rng), any(rng)};
        const Vec3 p{any(rng), any(rng), any(rng)};
        const double expected = ReferenceDistanceSq(a, b, c, p);
        ASSERT_NEAR(math::PointTriangleDistanceSq(a, b, c, p), expected, 1e-3 * (1 + expected)) << i;
    }
}

TEST(PointTriangleDistanceSq, ExactCases) {
    const Vec3 a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
    EXPECT_EQ(math::PointTriangleDistanceSq(a, b, c, Vec3{0.5f, 0.5f, 3}), 9); // above the inside
    EXPECT_EQ(math::PointTriangleDistanceSq(a, b, c, Vec3{-1, -1, 0}), 2);     // beyond corner a
    EXPECT_EQ(math::PointTriangleDistanceSq(a, b, c, Vec3{1, -2, 0}), 4);      // beyond edge a-b
    // The nearest point is (1, 1, 0), the middle of the edge.
    EXPECT_EQ(math::PointTriangleDistanceSq(a, b, c, Vec3{2, 2, 0}), 2);       // beyond edge b-c
    EXPECT_EQ(math::PointTriangleDistanceSq(a, b, c, Vec3{0.5f, 0.5f, 0}), 0); // on it
    // No area: the distance to the segment the corners lie on.
    EXPECT_EQ(math::PointTriangleDistanceSq(a, b, Vec3{1, 0, 0}, Vec3{1, 3, 0}), 9);
    // With the three corners in one place, only the distance to that point is left: 2 * 2 = 4.
    EXPECT_EQ(math::PointTriangleDistanceSq(a, a, a, Vec3{0, 0, 2}), 4);
}

} // namespace
