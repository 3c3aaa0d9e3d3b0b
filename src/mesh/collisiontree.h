#pragma once
// The collision tree of a mesh: an axis-aligned box tree over the mesh's collision triangles with exactly one
// triangle per leaf, built once when the mesh loads and never changed afterwards. The mesh record owns its tree;
// the collision code walks it with a RayTreeQuery (a ray segment) or a SphereTreeQuery (a sphere), both
// working in the mesh's own frame.
//
// Nodes live in one array in depth-first order: a node's left child follows it directly and the node keeps the
// index of its right child, so a walk visits left before right exactly as a recursive walk would, without
// recursion (a lopsided tree cannot exhaust the stack) and without chasing pointers. A leaf carries its
// triangle's corners, which usually share a cache line with its parent.
//
// Game thread only; the query records are reused from call to call and are not reentrant.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/types.h"

namespace mesh {

// A leaf keeps its triangle's number beside a flag bit in one 32-bit word, so a tree holds at most this many
// triangles (vertex indices stay 16-bit, triangle counts do not).
inline constexpr uint32_t kMaxCollisionTriangles = 0x7FFFFFFFu;

// Split the node at the middle of its box's longest axis by triangle centres (halving when everything falls on
// one side), or always halve the node's range.
inline constexpr uint8_t kSplitLongestAxis = 4;
inline constexpr uint8_t kSplitHalve = 2;

// How the mesh hands its triangles to the builder: positions with a stride (the x of each vertex first, as
// every vertex format starts with the position) and 16-bit index triples. The builder fills nodeCount.
class CollisionTriangleSource {
public:
    CollisionTriangleSource(const void* vertexPositions, uint32_t vertices, uint32_t vertexStride,
                            const uint16_t* indexTriples, uint32_t triangleTotal, uint8_t split = kSplitLongestAxis)
        : splitMode(split), positions(static_cast<const uint8_t*>(vertexPositions)), vertexCount(vertices),
          stride(vertexStride), triangles(indexTriples), triangleCount(triangleTotal) {}
    virtual ~CollisionTriangleSource() = default;

    // The mean of the triangle's three vertices on one axis (0 x, 1 y, 2 z).
    virtual float GetTriangleCentre(uint32_t triangle, int axis) const;

    math::Vec3 Position(uint32_t vertex) const;

    uint8_t splitMode;
    const uint8_t* positions;
    uint32_t vertexCount;
    uint32_t stride;
    const uint16_t* triangles;
    uint32_t triangleCount;
    uint32_t nodeCount = 0;
};

// A node as the tree describes it: its box, its right child (the left child is the next node) and its range of
// the permutation. Leaves hold one triangle.
struct CollisionTreeNode {
    math::Vec3 boxMin;
    math::Vec3 boxMax;
    uint32_t right = 0;    // index of the right child; 0 in a leaf
    uint32_t first = 0;    // this node's triangles: entries first .. first + count - 1 of the permutation
    uint32_t count = 0;    // 1 in a leaf
    uint32_t triangle = 0; // a leaf's triangle number

    bool IsLeaf() const { return count == 1; }
};

class CollisionTree {
public:
    // Builds the tree over the source's triangles. With keepCopies the tree takes packed copies of the positions
    // and the index triples; without, it refers to the source's arrays, which must then be packed 12-byte
    // positions and must outlive the tree. False, leaving the tree empty, without a source, without triangles,
    // with more than kMaxCollisionTriangles triangles, with an index beyond the vertex count, or with arrays it
    // cannot refer to (a stride below 12; without copies, a stride other than 12 or misaligned positions).
    bool Build(CollisionTriangleSource* source, bool keepCopies);

    bool IsBuilt() const { return !nodes_.empty(); }
    CollisionTreeNode Root() const { return Node(0); }
    CollisionTreeNode Node(uint32_t index) const;
    // 2 x triangle count - 1 for a finished tree.
    uint32_t NodeCount() const { return static_cast<uint32_t>(nodes_.size()); }
    uint32_t TriangleCount() const { return triangleCount_; }
    uint32_t VertexCount() const { return vertexCount_; }
    // The longest path from the root to a leaf, counted in nodes.
    uint32_t Depth() const { return depth_; }
    bool OwnsCopies() const { return ownsCopies_; }
    // The triangle numbers that the nodes' ranges point into.
    const std::vector<uint32_t>& Permutation() const { return permutation_; }

    const math::Vec3* Positions() const { return positions_; }
    const uint16_t* Triangles() const { return triangles_; }
    void GetTriangle(uint32_t triangle, math::Vec3& a, math::Vec3& b, math::Vec3& c) const {
        const uint16_t* t = triangles_ + 3 * static_cast<size_t>(triangle);
        a = positions_[t[0]];
        b = positions_[t[1]];
        c = positions_[t[2]];
    }

    // The size reported for the tree in the memory figures: 40 bytes per node and 4 per triangle for the
    // permutation (the copies of positions and triangles are not counted).
    uint32_t GetMemorySize() const;

private:
    friend class RayTreeQuery;
    friend class SphereTreeQuery;

    // What the walks read, 40 bytes a node. An internal node keeps its box and the index of its right child; a
    // leaf keeps its triangle's three corners and its number, so that a walk reaching it reads nothing else.
    struct WalkNode {
        math::Vec3 v[3]; // internal: box minimum, box maximum, unused; leaf: corners a, b, c
        uint32_t link;   // internal: right child; leaf: kLeaf | triangle number
    };
    static constexpr uint32_t kLeaf = 0x80000000u;
    static_assert(sizeof(WalkNode) == 40);

    struct Range {
        uint32_t first;
        uint32_t count;
    };

    void Clear();
    // The steps of Build: the nodes in walk order, then the arrays the walks read triangles from.
    void LayOutNodes(CollisionTriangleSource& source);
    void KeepTriangleArrays(const CollisionTriangleSource& source, bool keepCopies);

    std::vector<WalkNode> nodes_;
    std::vector<Range> ranges_;
    std::vector<uint32_t> permutation_;
    std::vector<math::Vec3> ownPositions_;
    std::vector<uint16_t> ownTriangles_;
    const math::Vec3* positions_ = nullptr;
    const uint16_t* triangles_ = nullptr;
    uint32_t triangleCount_ = 0;
    uint32_t vertexCount_ = 0;
    uint32_t depth_ = 0;
    bool ownsCopies_ = false;
};

// One triangle met by a ray: its number, the distance t along the unit ray direction in the mesh frame and the
// barycentric coordinates of the hit.
struct TriangleHit {
    int32_t triangle = 0x7FFFFFFF; // 0x7FFFFFFF: none
    float t = 0;
    float u = 0;
    float v = 0;

    bool IsFartherThan(const TriangleHit& other) const { return t > other.t; }
};

// A ray segment against one tree. Begin puts the segment into the mesh frame; Descend walks the tree. mode 1
// collects every hit in walk order, mode 4 stops at the first hit, any other mode keeps only the nearest (the
// first of equally near ones) and leaves out the boxes that begin beyond the nearest hit found so far.
class RayTreeQuery {
public:
    static constexpr int kCollectAll = 1;
    static constexpr int kFirstHit = 4;
    static constexpr int kNearest = 0;

    // origin and displacement in world units; frame rows 0-2 are the object's rotation rows times 1 / scale,
    // row 3 its position. The mode is left as it was: the caller sets it after Begin.
    void Begin(const math::Vec3& worldOrigin, const math::Vec3& displacement, const math::Mat4& frame,
               const CollisionTree* queryTree);
    // Walks the subtree below the node (0: the whole tree).
    void Descend(uint32_t node = 0);
    // The unit normal of the first hit's triangle, turned to face against the ray; zero without a hit.
    math::Vec3 HitNormal() const;

    bool hit = false;
    int mode = kCollectAll;
    const CollisionTree* tree = nullptr;
    math::Vec3 direction;
    math::Vec3 origin;
    math::Vec3 inverseDirection;
    float lengthSquared = 3.40282347e+38f; // the largest float: no end to the segment
    math::Vec3 entry;
    std::vector<TriangleHit> hits;

private:
    std::vector<uint32_t> stack_;
};

// A sphere against one tree: does any triangle come closer to the centre than the radius?
class SphereTreeQuery {
public:
    static constexpr int kFirstHit = 4;

    // The world sphere; frame rows 0-2 are the object's rotation rows times k = 1 / scale, row 3 its position
    // with k as the fourth component.
    void Begin(const math::BoundingSphere& worldSphere, const math::Mat4& frame, const CollisionTree* queryTree);
    void Descend(uint32_t node = 0);

    bool hit = false;
    int mode = 0;
    math::Vec3 centre;
    float radiusSquared = 0;
    const CollisionTree* tree = nullptr;
    math::Mat4 inverseFrame;

private:
    std::vector<uint32_t> stack_;
};

} // namespace mesh
