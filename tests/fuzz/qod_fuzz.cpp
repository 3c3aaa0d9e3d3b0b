// The QOD mesh reader on arbitrary bytes: mesh files arrive inside downloaded packs. A damaged file gives an error
// text; every mesh a file gives, whole or up to the damage, has arrays that agree with each other, and its
// collision tree builds and answers queries without reading outside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mesh/qodreader.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckMesh(mesh::QodMesh& m) {
    Check(m.vertices.size() == static_cast<size_t>(m.vertexCount) * m.stride);
    Check(m.indices.size() % 3 == 0 && m.TriangleCount() <= mesh::kMaxCollisionTriangles);
    for (const uint16_t index : m.indices) {
        Check(index < m.vertexCount);
    }
    for (const mesh::AttributeRange& r : m.attributeRanges) {
        Check(static_cast<uint64_t>(r.firstTriangle) + r.triangleCount <= m.TriangleCount());
        Check(static_cast<uint64_t>(r.firstVertex) + r.vertexCount <= m.vertexCount);
    }
    Check(m.collisionIndices.size() % 3 == 0 && m.collisionIndices.size() / 3 <= mesh::kMaxCollisionTriangles);
    for (const uint16_t index : m.collisionIndices) {
        Check(index < m.collisionVertices.size());
    }
    for (size_t i = 0; i < m.materials.size() + 1; ++i) {
        m.Range(i);
    }

    if (!mesh::BuildCollisionTree(m)) {
        Check(m.collisionTree == nullptr);
        return;
    }
    const mesh::CollisionTree& tree = *m.collisionTree;
    Check(tree.NodeCount() == 2 * tree.TriangleCount() - 1);
    const math::Vec3 lo = tree.Root().boxMin;
    const math::Vec3 hi = tree.Root().boxMax;
    mesh::RayTreeQuery ray;
    for (const int mode : {mesh::RayTreeQuery::kCollectAll, mesh::RayTreeQuery::kFirstHit, 0}) {
        ray.Begin(lo, math::Vec3{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}, math::Mat4{}, &tree);
        ray.mode = mode;
        ray.Descend();
        Check(ray.hit == !ray.hits.empty());
        ray.HitNormal();
    }
    mesh::SphereTreeQuery sphere;
    sphere.Begin(m.boundingSphere, math::Mat4{}, &tree);
    sphere.Descend();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mesh::QodFile file;
    std::string error;
    const bool whole = mesh::ParseQod({data, size}, file, error);
    // A damaged file still hands over the blocks read whole before the fault.
    Check(whole ? !file.meshes.empty() : !error.empty());
    for (mesh::QodMesh& m : file.meshes) {
        CheckMesh(m);
    }
    return 0;
}
