#pragma once
// The three geometric tests that every triangle-based collision query shares: where a ray enters a box, where a
// ray meets a triangle, and how far a point lies from a triangle. The mesh collision trees and the terrain test
// both use them, so that a ray or a sphere hits the same triangle the same way whichever structure holds it.
//
// The ray and box tests are inline: they run once per visited tree node.
#include "math/float4.h"
#include "math/types.h"

namespace math {

typedef int Int4 __attribute__((vector_size(16)));

// RayBoxIntersect on four-float lanes (x, y, z and a fourth lane that is ignored, so boxes can be loaded straight
// from memory). Selects stand in for branches: a tree walk runs this once per node, on data the branch
// predictor cannot guess. Each lane does exactly the scalar arithmetic of its axis.
inline bool RayBoxIntersect4(const Float4& boxMin, const Float4& boxMax, const Float4& origin, const Float4& direction,
                             const Float4& inverseDirection, Float4& entry) {
    const Int4 below = origin < boxMin;
    const Int4 outside = below | (origin > boxMax);
    // The candidate plane of each axis the origin lies outside of, and the distance to it; -1 elsewhere.
    const Float4 plane = below ? boxMin : boxMax;
    const Float4 t = outside ? (plane - origin) * inverseDirection : Float4{-1, -1, -1, -1};
    const bool y = t[1] > t[0];
    const float best = y ? t[1] : t[0];
    const bool z = t[2] > best;
    const float tFace = z ? t[2] : best;
    const int face = z ? 2 : (y ? 1 : 0);
    const Float4 e = origin + tFace * direction;
    const Int4 isFace = Int4{0, 1, 2, 3} == face;
    const Int4 missed = ((e < boxMin) | (e > boxMax)) & ~isFace;
    const bool inside = (outside[0] | outside[1] | outside[2]) == 0;
    const bool enters = !(tFace <= 0) && (missed[0] | missed[1] | missed[2]) == 0;
    entry = inside ? origin : (isFace ? plane : e);
    return inside || enters;
}

// Where the ray origin + t * direction (t > 0) enters the closed box, by the candidate-plane method: on each axis
// where the origin lies outside the box the near face is a candidate, and the candidate reached last is the entry
// face. inverseDirection holds 1 / direction per component, 0 where the component is 0. A ray starting inside
// the box enters at its origin. A ray that reaches its entry face at t = 0 (running along that face's plane)
// does not enter. Ties between candidates go to the earlier axis. entry is left as it was when the ray misses.
inline bool RayBoxIntersect(const Vec3& boxMin, const Vec3& boxMax, const Vec3& origin, const Vec3& direction,
                            const Vec3& inverseDirection, Vec3& entry) {
    Float4 at;
    if (!RayBoxIntersect4(Float4{boxMin.x, boxMin.y, boxMin.z, 0}, Float4{boxMax.x, boxMax.y, boxMax.z, 0},
                          Float4{origin.x, origin.y, origin.z, 0}, Float4{direction.x, direction.y, direction.z, 0},
                          Float4{inverseDirection.x, inverseDirection.y, inverseDirection.z, 0}, at)) {
        return false;
    }
    entry = Vec3{at[0], at[1], at[2]};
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

// Squared distance from `point` to the solid triangle a, b, c: the inside, the edges and the corners all count.
// A degenerate triangle (its corners in a line) falls back to its edges, so callers need no special case.
float PointTriangleDistanceSq(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& point);

} // namespace math
