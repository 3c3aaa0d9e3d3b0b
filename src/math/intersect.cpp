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

// The squared distance from a point to a + s * e0 + t * e1, a quadratic in (s, t):
// a00 s^2 + 2 a01 s t + a11 t^2 + 2 b0 s + 2 b1 t + c0. Its minimum on each piece of the triangle's boundary.
struct TriangleDistanceQuadratic {
    float a00, a01, a11, b0, b1, c0;

    float At(float s, float t) const {
        return s * (a00 * s + a01 * t + 2 * b0) + t * (a01 * s + a11 * t + 2 * b1) + c0;
    }

    // Along the edge s = 0, from a to c.
    float AlongEdgeAC() const {
        if (b1 >= 0) {
            return c0;
        }
        if (-b1 >= a11) {
            return a11 + 2 * b1 + c0;
        }
        const float t = -b1 / a11;
        return b1 * t + c0;
    }

    // Along the edge t = 0, from a to b.
    float AlongEdgeAB() const {
        if (b0 >= 0) {
            return c0;
        }
        if (-b0 >= a00) {
            return a00 + 2 * b0 + c0;
        }
        const float s = -b0 / a00;
        return b0 * s + c0;
    }

    // Beyond corner c: on edge b-c or edge a-c.
    float BeyondCornerC() const {
        const float tmp0 = a01 + b0;
        const float tmp1 = a11 + b1;
        if (tmp1 > tmp0) {
            const float numer = tmp1 - tmp0;
            const float denom = a00 - 2 * a01 + a11;
            if (numer >= denom) {
                return a00 + 2 * b0 + c0;
            }
            const float s = numer / denom;
            return At(s, 1 - s);
        }
        if (tmp1 <= 0) {
            return a11 + 2 * b1 + c0;
        }
        if (b1 >= 0) {
            return c0;
        }
        const float t = -b1 / a11;
        return b1 * t + c0;
    }

    // Beyond corner b: on edge b-c or edge a-b.
    float BeyondCornerB() const {
        const float tmp0 = a01 + b1;
        const float tmp1 = a00 + b0;
        if (tmp1 > tmp0) {
            const float numer = tmp1 - tmp0;
            const float denom = a00 - 2 * a01 + a11;
            if (numer >= denom) {
                return a11 + 2 * b1 + c0;
            }
            const float t = numer / denom;
            return At(1 - t, t);
        }
        if (tmp1 <= 0) {
            return a00 + 2 * b0 + c0;
        }
        if (b0 >= 0) {
            return c0;
        }
        const float s = -b0 / a00;
        return b0 * s + c0;
    }

    // Beyond edge b-c: on that edge.
    float BeyondEdgeBC() const {
        const float numer = a11 + b1 - a01 - b0;
        if (numer <= 0) {
            return a11 + 2 * b1 + c0;
        }
        const float denom = a00 - 2 * a01 + a11;
        if (numer >= denom) {
            return a00 + 2 * b0 + c0;
        }
        const float s = numer / denom;
        return At(s, 1 - s);
    }
};

} // namespace

// The triangle is a + s * e0 + t * e1 with s, t >= 0 and s + t <= 1. The squared distance is a quadratic in
// (s, t); its free minimum falls in one of seven regions around the triangle (the inside, three beyond the
// edges, three beyond the corners), and each region has its own constrained minimum on the boundary.
float PointTriangleDistanceSq(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& point) {
    const Vec3 diff = a - point;
    const Vec3 e0 = b - a;
    const Vec3 e1 = c - a;
    const TriangleDistanceQuadratic q{Dot(e0, e0),   Dot(e0, e1),   Dot(e1, e1),
                                      Dot(diff, e0), Dot(diff, e1), Dot(diff, diff)};
    const float det = std::fabs(q.a00 * q.a11 - q.a01 * q.a01);
    if (det == 0) {
        // No area: the closed triangle is the union of its edges.
        return std::min({PointSegmentDistanceSq(a, b, point), PointSegmentDistanceSq(b, c, point),
                         PointSegmentDistanceSq(c, a, point)});
    }
    // The free minimum, scaled by det.
    const float s = q.a01 * q.b1 - q.a11 * q.b0;
    const float t = q.a01 * q.b0 - q.a00 * q.b1;
    float distance;
    if (s + t <= det) {
        if (s < 0 && t < 0) {
            // Beyond corner a: on whichever of the two edges meeting there the distance still falls.
            distance = q.b0 < 0 ? q.AlongEdgeAB() : q.AlongEdgeAC();
        } else if (s < 0) {
            distance = q.AlongEdgeAC();
        } else if (t < 0) {
            distance = q.AlongEdgeAB();
        } else {
            const float inverse = 1 / det;
            distance = q.At(s * inverse, t * inverse);
        }
    } else if (s < 0) {
        distance = q.BeyondCornerC();
    } else if (t < 0) {
        distance = q.BeyondCornerB();
    } else {
        distance = q.BeyondEdgeBC();
    }
    return std::fabs(distance);
}

} // namespace math
