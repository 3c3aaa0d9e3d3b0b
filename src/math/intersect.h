#pragma once
// The three geometric tests that every triangle-based collision query shares: where a ray enters a box, where a
// ray meets a triangle, and how far a point lies from a triangle. The mesh collision trees and the terrain test
// both use them, so that a ray or a sphere hits the same triangle the same way whichever structure holds it.
//
// The ray and box tests are inline: they run once per visited tree node.
#include "math/types.h"

namespace math {

namespace detail {

inline float Axis(const Vec3& v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

inline void SetAxis(Vec3& v, int i, float value) {
    (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = value;
}

} // namespace detail

// Where the ray origin + t * direction (t > 0) enters the closed box, by the candidate-plane method: on each axis
// where the origin lies outside the box the near face is a candidate, and the candidate reached last is the entry
// face. inverseDirection holds 1 / direction per component, 0 where the component is 0. A ray starting inside
// the box enters at its origin. A ray that reaches its entry face at t = 0 (running along that face's plane)
// does not enter. Ties between candidates go to the earlier axis.
inline bool RayBoxIntersect(const Vec3& boxMin, const Vec3& boxMax, const Vec3& origin, const Vec3& direction,
                            const Vec3& inverseDirection, Vec3& entry) {
    float t[3];
    float plane[3];
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        const float o = detail::Axis(origin, i);
        const float lo = detail::Axis(boxMin, i);
        const float hi = detail::Axis(boxMax, i);
        if (o < lo) {
            plane[i] = lo;
            t[i] = (lo - o) * detail::Axis(inverseDirection, i);
            inside = false;
        } else if (o > hi) {
            plane[i] = hi;
            t[i] = (hi - o) * detail::Axis(inverseDirection, i);
            inside = false;
        } else {
            plane[i] = 0;
            t[i] = -1;
        }
    }
    if (inside) {
        entry = origin;
        return true;
    }
    int face = 0;
    if (t[1] > t[face]) {
        face = 1;
    }
    if (t[2] > t[face]) {
        face = 2;
    }
    if (t[face] <= 0) {
        return false;
    }
    Vec3 at;
    for (int j = 0; j < 3; ++j) {
        if (j == face) {
            detail::SetAxis(at, j, plane[j]);
            continue;
        }
        const float e = detail::Axis(origin, j) + t[face] * detail::Axis(direction, j);
        if (e < detail::Axis(boxMin, j) || e > detail::Axis(boxMax, j)) {
            return false;
        }
        detail::SetAxis(at, j, e);
    }
    entry = at;
    return true;
}

// Where the line origin + t * direction meets the triangle a, b, c from either side (Moller and Trumbore):
// t along the direction and the barycentric u (towards b) and v (towards c) of the hit. Edges and corners
// count as inside. A line whose direction is nearly parallel to the plane (|determinant| <= 1e-6) meets
// nothing. t may be negative: callers keep the range of t they want.
inline bool RayTriangleIntersect(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& origin, const Vec3& direction,
                                 float& t, float& u, float& v) {
    const Vec3 e1{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec3 e2{c.x - a.x, c.y - a.y, c.z - a.z};
    const Vec3 p{direction.y * e2.z - direction.z * e2.y, direction.z * e2.x - direction.x * e2.z,
                 direction.x * e2.y - direction.y * e2.x};
    const float det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
    const Vec3 s{origin.x - a.x, origin.y - a.y, origin.z - a.z};
    const float uu = s.x * p.x + s.y * p.y + s.z * p.z;
    Vec3 q;
    float vv;
    if (det > 1e-6f) {
        if (uu < 0 || uu > det) {
            return false;
        }
        q = Vec3{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
        vv = direction.x * q.x + direction.y * q.y + direction.z * q.z;
        if (vv < 0 || uu + vv > det) {
            return false;
        }
    } else if (det < -1e-6f) {
        if (uu > 0 || uu < det) {
            return false;
        }
        q = Vec3{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
        vv = direction.x * q.x + direction.y * q.y + direction.z * q.z;
        if (vv > 0 || uu + vv < det) {
            return false;
        }
    } else {
        return false;
    }
    t = (e2.x * q.x + e2.y * q.y + e2.z * q.z) / det;
    u = uu / det;
    v = vv / det;
    return true;
}

// The squared distance between the point and the closed triangle a, b, c (interior, edges and corners). A
// triangle whose corners lie on one line is measured as the segments between them.
float PointTriangleDistanceSq(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& point);

} // namespace math
