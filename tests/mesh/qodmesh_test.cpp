/*
 * Checks when a mesh read from bytes gets a collision tree and what that does to its bounding
 * sphere. Each written mesh goes through WriteQod and ParseQod before BuildCollisionTree is called
 * on it. From 3.03 on the tree points into the mesh's own collision arrays; below that it is built
 * from the render triangles and owns copies. Meshes with no triangles to build from and generated
 * shapes get no tree.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/qodmesh.h"
#include "mesh/qodreader.h"
#include "mesh/shapes.h"
#include "support/qodwriter.h"

namespace {

using testsupport::MakeQuadMesh;
using testsupport::QodWriterMesh;
using testsupport::WriteQod;

// ASSERT cannot be used in a function that returns a value, so a failed parse is only recorded.
// The empty mesh then stands in, since meshes[0] would not exist.
mesh::QodMesh ParseOne(uint32_t version, const QodWriterMesh& written) {
    mesh::QodFile file;
    std::string error;
    EXPECT_TRUE(mesh::ParseQod(WriteQod(version, "f", {written}), file, error)) << error;
    return file.meshes.empty() ? mesh::QodMesh{} : std::move(file.meshes[0]);
}

bool Contains(const math::BoundingSphere& outer, const math::Vec3& p) {
    const float dx = p.x - outer.centre.x, dy = p.y - outer.centre.y, dz = p.z - outer.centre.z;
    // The slack of one part in ten thousand lets a point lying on the sphere pass despite
    // rounding.
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= outer.radius * 1.0001f;
}

TEST(MeshCollisionTree, Version303BuildsFromTheCollisionMeshAndGrowsTheSphere) {
    QodWriterMesh written = MakeQuadMesh("m");
    // A collision mesh reaching well beyond the render quad and its stored sphere.
    written.collisionVertices = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}};
    written.collisionIndices = {0, 1, 2};
    mesh::QodMesh m = ParseOne(0x303, written);
    ASSERT_TRUE(mesh::BuildCollisionTree(m));
    ASSERT_NE(m.collisionTree, nullptr);
    EXPECT_EQ(m.collisionTree->TriangleCount(), 1u);
    EXPECT_FALSE(m.collisionTree->OwnsCopies());
    EXPECT_EQ(m.collisionTree->Positions(), m.collisionVertices.data());
    EXPECT_TRUE(Contains(m.boundingSphere, math::Vec3{10, 10, 0}));
    EXPECT_TRUE(Contains(m.boundingSphere, math::Vec3{0, 0, 0}));

    // Moving the mesh keeps the tree's view of its arrays.
    mesh::QodMesh moved = std::move(m);
    // A moved std::vector hands over its allocation, so the address the tree holds stays good.
    EXPECT_EQ(moved.collisionTree->Positions(), moved.collisionVertices.data());
}

TEST(MeshCollisionTree, Version303WithoutCollisionTrianglesHasNoTree) {
    QodWriterMesh written = MakeQuadMesh("m");
    written.collisionIndices.clear();
    mesh::QodMesh m = ParseOne(0x304, written);
    const math::BoundingSphere before = m.boundingSphere;
    // The render quad is still there, so this also shows that the tree does not fall back to it.
    EXPECT_FALSE(mesh::BuildCollisionTree(m));
    EXPECT_EQ(m.collisionTree, nullptr);
    EXPECT_EQ(m.boundingSphere.radius, before.radius);
}

TEST(MeshCollisionTree, Version302BuildsFromTheRenderDataWithCopies) {
    QodWriterMesh written = MakeQuadMesh("m", 3);
    written.SetPositions({{0, 0, 3}, {0, 1, 3}, {1, 1, 3}, {1, 0, 3}}, 0x152);
    written.bounds = {0.5f, 0.5f, 3, 0.1f, 0, 0, 3, 1, 1, 3}; // a sphere too small for the quad
    mesh::QodMesh m = ParseOne(0x302, written);
    ASSERT_TRUE(mesh::BuildCollisionTree(m));
    EXPECT_TRUE(m.collisionTree->OwnsCopies());
    EXPECT_EQ(m.collisionTree->TriangleCount(), 2u);
    EXPECT_EQ(m.collisionTree->Root().boxMax.x, 1);
    EXPECT_EQ(m.collisionTree->Root().boxMin.z, 3);
    // From the centre (0.5, 0.5, 3) to a corner is sqrt(0.25 + 0.25), about 0.707, in place of the
    // stored 0.1.
    EXPECT_NEAR(m.boundingSphere.radius, std::sqrt(0.5f), 1e-6);
    EXPECT_TRUE(Contains(m.boundingSphere, math::Vec3{1, 1, 3}));
}

TEST(MeshCollisionTree, LibraryMeshesKeepTheirComputedBounds) {
    mesh::QodMesh m = ParseOne(0x301, MakeQuadMesh("m"));
    const math::BoundingSphere before = m.boundingSphere;
    ASSERT_TRUE(mesh::BuildCollisionTree(m));
    EXPECT_TRUE(m.collisionTree->OwnsCopies());
    EXPECT_EQ(m.collisionTree->NodeCount(), 3u);
    // The sphere the reader computed already reaches the farthest vertex, so the build finds
    // nothing to grow.
    EXPECT_EQ(m.boundingSphere.radius, before.radius);
    EXPECT_EQ(m.boundingSphere.centre.x, before.centre.x);
}

TEST(MeshCollisionTree, ShapesAndEmptyMeshesHaveNone) {
    mesh::QodMesh sphere;
    std::string error;
    ASSERT_TRUE(mesh::CreateSphereMesh("s", 1, 8, 8, sphere, error));
    EXPECT_FALSE(mesh::BuildCollisionTree(sphere));
    QodWriterMesh empty;
    mesh::QodMesh m = ParseOne(0x302, empty);
    EXPECT_FALSE(mesh::BuildCollisionTree(m));
}

} // namespace
