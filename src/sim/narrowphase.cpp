// The narrow-phase tests between scene objects: a ray against a bounding sphere, a ray against a mesh collision
// tree and a sphere against a mesh collision tree. The cached world bounding spheres reject most pairs before any
// tree is read. A child that owns a collision record is tested as a pair of its own; children without one are
// searched as part of their parent, which is how one collision node covers a whole subtree.
#include <cfloat>
#include <cmath>

#include "math/quaternion.h"
#include "math/vector.h"
#include "sim/collmgr.h"
#include "world/obj.h"

namespace sim {
namespace {

// Squared distance from the point to the ray's line, or to its origin when the point lies behind it.
float RayPointDistanceSq(const CollisionRay& ray, const math::Vec3& p) {
    const math::Vec3 w{p.x - ray.origin.x, p.y - ray.origin.y, p.z - ray.origin.z};
    const float s = math::Vec3Dot(w, ray.direction);
    if (s <= 0.0f)
        return math::Vec3Dot(w, w);
    // f is the foot of the perpendicular in direction lengths. For direction (10, 0, 0) from the
    // zero point and p = (40, 3, 0), s = 400, f = 4 and the result is 9: the segment's far end is
    // no bound. A zero direction gives s = 0 and has returned before this division.
    const float f = s / math::Vec3Dot(ray.direction, ray.direction);
    const math::Vec3 q{w.x - ray.direction.x * f, w.y - ray.direction.y * f, w.z - ray.direction.z * f};
    return math::Vec3Dot(q, q);
}

bool MissesSphere(const CollisionRay& ray, const math::BoundingSphere& sphere) {
    return RayPointDistanceSq(ray, sphere.centre) > sphere.radius * sphere.radius;
}

math::BoundingSphere WorldSphereOf(const world::CObj& object) {
    math::BoundingSphere s = object.GetLocalBoundingSphere();
    s.Transform(object.GetRotation(), object.GetPosition(), object.GetScale());
    return s;
}

// The half-line meets the sphere: the distances of its two intersections, the near one first.
bool HalfLineRoots(const CollisionRay& ray, const math::BoundingSphere& sphere, float& t) {
    const math::Vec3 oc{ray.origin.x - sphere.centre.x, ray.origin.y - sphere.centre.y, ray.origin.z - sphere.centre.z};
    const float a = math::Vec3Dot(ray.direction, ray.direction);
    // b is half the usual linear coefficient, so the roots are (-b - root) / a and (-b + root) /
    // a, counted in direction lengths. For direction (2, 0, 0) from the zero point and a sphere of
    // radius 2 at x = 10: a = 4, b = -20, e = 96, disc = 16, and the near root (20 - 4) / 4 = 4
    // means x = 8.
    const float b = math::Vec3Dot(oc, ray.direction);
    const float e = math::Vec3Dot(oc, oc) - sphere.radius * sphere.radius;
    const float disc = b * b - a * e;
    if (disc > 0.0f) {
        const float root = std::sqrt(disc);
        const float near = (-b - root) / a;
        if (near >= 0.0f) {
            t = near;
            return true;
        }
        // With the near root behind the origin, a far root ahead means that the origin is inside
        // the sphere, and the exit point counts.
        const float far = (-b + root) / a;
        if (far >= 0.0f) {
            t = far;
            return true;
        }
        return false;
    }
    // The line touches the sphere in one point. A zero direction also arrives here, with a and b
    // zero; -b / a is then NaN, the comparison fails and no root is reported.
    if (disc == 0.0f && -b / a >= 0.0f) {
        t = -b / a;
        return true;
    }
    return false;
}

enum class Eligibility { Skip, Test, PassThrough };

// The order of the tests matters: parked outranks collision switched on, and a child with
// collision on is tested in full even if it is also marked to pass through to its children.
Eligibility ChildEligibility(const world::CObj& child) {
    if (child.IsCollisionNode())
        return Eligibility::Skip;
    if (child.objectFlags & world::objflag::Parked)
        return Eligibility::Skip;
    if (child.objectFlags & world::objflag::CollisionOn)
        return Eligibility::Test;
    if (child.objectFlags & world::objflag::CollisionThroughChildren)
        return Eligibility::PassThrough;
    return Eligibility::Skip;
}

// A binary tree with n leaves, each parent having two children, has 2n - 1 nodes, so 4 triangles
// need 7. With other counts the object's own mesh is passed over, but its children are still
// searched.
bool UsableTree(const mesh::CollisionTree* tree) {
    return tree != nullptr && tree->IsBuilt() && tree->NodeCount() == 2 * tree->TriangleCount() - 1;
}

} // namespace

bool CCollMgr::SpheresOverlap(const math::BoundingSphere& a, const math::BoundingSphere& b) {
    const math::Vec3 d{a.centre.x - b.centre.x, a.centre.y - b.centre.y, a.centre.z - b.centre.z};
    const float r = a.radius + b.radius;
    return math::Vec3Dot(d, d) <= r * r;
}

// Rows 0-2: the rotation's rows times k = 1 / scale (0 for a scale not above 0); row 3: the position with 1, or
// with k for the sphere query.
bool CCollMgr::FillFrame(world::CObj& object, bool sphereFactor, math::Mat4& frame) const {
    math::Mat3 r;
    math::QuatRotationMatrix(object.GetRotation(), r);
    const float s = object.GetScale();
    const float k = s > 0.0f ? 1.0f / s : 0.0f;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            frame.m[row][col] = r.m[row][col] * k;
        frame.m[row][3] = 0.0f;
    }
    const math::Vec3& p = object.GetPosition();
    frame.m[3][0] = p.x;
    frame.m[3][1] = p.y;
    frame.m[3][2] = p.z;
    frame.m[3][3] = sphereFactor ? k : 1.0f;
    return true;
}

void CCollMgr::RayChildLoop(world::CObj& object, bool spheres) {
    // Either bit of 0x0C has children tested in full whatever their eligibility, parked ones and
    // those with collision off included; collision nodes still stay out.
    const bool everyChild = (searchMode & 0x0C) != 0;
    for (core::CBase* c : object.GetChildren()) {
        world::CObj* child = world::AsObj(c);
        if (child == nullptr || child->IsCollisionNode())
            continue;
        const Eligibility e = ChildEligibility(*child);
        if (e == Eligibility::Test || everyChild) {
            if (spheres)
                CollideRaySphere(*child);
            else
                CollideRayTree(*child);
            if (StopAtFirst())
                return;
        } else if (e == Eligibility::PassThrough) {
            if (spheres)
                CollideRaySphereChildren(*child);
            else
                CollideRayTreeChildren(*child);
        }
    }
}

void CCollMgr::CollideRayTree(world::CObj& object) {
    // A miss here drops the object with its whole subtree, so the cached world sphere has to
    // enclose the children too.
    if (MissesSphere(ray, object.GetWorldSphere()))
        return;
    scratchSphere_ = WorldSphereOf(object);
    float t = 0;
    const mesh::CollisionTree* tree = object.GetCollisionMesh();
    // This sphere decides about the object's own mesh alone; when the ray misses it, the children
    // are still searched below.
    if (HalfLineRoots(ray, scratchSphere_, t) && UsableTree(tree)) {
        FillFrame(object, false, scratchMatrix_);
        rayQuery_.Begin(ray.origin, ray.direction, scratchMatrix_, tree);
        rayQuery_.mode = searchMode;
        rayQuery_.Descend(0);
        if (rayQuery_.hit && !rayQuery_.hits.empty()) {
            hit = true;
            const mesh::TriangleHit& h = rayQuery_.hits.front();
            // The frame is divided by the scale, so h.t is measured in the mesh's units: with
            // scale 2, an h.t of 5 is 10 in the world.
            const float distance = h.t * object.GetScale();
            // Only a nearer hit replaces the stored contact, while hit is set either way. The
            // caller must therefore point second at a side and start its distance at the greatest
            // one wanted.
            if (contact.second->distance > distance) {
                world::ContactSide& side = *contact.second;
                side.object = &object;
                side.triangle = h.triangle;
                side.distance = distance;
                side.u = h.u;
                side.v = h.v;
                contact.distance = distance;
                // A zero direction cannot reach the divisions below, because HalfLineRoots finds
                // no root for it.
                const float length = math::Vec3Length(ray.direction);
                contact.point = math::Vec3{ray.origin.x + ray.direction.x / length * distance,
                                           ray.origin.y + ray.direction.y / length * distance,
                                           ray.origin.z + ray.direction.z / length * distance};
                // Rotation alone turns the normal to world axes, since a single scale for all axes
                // leaves its direction unchanged.
                math::Mat3 r;
                math::QuatRotationMatrix(object.GetRotation(), r);
                const math::Vec3 n = rayQuery_.HitNormal();
                math::Vec3MulMat3(contact.normal, r, n);
            }
        }
    }
    if (StopAtFirst())
        return;
    RayChildLoop(object, false);
}

// For an object that is passed through: its cached sphere can rule out the subtree, but the object
// itself never becomes the contact.
void CCollMgr::CollideRayTreeChildren(world::CObj& object) {
    if (MissesSphere(ray, object.GetWorldSphere()) || StopAtFirst())
        return;
    RayChildLoop(object, false);
}

void CCollMgr::CollideRaySphere(world::CObj& object) {
    if (MissesSphere(ray, object.GetWorldSphere()))
        return;
    scratchSphere_ = WorldSphereOf(object);
    float t = 0;
    if (HalfLineRoots(ray, scratchSphere_, t)) {
        // No bound at the segment's far end: a sphere the half-line meets beyond the ray's position counts.
        const math::Vec3 q{ray.direction.x * t, ray.direction.y * t, ray.direction.z * t};
        // t counts direction lengths, so a direction of length 10 with t = 0.5 gives a distance of
        // 5. The sphere search keeps its limit in contact.distance and fills in no triangle or
        // normal; at equal distance the later object replaces the earlier one.
        const float distanceSq = math::Vec3Dot(q, q);
        if (distanceSq <= contact.distance * contact.distance) {
            hit = true;
            contact.second->object = &object;
            contact.distance = std::sqrt(distanceSq);
            const float length = math::Vec3Length(ray.direction);
            contact.point = math::Vec3{ray.origin.x + ray.direction.x / length * contact.distance,
                                       ray.origin.y + ray.direction.y / length * contact.distance,
                                       ray.origin.z + ray.direction.z / length * contact.distance};
        }
    }
    if (StopAtFirst())
        return;
    RayChildLoop(object, true);
}

void CCollMgr::CollideRaySphereChildren(world::CObj& object) {
    if (MissesSphere(ray, object.GetWorldSphere()) || StopAtFirst())
        return;
    RayChildLoop(object, true);
}

void CCollMgr::CollideSphereTree(world::CObj& a, world::CObj& b, bool swapped) {
    if (!SpheresOverlap(a.GetWorldSphere(), b.GetWorldSphere()))
        return;
    const math::BoundingSphere& local = a.GetLocalBoundingSphere();
    const mesh::CollisionTree* tree = b.GetCollisionMesh();
    // An object with next to no sphere of its own has nothing to test against the mesh, but its
    // children may.
    if (UsableTree(tree) && local.radius > 1e-6f) {
        scratchSphere_ = WorldSphereOf(a);
        FillFrame(b, true, scratchMatrix_);
        sphereQuery_.Begin(scratchSphere_, scratchMatrix_, tree);
        // The first triangle touched settles the pair, since only the two objects are recorded,
        // with no distance to compare.
        sphereQuery_.mode = mesh::SphereTreeQuery::kFirstHit;
        sphereQuery_.Descend(0);
        if (sphereQuery_.hit) {
            // a is the sphere and b the mesh throughout; swapped means that a belongs on the
            // contact's second side. A hit ends the pair without searching the children.
            hit = true;
            (swapped ? contact.second : contact.first)->object = &a;
            (swapped ? contact.first : contact.second)->object = &b;
            return;
        }
    }
    CollideSphereTreeChildren(a, b, swapped);
}

void CCollMgr::CollideSphereTreeChildren(world::CObj& a, world::CObj& b, bool swapped) {
    if (!SpheresOverlap(a.GetWorldSphere(), b.GetWorldSphere()))
        return;
    const bool aKids = !a.GetChildren().empty();
    const bool bKids = !b.GetChildren().empty();
    // Each child of a side: tested in full, or passed through to its own children. False: stop everything.
    const auto sphereSide = [&](world::CObj& other) {
        for (core::CBase* c : a.GetChildren()) {
            world::CObj* child = world::AsObj(c);
            if (child == nullptr)
                continue;
            const Eligibility e = ChildEligibility(*child);
            if (e == Eligibility::Test)
                CollideSphereTree(*child, other, swapped);
            else if (e == Eligibility::PassThrough)
                CollideSphereTreeChildren(*child, other, swapped);
            else
                continue;
            if (StopAtFirst())
                return false;
        }
        return true;
    };
    const auto treeSide = [&](world::CObj& sphere) {
        for (core::CBase* c : b.GetChildren()) {
            world::CObj* child = world::AsObj(c);
            if (child == nullptr)
                continue;
            const Eligibility e = ChildEligibility(*child);
            if (e == Eligibility::Test)
                CollideSphereTree(sphere, *child, swapped);
            else if (e == Eligibility::PassThrough)
                CollideSphereTreeChildren(sphere, *child, swapped);
            else
                continue;
            if (StopAtFirst())
                return false;
        }
        return true;
    };
    // When both sides have children and a's sphere is the larger, a's children meet b first, then
    // a meets b's children unless the first pass said stop. With no children on either side
    // treeSide loops over nothing, which ends the recursion.
    if (aKids && bKids && a.GetWorldSphere().radius > b.GetWorldSphere().radius) {
        if (sphereSide(b))
            treeSide(a);
    } else if (aKids) {
        sphereSide(b);
    } else {
        treeSide(a);
    }
}

} // namespace sim
