#include "mesh/collisiontree.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <utility>

#include "math/intersect.h"
#include "math/vector.h"

namespace mesh {

namespace {

// Below this depth every node splits at the middle of its longest axis. Real meshes never come near it (the
// boxes would have shrunk by 2^40 on every axis); a crafted mesh can arrange triangles so that each split
// peels off one triangle, and halving from here on keeps building and walking such a tree near n log n.
constexpr uint32_t kMaxMiddleSplitDepth = 128;

float Axis(const math::Vec3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

void Grow(math::Vec3& lo, math::Vec3& hi, const math::Vec3& p) {
    if (p.x < lo.x) {
        lo.x = p.x;
    }
    if (p.y < lo.y) {
        lo.y = p.y;
    }
    if (p.z < lo.z) {
        lo.z = p.z;
    }
    if (p.x > hi.x) {
        hi.x = p.x;
    }
    if (p.y > hi.y) {
        hi.y = p.y;
    }
    if (p.z > hi.z) {
        hi.z = p.z;
    }
}

struct PendingNode {
    uint32_t first;
    uint32_t count;
    uint32_t parent; // the node whose right child this is; UINT32_MAX for the root and for left children
    uint32_t depth;
};

bool IsBuildableSource(const CollisionTriangleSource* source, bool keepCopies) {
    if (source == nullptr || source->triangleCount == 0 || source->triangles == nullptr ||
        source->positions == nullptr) {
        return false;
    }
    const uint32_t n = source->triangleCount;
    if (n > kMaxCollisionTriangles || source->stride < sizeof(math::Vec3)) {
        return false;
    }
    if (source->splitMode != kSplitLongestAxis && source->splitMode != kSplitHalve) {
        return false;
    }
    if (!keepCopies && (source->stride != sizeof(math::Vec3) ||
                        reinterpret_cast<uintptr_t>(source->positions) % alignof(math::Vec3) != 0)) {
        return false;
    }
    for (size_t i = 0; i < 3 * static_cast<size_t>(n); ++i) {
        if (source->triangles[i] >= source->vertexCount) {
            return false;
        }
    }
    return true;
}

// The box around the corners of the `count` triangles numbered in `range`.
void BoundRangeTriangles(const CollisionTriangleSource& source, const uint32_t* range, uint32_t count,
                         math::Vec3& boxMin, math::Vec3& boxMax) {
    boxMin = math::Vec3{FLT_MAX, FLT_MAX, FLT_MAX};
    boxMax = math::Vec3{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t* t = source.triangles + 3 * static_cast<size_t>(range[i]);
        Grow(boxMin, boxMax, source.Position(t[0]));
        Grow(boxMin, boxMax, source.Position(t[1]));
        Grow(boxMin, boxMax, source.Position(t[2]));
    }
}

// Moves the triangles whose centres lie beyond the middle of the box's longest axis to the front of `range`;
// returns how many they are.
uint32_t PartitionAtLongestAxisMiddle(const CollisionTriangleSource& source, uint32_t* range, uint32_t count,
                                      const math::Vec3& boxMin, const math::Vec3& boxMax) {
    const math::Vec3 half{(boxMax.x - boxMin.x) / 2, (boxMax.y - boxMin.y) / 2, (boxMax.z - boxMin.z) / 2};
    const math::Vec3 middle{(boxMax.x + boxMin.x) / 2, (boxMax.y + boxMin.y) / 2, (boxMax.z + boxMin.z) / 2};
    // The longest axis; ties go to the later axis.
    const int axis = (half.x > half.y && half.x > half.z) ? 0 : (half.y > half.z ? 1 : 2);
    const float split = Axis(middle, axis);
    uint32_t k = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (source.GetTriangleCentre(range[i], axis) > split) {
            std::swap(range[i], range[k]);
            ++k;
        }
    }
    return k;
}

} // namespace

math::Vec3 CollisionTriangleSource::Position(uint32_t vertex) const {
    math::Vec3 p;
    std::memcpy(&p, positions + static_cast<size_t>(vertex) * stride, sizeof p);
    return p;
}

float CollisionTriangleSource::GetTriangleCentre(uint32_t triangle, int axis) const {
    const uint16_t* t = triangles + 3 * static_cast<size_t>(triangle);
    return (Axis(Position(t[0]), axis) + Axis(Position(t[1]), axis) + Axis(Position(t[2]), axis)) * 0.33333334f;
}

void CollisionTree::Clear() {
    nodes_.clear();
    ranges_.clear();
    permutation_.clear();
    ownPositions_.clear();
    ownTriangles_.clear();
    positions_ = nullptr;
    triangles_ = nullptr;
    triangleCount_ = 0;
    vertexCount_ = 0;
    depth_ = 0;
    ownsCopies_ = false;
}

bool CollisionTree::Build(CollisionTriangleSource* source, bool keepCopies) {
    Clear();
    if (!IsBuildableSource(source, keepCopies)) {
        return false;
    }
    const uint32_t n = source->triangleCount;
    source->nodeCount = 1;
    permutation_.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        permutation_[i] = i;
    }
    nodes_.reserve(2 * static_cast<size_t>(n) - 1);
    ranges_.reserve(2 * static_cast<size_t>(n) - 1);
    LayOutNodes(*source);
    triangleCount_ = n;
    vertexCount_ = source->vertexCount;
    KeepTriangleArrays(*source, keepCopies);
    return true;
}

// Pending right children wait on the stack while the left subtree is laid out, which puts every node's left child
// directly after it.
void CollisionTree::LayOutNodes(CollisionTriangleSource& source) {
    std::vector<PendingNode> pending;
    pending.push_back(PendingNode{0, source.triangleCount, UINT32_MAX, 1});
    while (!pending.empty()) {
        const PendingNode item = pending.back();
        pending.pop_back();
        const uint32_t index = static_cast<uint32_t>(nodes_.size());
        if (item.parent != UINT32_MAX) {
            nodes_[item.parent].link = index;
        }
        if (item.depth > depth_) {
            depth_ = item.depth;
        }
        ranges_.push_back(Range{item.first, item.count});
        if (item.count == 1) {
            const uint32_t triangle = permutation_[item.first];
            const uint16_t* t = source.triangles + 3 * static_cast<size_t>(triangle);
            nodes_.push_back(
                WalkNode{{source.Position(t[0]), source.Position(t[1]), source.Position(t[2])}, kLeaf | triangle});
            continue;
        }
        uint32_t* range = permutation_.data() + item.first;
        math::Vec3 boxMin;
        math::Vec3 boxMax;
        BoundRangeTriangles(source, range, item.count, boxMin, boxMax);
        uint32_t k = 0;
        if (source.splitMode == kSplitLongestAxis && item.depth < kMaxMiddleSplitDepth) {
            k = PartitionAtLongestAxisMiddle(source, range, item.count, boxMin, boxMax);
        }
        if (k == 0 || k == item.count) {
            k = item.count / 2;
        }
        nodes_.push_back(WalkNode{{boxMin, boxMax, math::Vec3{}}, 0});
        source.nodeCount += 2;
        pending.push_back(PendingNode{item.first + k, item.count - k, index, item.depth + 1});
        pending.push_back(PendingNode{item.first, k, UINT32_MAX, item.depth + 1});
    }
}

void CollisionTree::KeepTriangleArrays(const CollisionTriangleSource& source, bool keepCopies) {
    if (keepCopies) {
        ownPositions_.resize(source.vertexCount);
        for (uint32_t i = 0; i < source.vertexCount; ++i) {
            ownPositions_[i] = source.Position(i);
        }
        ownTriangles_.assign(source.triangles, source.triangles + 3 * static_cast<size_t>(triangleCount_));
        positions_ = ownPositions_.data();
        triangles_ = ownTriangles_.data();
        ownsCopies_ = true;
    } else {
        positions_ = reinterpret_cast<const math::Vec3*>(source.positions);
        triangles_ = source.triangles;
    }
}

namespace {

// A leaf's box, computed as the builder computes every box, so that it is the same box to the last bit.
void LeafBox(const math::Vec3 (&corners)[3], math::Vec3& lo, math::Vec3& hi) {
    lo = math::Vec3{FLT_MAX, FLT_MAX, FLT_MAX};
    hi = math::Vec3{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    Grow(lo, hi, corners[0]);
    Grow(lo, hi, corners[1]);
    Grow(lo, hi, corners[2]);
}

} // namespace

CollisionTreeNode CollisionTree::Node(uint32_t index) const {
    CollisionTreeNode node;
    const WalkNode& walk = nodes_[index];
    node.first = ranges_[index].first;
    node.count = ranges_[index].count;
    if (walk.link & kLeaf) {
        LeafBox(walk.v, node.boxMin, node.boxMax);
        node.triangle = walk.link & ~kLeaf;
    } else {
        node.boxMin = walk.v[0];
        node.boxMax = walk.v[1];
        node.right = walk.link;
    }
    return node;
}

uint32_t CollisionTree::GetMemorySize() const {
    return NodeCount() * 40 + (permutation_.empty() ? 0 : TriangleCount() * 4);
}

void RayTreeQuery::Begin(const math::Vec3& worldOrigin, const math::Vec3& displacement, const math::Mat4& frame,
                         const CollisionTree* queryTree) {
    hit = false;
    hits.clear();
    tree = queryTree;
    const math::Vec3 rows[3] = {{frame.m[0][0], frame.m[0][1], frame.m[0][2]},
                                {frame.m[1][0], frame.m[1][1], frame.m[1][2]},
                                {frame.m[2][0], frame.m[2][1], frame.m[2][2]}};
    // Multiplying by the transpose of the scaled rotation undoes both the rotation and the scale.
    const math::Vec3 local{math::Vec3Dot(displacement, rows[0]), math::Vec3Dot(displacement, rows[1]),
                           math::Vec3Dot(displacement, rows[2])};
    lengthSquared = math::Vec3Dot(local, local);
    math::Vec3Normalize(local, direction);
    const math::Vec3 relative{worldOrigin.x - frame.m[3][0], worldOrigin.y - frame.m[3][1],
                              worldOrigin.z - frame.m[3][2]};
    origin = math::Vec3{math::Vec3Dot(relative, rows[0]), math::Vec3Dot(relative, rows[1]),
                        math::Vec3Dot(relative, rows[2])};
    inverseDirection = math::Vec3{direction.x != 0 ? 1 / direction.x : 0, direction.y != 0 ? 1 / direction.y : 0,
                                  direction.z != 0 ? 1 / direction.z : 0};
}

void RayTreeQuery::Descend(uint32_t start) {
    if (tree == nullptr || start >= tree->NodeCount()) {
        return;
    }
    const CollisionTree::WalkNode* nodes = tree->nodes_.data();
    // Pending right children never outnumber the levels of the tree.
    if (stack_.size() < tree->Depth() + 1) {
        stack_.resize(tree->Depth() + 1);
    }
    uint32_t* stack = stack_.data();
    size_t pending = 0;
    // How far a box may begin and still be entered: the segment's end, and in the nearest mode the nearest hit so
    // far (a box that begins beyond it holds no nearer triangle). FLT_MAX: no end.
    float reach = lengthSquared;
    const math::Float4 o{origin.x, origin.y, origin.z, 0};
    const math::Float4 d{direction.x, direction.y, direction.z, 0};
    const math::Float4 inv{inverseDirection.x, inverseDirection.y, inverseDirection.z, 0};
    uint32_t index = start;
    for (;;) {
        const CollisionTree::WalkNode& node = nodes[index];
        if (node.link & CollisionTree::kLeaf) {
            float t, u, v;
            if (math::RayTriangleIntersect(node.v[0], node.v[1], node.v[2], origin, direction, t, u, v) && t >= 0 &&
                t * t <= lengthSquared) {
                hit = true;
                const TriangleHit found{static_cast<int32_t>(node.link & ~CollisionTree::kLeaf), t, u, v};
                if (mode == kCollectAll || hits.empty()) {
                    hits.push_back(found);
                } else if (hits[0].IsFartherThan(found)) {
                    hits[0] = found;
                }
                if (mode != kCollectAll && mode != kFirstHit) {
                    // A little beyond the hit, so that rounding in a box's entry point never hides a triangle a
                    // few bits nearer.
                    reach = std::min(reach, hits[0].t * hits[0].t * 1.0001f);
                }
                if (mode == kFirstHit) {
                    return;
                }
            }
        } else {
            // The box minimum and maximum follow one another, so each loads as four floats; the fourth lane is
            // not looked at.
            math::Float4 at;
            if (math::RayBoxIntersect4(math::LoadFloat4(&node.v[0].x), math::LoadFloat4(&node.v[1].x), o, d, inv, at)) {
                entry = math::Vec3{at[0], at[1], at[2]};
                const math::Float4 in = at - o;
                // A box that begins beyond the end of the segment holds nothing the segment reaches.
                if (reach == FLT_MAX || in[0] * in[0] + in[1] * in[1] + in[2] * in[2] <= reach) {
                    // The right child lies after the whole left subtree: fetch it while the left side is walked.
                    __builtin_prefetch(&nodes[node.link]);
                    stack[pending++] = node.link;
                    index = index + 1;
                    continue;
                }
            }
        }
        if (pending == 0) {
            return;
        }
        index = stack[--pending];
    }
}

math::Vec3 RayTreeQuery::HitNormal() const {
    if (tree == nullptr || hits.empty() || hits[0].triangle < 0 ||
        static_cast<uint32_t>(hits[0].triangle) >= tree->TriangleCount()) {
        return math::Vec3{};
    }
    math::Vec3 a, b, c;
    tree->GetTriangle(static_cast<uint32_t>(hits[0].triangle), a, b, c);
    math::Vec3 ab, ac, n;
    math::Vec3Subtract(ab, b, a);
    math::Vec3Subtract(ac, c, a);
    math::Vec3Cross(ab, n, ac);
    math::Vec3Normalize(n, n);
    if (math::Vec3Dot(n, direction) >= 0) {
        math::Vec3Negate(n, n);
    }
    return n;
}

void SphereTreeQuery::Begin(const math::BoundingSphere& worldSphere, const math::Mat4& frame,
                            const CollisionTree* queryTree) {
    hit = false;
    tree = queryTree;
    const float k = frame.m[3][3];
    const float r = worldSphere.radius * k;
    radiusSquared = r * r;
    inverseFrame = math::Mat4{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            inverseFrame.m[row][col] = frame.m[col][row];
        }
    }
    for (int col = 0; col < 3; ++col) {
        inverseFrame.m[3][col] =
            -(frame.m[3][0] * frame.m[col][0] + frame.m[3][1] * frame.m[col][1] + frame.m[3][2] * frame.m[col][2]);
    }
    math::Vec3MulMat4(centre, inverseFrame, worldSphere.centre);
}

void SphereTreeQuery::Descend(uint32_t start) {
    if (tree == nullptr || start >= tree->NodeCount()) {
        return;
    }
    const CollisionTree::WalkNode* nodes = tree->nodes_.data();
    if (stack_.size() < tree->Depth() + 1) {
        stack_.resize(tree->Depth() + 1);
    }
    uint32_t* stack = stack_.data();
    size_t pending = 0;
    uint32_t index = start;
    const float c[3] = {centre.x, centre.y, centre.z};
    for (;;) {
        const CollisionTree::WalkNode& node = nodes[index];
        const bool leaf = (node.link & CollisionTree::kLeaf) != 0;
        math::Vec3 boxMin = node.v[0];
        math::Vec3 boxMax = node.v[1];
        if (leaf) {
            LeafBox(node.v, boxMin, boxMax);
        }
        const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
        const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};
        float d2 = 0;
        for (int i = 0; i < 3; ++i) {
            if (c[i] < lo[i]) {
                d2 += (c[i] - lo[i]) * (c[i] - lo[i]);
            } else if (c[i] > hi[i]) {
                d2 += (c[i] - hi[i]) * (c[i] - hi[i]);
            }
        }
        if (!(d2 > radiusSquared)) {
            if (!leaf) {
                __builtin_prefetch(&nodes[node.link]);
                stack[pending++] = node.link;
                index = index + 1;
                continue;
            }
            if (math::PointTriangleDistanceSq(node.v[0], node.v[1], node.v[2], centre) < radiusSquared) {
                hit = true;
                if (mode == kFirstHit) {
                    return;
                }
            }
        }
        if (pending == 0) {
            return;
        }
        index = stack[--pending];
    }
}

} // namespace mesh
