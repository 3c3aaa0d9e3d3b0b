#include "math/intersect.h"

#include <algorithm>
#include <cmath>

#include "math/vector.h"

namespace math {

namespace {

float PointSegmentDistanceSq(const Vec3& a, const Vec3& b, const Vec3& point) {
    const Vec3 ab = b - a;
    const Vec3 ap = point - a;
    const float length2 = Dot(ab, ab);
    float s = 0;
    if (length2 > 0) {
        s = std::clamp(Dot(ap, ab) / length2, 0.0f, 1.0f);
    }
    const Vec3 d{ap.x - s * ab.x, ap.y - s * ab.y, ap.z - s * ab.z};
    return Dot(d, d);
}

} // namespace

// The triangle is a + s * e0 + t * e1 with s, t >= 0 and s + t <= 1. The squared distance is a quadratic in
// (s, t); its free minimum falls in one of seven regions around the triangle (the inside, three beyond the
// edges, three beyond the corners), and each region has its own constrained minimum on the boundary.
float PointTriangleDistanceSq(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& point) {
    const Vec3 diff = a - point;
    const Vec3 e0 = b - a;
    const Vec3 e1 = c - a;
    const float a00 = Dot(e0, e0);
    const float a01 = Dot(e0, e1);
    const float a11 = Dot(e1, e1);
    const float b0 = Dot(diff, e0);
    const float b1 = Dot(diff, e1);
    const float c0 = Dot(diff, diff);
    const float det = std::fabs(a00 * a11 - a01 * a01);
    if (det == 0) {
        // No area: the closed triangle is the union of its edges.
        return std::min({PointSegmentDistanceSq(a, b, point), PointSegmentDistanceSq(b, c, point),
                         PointSegmentDistanceSq(c, a, point)});
    }
    float s = a01 * b1 - a11 * b0;
    float t = a01 * b0 - a00 * b1;
    float distance;

    // Minimum along the edge s = 0 (a to c), along t = 0 (a to b), and inside.
    auto edgeS0 = [&]() {
        s = 0;
        if (b1 >= 0) {
            t = 0;
            distance = c0;
        } else if (-b1 >= a11) {
            t = 1;
            distance = a11 + 2 * b1 + c0;
        } else {
            t = -b1 / a11;
            distance = b1 * t + c0;
        }
    };
    auto edgeT0 = [&]() {
        t = 0;
        if (b0 >= 0) {
            s = 0;
            distance = c0;
        } else if (-b0 >= a00) {
            s = 1;
            distance = a00 + 2 * b0 + c0;
        } else {
            s = -b0 / a00;
            distance = b0 * s + c0;
        }
    };
    auto general = [&]() { return s * (a00 * s + a01 * t + 2 * b0) + t * (a01 * s + a11 * t + 2 * b1) + c0; };

    if (s + t <= det) {
        if (s < 0) {
            if (t < 0) {
                // Beyond corner a: on whichever of the two edges meeting there the distance still falls.
                if (b0 < 0) {
                    edgeT0();
                } else {
                    edgeS0();
                }
            } else {
                edgeS0();
            }
        } else if (t < 0) {
            edgeT0();
        } else {
            const float inverse = 1 / det;
            s *= inverse;
            t *= inverse;
            distance = general();
        }
    } else if (s < 0) {
        // Beyond corner c: edge b-c or edge a-c.
        const float tmp0 = a01 + b0;
        const float tmp1 = a11 + b1;
        if (tmp1 > tmp0) {
            const float numer = tmp1 - tmp0;
            const float denom = a00 - 2 * a01 + a11;
            if (numer >= denom) {
                s = 1;
                t = 0;
                distance = a00 + 2 * b0 + c0;
            } else {
                s = numer / denom;
                t = 1 - s;
                distance = general();
            }
        } else {
            s = 0;
            if (tmp1 <= 0) {
                t = 1;
                distance = a11 + 2 * b1 + c0;
            } else if (b1 >= 0) {
                t = 0;
                distance = c0;
            } else {
                t = -b1 / a11;
                distance = b1 * t + c0;
            }
        }
    } else if (t < 0) {
        // Beyond corner b: edge b-c or edge a-b.
        const float tmp0 = a01 + b1;
        const float tmp1 = a00 + b0;
        if (tmp1 > tmp0) {
            const float numer = tmp1 - tmp0;
            const float denom = a00 - 2 * a01 + a11;
            if (numer >= denom) {
                t = 1;
                s = 0;
                distance = a11 + 2 * b1 + c0;
            } else {
                t = numer / denom;
                s = 1 - t;
                distance = general();
            }
        } else {
            t = 0;
            if (tmp1 <= 0) {
                s = 1;
                distance = a00 + 2 * b0 + c0;
            } else if (b0 >= 0) {
                s = 0;
                distance = c0;
            } else {
                s = -b0 / a00;
                distance = b0 * s + c0;
            }
        }
    } else {
        // Beyond edge b-c.
        const float numer = a11 + b1 - a01 - b0;
        if (numer <= 0) {
            s = 0;
            t = 1;
            distance = a11 + 2 * b1 + c0;
        } else {
            const float denom = a00 - 2 * a01 + a11;
            if (numer >= denom) {
                s = 1;
                t = 0;
                distance = a00 + 2 * b0 + c0;
            } else {
                s = numer / denom;
                t = 1 - s;
                distance = general();
            }
        }
    }
    return std::fabs(distance);
}

} // namespace math
