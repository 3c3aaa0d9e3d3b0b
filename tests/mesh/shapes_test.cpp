/*
 * Checks generated sphere and cylinder meshes by reading their vertices and indices back and
 * comparing them with the geometry they should describe. VertexAt turns a vertex number into a
 * position and normal, and ExpectFacesOutward uses it to test the winding and normals of a whole
 * mesh. The tests add expected counts, bounds and distances, then pass impossible sizes to check
 * the refusal and its error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mesh/meshshaders.h"
#include "mesh/shapes.h"

namespace {

using math::Vec3;

// Mirrors the start of a stored vertex, position then normal, because VertexAt copies the raw
// bytes straight into it.
struct ShapeVertex {
    Vec3 position;
    Vec3 normal;
};

// Steps by the mesh's own stride and copies the bytes out, so the vertex data needs no particular
// alignment. The index is not checked and must be below vertexCount.
ShapeVertex VertexAt(const mesh::QodMesh& m, uint32_t i) {
    ShapeVertex v;
    std::memcpy(&v, m.vertices.data() + static_cast<size_t>(i) * m.stride, sizeof v);
    return v;
}

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Clockwise seen from outside: (b - a) x (c - a) points away from the shape's axis or centre.
void ExpectFacesOutward(const mesh::QodMesh& m, bool aboutAxis) {
    for (uint32_t t = 0; t < m.TriangleCount(); ++t) {
        const Vec3 a = VertexAt(m, m.indices[3 * t]).position;
        const Vec3 b = VertexAt(m, m.indices[3 * t + 1]).position;
        const Vec3 c = VertexAt(m, m.indices[3 * t + 2]).position;
        const Vec3 e1 = Sub(b, a), e2 = Sub(c, a);
        const Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        Vec3 out{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        // A cap's normal runs along z, so its x and y parts vanish and the centroid's z, above or
        // below the centre, gives the outward direction. A degenerate triangle also lands here,
        // and its zero normal then fails the check below.
        const bool cap = aboutAxis && n.x * n.x + n.y * n.y < 1e-12f;
        if (aboutAxis && !cap) {
            out.z = 0; // the side of a cylinder faces away from the axis
        }
        ASSERT_GT(Dot(n, out), 0) << "triangle " << t;
        // The vertex normals agree with the face.
        ASSERT_GT(Dot(n, VertexAt(m, m.indices[3 * t]).normal), 0) << "triangle " << t;
    }
}

TEST(Shapes, SphereLiesOnItsRadiusWithOutwardFaces) {
    mesh::QodMesh sphere;
    std::string error;
    ASSERT_TRUE(mesh::CreateSphereMesh("ball", 2, 16, 16, sphere, error));
    EXPECT_EQ(sphere.name, "ball");
    EXPECT_EQ(sphere.fvf, mesh::kFvfPositionNormal);
    EXPECT_EQ(sphere.stride, 24u);
    // Sixteen stacks have 15 inner rings of 16 vertices plus two poles, 242 in all; two fans of 16
    // triangles and 14 bands of 32 make 480.
    EXPECT_EQ(sphere.vertexCount, 2u + 15 * 16);
    EXPECT_EQ(sphere.TriangleCount(), 2u * 16 * 15);
    ASSERT_EQ(sphere.attributeRanges.size(), 1u);
    EXPECT_EQ(sphere.attributeRanges[0], (mesh::AttributeRange{0, 0, 480, 0, sphere.vertexCount}));
    EXPECT_TRUE(sphere.materials.empty());
    EXPECT_EQ(sphere.collisionTree, nullptr);
    for (uint32_t i = 0; i < sphere.vertexCount; ++i) {
        const ShapeVertex v = VertexAt(sphere, i);
        EXPECT_NEAR(std::sqrt(Dot(v.position, v.position)), 2, 1e-5);
        EXPECT_NEAR(v.normal.x * 2, v.position.x, 1e-5);
        EXPECT_NEAR(v.normal.z * 2, v.position.z, 1e-5);
    }
    ExpectFacesOutward(sphere, false);
    EXPECT_EQ(sphere.boundingSphere.radius, 2);
    EXPECT_EQ(sphere.boundingSphere.centre.x, 0);
    EXPECT_EQ(sphere.boxMin.y, -2);
    EXPECT_EQ(sphere.boxMax.z, 2);
}

TEST(Shapes, ConeBoundsTakeTheLargerRadius) {
    mesh::QodMesh cone;
    std::string error;
    ASSERT_TRUE(mesh::CreateCylinderMesh("cone", 2, 1, 6, 32, 2, cone, error));
    // The sphere must reach the wide rim: radius 2 and half height 3 give sqrt(4 + 9).
    EXPECT_FLOAT_EQ(cone.boundingSphere.radius, 3.6055513f);
    EXPECT_EQ(cone.boxMin.x, -2);
    EXPECT_EQ(cone.boxMax.y, 2);
    EXPECT_EQ(cone.boxMin.z, -3);
    EXPECT_EQ(cone.boxMax.z, 3);
    EXPECT_EQ(cone.TriangleCount(), 2u * 32 * 2 + 2 * 32);
    for (uint32_t i = 0; i < cone.vertexCount; ++i) {
        const ShapeVertex v = VertexAt(cone, i);
        const float r = std::sqrt(v.position.x * v.position.x + v.position.y * v.position.y);
        // Radius 2 at the bottom (z = -3) narrowing to 1 at the top; cap centres on the axis.
        if (r > 1e-6f) {
            EXPECT_NEAR(r, 2 - (v.position.z + 3) / 6, 1e-5) << i;
        }
        EXPECT_NEAR(Dot(v.normal, v.normal), 1, 1e-5);
    }
    ExpectFacesOutward(cone, true);
}

TEST(Shapes, DefaultSphereIsAUnitBall) {
    mesh::QodMesh sphere;
    mesh::CreateDefaultSphereMesh(sphere);
    EXPECT_EQ(sphere.name, "q_sphere");
    EXPECT_EQ(sphere.vertexCount, 2u + 15 * 16);
    EXPECT_EQ(sphere.boundingSphere.radius, 1);
}

TEST(Shapes, DefaultCylinderIsAUnitTube) {
    mesh::QodMesh cylinder;
    mesh::CreateDefaultCylinderMesh(cylinder);
    EXPECT_EQ(cylinder.name, "q_cylinder");
    EXPECT_EQ(cylinder.TriangleCount(), 2u * 32 * 2 + 2 * 32);
    EXPECT_FLOAT_EQ(cylinder.boundingSphere.radius, std::sqrt(1.25f));
    ExpectFacesOutward(cylinder, true);
    // Two stacks have three rings of 32, so 96 vertices are checked; a straight side has normals
    // without a z part.
    for (uint32_t i = 0; i < 3 * 32; ++i) { // the side rings come first
        EXPECT_NEAR(VertexAt(cylinder, i).normal.z, 0, 1e-6);
    }
}

TEST(Shapes, ImpossibleShapesFailWithTheirText) {
    mesh::QodMesh m;
    std::string error;
    EXPECT_FALSE(mesh::CreateSphereMesh("s", -1, 16, 16, m, error));
    EXPECT_EQ(error, mesh::kCreateSphereError);
    EXPECT_FALSE(mesh::CreateSphereMesh("s", 1, 1, 16, m, error));
    EXPECT_FALSE(mesh::CreateSphereMesh("s", NAN, 16, 16, m, error));
    // 999 rings of 1000 vertices plus two poles make 999002, far above the 65536 vertices a 16-bit
    // index can reach.
    EXPECT_FALSE(mesh::CreateSphereMesh("s", 1, 1000, 1000, m, error)) << "beyond 16-bit indices";
    error.clear();
    EXPECT_FALSE(mesh::CreateCylinderMesh("c", 1, 1, -1, 32, 2, m, error));
    EXPECT_EQ(error, mesh::kCreateCylinderError);
    EXPECT_FALSE(mesh::CreateCylinderMesh("c", 1, 1, 1, 32, 0, m, error));
    EXPECT_FALSE(mesh::CreateCylinderMesh("c", 1, INFINITY, 1, 32, 1, m, error));
}

} // namespace
