/*
 * Chooses the geometry a mesh collides with by its file version, builds the tree over it, and
 * hands the mesh that tree only once the build has succeeded.
 */
#include "mesh/qodmesh.h"

#include <cmath>

namespace mesh {

bool BuildCollisionTree(QodMesh& mesh) {
    // Dropped first, so every false return below leaves the mesh with no tree and its bounding
    // sphere unchanged.
    mesh.collisionTree.reset();
    if (mesh.version == 0) {
        return false;
    }
    auto tree = std::make_unique<CollisionTree>();
    bool built = false;
    if (mesh.version >= kQodVersion303) {
        // There is no falling back on the render triangles here: with either collision array
        // empty, the mesh goes without a tree.
        if (mesh.collisionVertices.empty() || mesh.collisionIndices.empty()) {
            return false;
        }
        CollisionTriangleSource source(
            mesh.collisionVertices.data(), static_cast<uint32_t>(mesh.collisionVertices.size()), sizeof(math::Vec3),
            mesh.collisionIndices.data(), static_cast<uint32_t>(mesh.collisionIndices.size() / 3));
        built = tree->Build(&source, false);
    } else {
        if (mesh.vertices.empty() || mesh.indices.empty()) {
            return false;
        }
        CollisionTriangleSource source(mesh.vertices.data(), mesh.vertexCount, mesh.stride, mesh.indices.data(),
                                       mesh.TriangleCount());
        built = tree->Build(&source, true);
    }
    if (!built) {
        return false;
    }
    if (mesh.version >= kQodVersion302) {
        const CollisionTreeNode root = tree->Root();
        const math::Vec3& lo = root.boxMin;
        const math::Vec3& hi = root.boxMax;
        // Half the box's diagonal is the radius: corners (0, 0, 0) and (2, 4, 4) give half (1, 2,
        // 2), radius 3.
        const math::Vec3 half{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
        const math::BoundingSphere around(math::Vec3{(hi.x + lo.x) * 0.5f, (hi.y + lo.y) * 0.5f, (hi.z + lo.z) * 0.5f},
                                          std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z));
        mesh.boundingSphere.Merge(around);
    }
    mesh.collisionTree = std::move(tree);
    return true;
}

} // namespace mesh
