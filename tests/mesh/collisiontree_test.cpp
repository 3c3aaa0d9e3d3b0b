/*
 * Checks CollisionTree and its ray and sphere queries against loops that test every triangle. A
 * Soup holds positions and 16-bit indices; Build wraps them in a source for the tree, and
 * ExpectWellFormed walks the resulting nodes. A query has a fixed order: Begin takes the ray or
 * sphere into the object's frame and clears earlier hits, Descend walks the tree, and then hit and
 * hits are read. Begin leaves the mode alone, so one setting serves several rays. The random
 * generators have fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "math/intersect.h"
#include "math/quaternion.h"
#include "math/transform.h"
#include "mesh/collisiontree.h"

namespace {

using math::Vec3;
using mesh::CollisionTree;
using mesh::CollisionTriangleSource;
using mesh::RayTreeQuery;
using mesh::SphereTreeQuery;

// Add gives each triangle three positions of its own, which 16-bit indices allow for up to 21845
// triangles. A larger mesh has to share vertices and fill the arrays directly.
struct Soup {
    std::vector<Vec3> positions;
    std::vector<uint16_t> indices;

    uint32_t Count() const { return static_cast<uint32_t>(indices.size() / 3); }
    void Triangle(uint32_t i, Vec3& a, Vec3& b, Vec3& c) const {
        a = positions[indices[3 * i]];
        b = positions[indices[3 * i + 1]];
        c = positions[indices[3 * i + 2]];
    }
    void Add(const Vec3& a, const Vec3& b, const Vec3& c) {
        for (const Vec3& p : {a, b, c}) {
            indices.push_back(static_cast<uint16_t>(positions.size()));
            positions.push_back(p);
        }
    }
};

// Triangles of up to `size` across with corners scattered through a cube of `extent`.
Soup RandomSoup(uint32_t seed, uint32_t count, float extent, float size) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> where(0, extent);
    std::uniform_real_distribution<float> offset(-size, size);
    Soup soup;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec3 c{where(rng), where(rng), where(rng)};
        soup.Add(Vec3{c.x + offset(rng), c.y + offset(rng), c.z + offset(rng)},
                 Vec3{c.x + offset(rng), c.y + offset(rng), c.z + offset(rng)},
                 Vec3{c.x + offset(rng), c.y + offset(rng), c.z + offset(rng)});
    }
    return soup;
}

bool Build(CollisionTree& tree, const Soup& soup, bool keepCopies = true) {
    // 12 is the stride of packed positions, three floats each. The source goes away on return, but
    // with keepCopies false the tree goes on pointing into the soup's arrays, so the soup must
    // then outlive the tree.
    CollisionTriangleSource source(soup.positions.data(), static_cast<uint32_t>(soup.positions.size()), 12,
                                   soup.indices.data(), soup.Count());
    return tree.Build(&source, keepCopies);
}

struct BruteRay {
    bool hit = false;
    int32_t nearest = -1;
    float t = FLT_MAX;
    std::set<int32_t> all;
};

BruteRay BruteForceRay(const Soup& soup, const Vec3& origin, const Vec3& direction, float lengthSquared) {
    BruteRay r;
    for (uint32_t i = 0; i < soup.Count(); ++i) {
        Vec3 a, b, c;
        soup.Triangle(i, a, b, c);
        float t, u, v;
        // t is a distance only if direction has unit length, which is what makes t * t comparable
        // with lengthSquared. Hits behind the origin have a negative t and are dropped, and a hit
        // exactly at the end counts.
        if (math::RayTriangleIntersect(a, b, c, origin, direction, t, u, v) && t >= 0 && t * t <= lengthSquared) {
            r.hit = true;
            r.all.insert(static_cast<int32_t>(i));
            if (t < r.t) {
                r.t = t;
                r.nearest = static_cast<int32_t>(i);
            }
        }
    }
    return r;
}

bool BruteForceSphere(const Soup& soup, const Vec3& centre, float radiusSquared) {
    for (uint32_t i = 0; i < soup.Count(); ++i) {
        Vec3 a, b, c;
        soup.Triangle(i, a, b, c);
        if (math::PointTriangleDistanceSq(a, b, c, centre) < radiusSquared) {
            return true;
        }
    }
    return false;
}

// Every node's box holds its triangles, every internal node has two children splitting its range, every leaf
// holds one triangle, and every triangle is in exactly one leaf.
void ExpectWellFormed(const CollisionTree& tree, const Soup& soup) {
    // A binary tree with n leaves, whose inner nodes each have two children, has n - 1 inner
    // nodes. The soup must not be empty, or the unsigned sum wraps. A failed ASSERT leaves only
    // this function, not the calling test.
    ASSERT_EQ(tree.NodeCount(), 2 * soup.Count() - 1);
    std::vector<int> seen(soup.Count(), 0);
    for (uint32_t i = 0; i < tree.NodeCount(); ++i) {
        const mesh::CollisionTreeNode& node = tree.Node(i);
        for (uint32_t k = 0; k < node.count; ++k) {
            Vec3 p[3];
            soup.Triangle(tree.Permutation()[node.first + k], p[0], p[1], p[2]);
            for (const Vec3& v : p) {
                // No tolerance, since the bounds should be the very floats of the corners; a box
                // even slightly too small could make a query skip a triangle.
                ASSERT_TRUE(v.x >= node.boxMin.x && v.x <= node.boxMax.x && v.y >= node.boxMin.y &&
                            v.y <= node.boxMax.y && v.z >= node.boxMin.z && v.z <= node.boxMax.z);
            }
        }
        if (node.IsLeaf()) {
            EXPECT_EQ(node.triangle, tree.Permutation()[node.first]);
            ++seen[node.triangle];
        } else {
            // The left child directly follows its parent, so only the right child's number is
            // stored in the node. The two ranges lie side by side, left first, and neither may be
            // empty, or the split would have divided nothing.
            const mesh::CollisionTreeNode& left = tree.Node(i + 1);
            const mesh::CollisionTreeNode& right = tree.Node(node.right);
            EXPECT_EQ(left.first, node.first);
            EXPECT_EQ(right.first, node.first + left.count);
            EXPECT_EQ(left.count + right.count, node.count);
            EXPECT_GT(left.count, 0u);
            EXPECT_GT(right.count, 0u);
        }
    }
    for (int n : seen) {
        EXPECT_EQ(n, 1);
    }
}

Vec3 RandomUnit(std::mt19937& rng) {
    std::normal_distribution<float> g;
    Vec3 d{g(rng), g(rng), g(rng)};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return Vec3{d.x / length, d.y / length, d.z / length};
}

TEST(CollisionTree, RayQueriesEqualBruteForceOverRandomSoups) {
    const math::Mat4 identity;
    for (const uint32_t seed : {1u, 2u, 3u}) {
        // Few large triangles, many small ones, many large overlapping ones.
        const uint32_t count = seed == 1 ? 60 : 2000;
        const Soup soup = RandomSoup(seed, count, 100, seed == 2 ? 8.0f : 30.0f);
        CollisionTree tree;
        ASSERT_TRUE(Build(tree, soup));
        ExpectWellFormed(tree, soup);

        std::mt19937 rng(seed * 77);
        // The triangles lie around a cube from 0 to 100, so these origins fall both outside and
        // among them, and the lengths let some rays end before they reach anything.
        std::uniform_real_distribution<float> where(-20, 120);
        std::uniform_real_distribution<float> length(1, 150);
        RayTreeQuery query;
        int hits = 0;
        for (int i = 0; i < 400; ++i) {
            const Vec3 origin{where(rng), where(rng), where(rng)};
            const Vec3 dir = RandomUnit(rng);
            const float l = length(rng);
            const Vec3 displacement{dir.x * l, dir.y * l, dir.z * l};

            query.Begin(origin, displacement, identity, &tree);
            // The loop gets the direction and length the query worked out, not dir and l. A second
            // normalisation could differ in the last bits, and t is compared exactly below.
            const BruteRay brute = BruteForceRay(soup, query.origin, query.direction, query.lengthSquared);

            query.mode = RayTreeQuery::kNearest;
            query.Descend();
            ASSERT_EQ(query.hit, brute.hit) << "ray " << i;
            hits += brute.hit;
            if (brute.hit) {
                ASSERT_EQ(query.hits.size(), 1u);
                EXPECT_EQ(query.hits[0].triangle, brute.nearest);
                EXPECT_EQ(query.hits[0].t, brute.t);
            }

            query.Begin(origin, displacement, identity, &tree);
            query.mode = RayTreeQuery::kCollectAll;
            query.Descend();
            std::set<int32_t> all;
            for (const mesh::TriangleHit& h : query.hits) {
                all.insert(h.triangle);
            }
            // The set drops repeats, so a smaller set means a repeated triangle. Comparing sets
            // also leaves open the order of the hits, which depends on the walk.
            EXPECT_EQ(all.size(), query.hits.size()) << "a triangle reported twice";
            EXPECT_EQ(all, brute.all);

            query.Begin(origin, displacement, identity, &tree);
            query.mode = RayTreeQuery::kFirstHit;
            query.Descend();
            ASSERT_EQ(query.hit, brute.hit);
            if (brute.hit) {
                ASSERT_EQ(query.hits.size(), 1u);
                EXPECT_TRUE(brute.all.count(query.hits[0].triangle));
            }

            // The same ray without an end.
            query.Begin(origin, displacement, identity, &tree);
            // Set after Begin, which derives the length from the displacement and would overwrite
            // it.
            query.lengthSquared = FLT_MAX;
            query.mode = RayTreeQuery::kNearest;
            query.Descend();
            const BruteRay unbounded = BruteForceRay(soup, query.origin, query.direction, FLT_MAX);
            ASSERT_EQ(query.hit, unbounded.hit);
            if (unbounded.hit) {
                EXPECT_EQ(query.hits[0].triangle, unbounded.nearest);
            }
        }
        EXPECT_GT(hits, 40) << "the rays should meet something";
    }
}

TEST(CollisionTree, SphereQueriesEqualBruteForceOverRandomSoups) {
    const math::Mat4 identity;
    for (const uint32_t seed : {4u, 5u}) {
        const Soup soup = RandomSoup(seed, 1000, 100, seed == 4 ? 3.0f : 25.0f);
        CollisionTree tree;
        ASSERT_TRUE(Build(tree, soup));
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> where(-10, 110);
        std::uniform_real_distribution<float> radius(0.1f, 8);
        SphereTreeQuery query;
        int hits = 0;
        for (int i = 0; i < 1000; ++i) {
            const math::BoundingSphere sphere(Vec3{where(rng), where(rng), where(rng)}, radius(rng));
            const bool expected = BruteForceSphere(soup, sphere.centre, sphere.radius * sphere.radius);
            hits += expected;
            for (const int mode : {0, SphereTreeQuery::kFirstHit}) {
                query.Begin(sphere, identity, &tree);
                query.mode = mode;
                query.Descend();
                ASSERT_EQ(query.hit, expected) << "sphere " << i;
            }
        }
        // Of 1000 spheres, both hits and misses must be common, or one of the two answers would
        // hardly be tried.
        EXPECT_GT(hits, 50);
        EXPECT_LT(hits, 950);
    }
}

// The object frame: rotation rows times 1 / scale, position in row 3 (with 1 / scale as its fourth value for
// spheres). A world ray or sphere must meet the mesh as placed in the world.
TEST(CollisionTree, QueriesWorkInTheObjectsFrame) {
    const Soup soup = RandomSoup(9, 300, 10, 1.5f);
    CollisionTree tree;
    ASSERT_TRUE(Build(tree, soup));
    math::Quat q;
    math::QuatFromAxisAngle(q, Vec3{0.3f, 1, -0.2f}, 0.9f);
    const float scale = 2.5f;
    const Vec3 position{100, -40, 7};
    math::Mat4 rotation;
    math::MatrixRotationQuaternion(rotation, q);
    math::Mat4 frame;
    const float k = 1 / scale;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Dividing by the scale here lets one matrix undo both the rotation and the size: a
            // point goes to local space as its offset from position, measured along each row. At
            // scale 2.5, k is 0.4, so 60 world units become 24 local ones.
            frame.m[r][c] = rotation.m[r][c] * k;
        }
    }
    frame.m[3][0] = position.x;
    frame.m[3][1] = position.y;
    frame.m[3][2] = position.z;

    // The soup as it stands in the world: local * scale * R + position.
    Soup world = soup;
    for (Vec3& p : world.positions) {
        Vec3 turned;
        math::Vec3TransformNormal(turned, Vec3{p.x * scale, p.y * scale, p.z * scale}, rotation);
        p = Vec3{turned.x + position.x, turned.y + position.y, turned.z + position.z};
    }

    std::mt19937 rng(99);
    RayTreeQuery ray;
    SphereTreeQuery sphere;
    int rayHits = 0, sphereHits = 0;
    for (int i = 0; i < 300; ++i) {
        // The point is chosen around the mesh in local space and then placed in the world. That
        // keeps the queries near the triangles and leaves a known local point to check Begin's
        // result against.
        Vec3 local{std::uniform_real_distribution<float>(-5, 15)(rng),
                   std::uniform_real_distribution<float>(-5, 15)(rng),
                   std::uniform_real_distribution<float>(-5, 15)(rng)};
        Vec3 worldPoint;
        math::Vec3TransformNormal(worldPoint, Vec3{local.x * scale, local.y * scale, local.z * scale}, rotation);
        worldPoint = Vec3{worldPoint.x + position.x, worldPoint.y + position.y, worldPoint.z + position.z};
        const Vec3 dir = RandomUnit(rng);
        const Vec3 displacement{dir.x * 60, dir.y * 60, dir.z * 60};

        // The matrix is shared by both queries but its last value differs: 1 for rays, k for
        // spheres, whose radius has to shrink as well. It must therefore be set again before each
        // Begin.
        frame.m[3][3] = 1;
        ray.Begin(worldPoint, displacement, frame, &tree);
        ray.mode = RayTreeQuery::kNearest;
        EXPECT_NEAR(ray.lengthSquared, 60.0f * 60 / (scale * scale), 1e-2);
        ray.Descend();
        const BruteRay brute = BruteForceRay(world, worldPoint, dir, 3600);
        // Compare away from grazing hits, where the two frames may round differently.
        if (brute.hit != ray.hit) {
            ADD_FAILURE() << "ray " << i;
        } else if (brute.hit) {
            ++rayHits;
            EXPECT_NEAR(ray.hits[0].t * scale, brute.t, 1e-3 * (1 + brute.t));
        }

        frame.m[3][3] = k;
        const float r = 1.5f;
        sphere.Begin(math::BoundingSphere(worldPoint, r), frame, &tree);
        EXPECT_NEAR(sphere.radiusSquared, (r / scale) * (r / scale), 1e-5);
        EXPECT_NEAR(sphere.centre.x, local.x, 1e-3);
        EXPECT_NEAR(sphere.centre.y, local.y, 1e-3);
        EXPECT_NEAR(sphere.centre.z, local.z, 1e-3);
        sphere.Descend();
        sphereHits += sphere.hit;
        EXPECT_EQ(sphere.hit, BruteForceSphere(world, worldPoint, r * r)) << "sphere " << i;
    }
    EXPECT_GT(rayHits, 10);
    EXPECT_GT(sphereHits, 10);
}

TEST(CollisionTree, OneTriangleIsOneLeaf) {
    Soup soup;
    soup.Add(Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0});
    CollisionTree tree;
    ASSERT_TRUE(Build(tree, soup));
    EXPECT_EQ(tree.NodeCount(), 1u);
    EXPECT_TRUE(tree.Root().IsLeaf());
    EXPECT_EQ(tree.GetMemorySize(), 40u + 4u);
    // A leaf root is tested by its triangle alone.
    RayTreeQuery query;
    query.Begin(Vec3{0.2f, 0.2f, -1}, Vec3{0, 0, 2}, math::Mat4{}, &tree);
    query.Descend();
    EXPECT_TRUE(query.hit);
}

TEST(CollisionTree, IdenticalCentresHalveEveryRange) {
    Soup soup;
    for (int i = 0; i < 8; ++i) {
        const float s = 1.0f + i;
        // s cancels out, so all eight triangles have their centre at the origin and no plane can
        // divide them.
        soup.Add(Vec3{-s, 0, 0}, Vec3{s, 0, 0}, Vec3{0, 0, 0});
    }
    CollisionTree tree;
    CollisionTriangleSource source(soup.positions.data(), 24, 12, soup.indices.data(), 8);
    ASSERT_TRUE(tree.Build(&source, true));
    EXPECT_EQ(source.nodeCount, 15u);
    ExpectWellFormed(tree, soup);
    // Ranges of 8, 4, 2 and 1 triangles: the depth counts the nodes on the path, leaf included.
    EXPECT_EQ(tree.Depth(), 4u);
}

TEST(CollisionTree, MemorySizeCountsNodesAndThePermutation) {
    const Soup soup = RandomSoup(3, 100, 10, 1);
    CollisionTree tree;
    ASSERT_TRUE(Build(tree, soup));
    // The tree keeps copies here, but the copied positions and indices aren't counted: 199 nodes
    // and 100 permutation entries make 8360 bytes.
    EXPECT_EQ(tree.GetMemorySize(), 199u * 40 + 4 * 100);
}

TEST(CollisionTree, SplitsAtTheMiddleOfTheLongestAxisWithGreaterCentresLeft) {
    Soup soup;
    // Centres at x = 1, 9, 2, 8 along the long x axis: the box runs 0..10, split at 5.
    for (const float x : {1.0f, 9.0f, 2.0f, 8.0f}) {
        soup.Add(Vec3{x - 1, 0, 0}, Vec3{x + 1, 0, 0}, Vec3{x, 1, 0});
    }
    CollisionTree tree;
    ASSERT_TRUE(Build(tree, soup));
    const mesh::CollisionTreeNode& root = tree.Root();
    const mesh::CollisionTreeNode& left = tree.Node(1);
    EXPECT_EQ(left.count, 2u);
    EXPECT_EQ(tree.Node(root.right).count, 2u);
    // Triangles 1 and 3 (centres 9 and 8) moved to the front by exchange, in walk order.
    EXPECT_EQ(tree.Permutation()[0], 1);
    // Starting from 0, 1, 2, 3, triangle 1 changes places with 0, then 3 with 0, giving 1, 3, 2,
    // 0. The left child's own split, at 8.5 in a box from 7 to 10, leaves centre 9 before 8.
    EXPECT_EQ(tree.Permutation()[1], 3);
    EXPECT_EQ(left.boxMin.x, 7.0f);
}

TEST(CollisionTree, ALopsidedMeshStillBuildsAShallowTree) {
    // Degenerate triangles at x = 2^-k: every middle split would peel off one triangle, down to the smallest
    // float. Past a fixed depth the builder halves instead.
    Soup soup;
    for (int k = 0; k < 149; ++k) {
        const Vec3 p{std::ldexp(1.0f, -k), 0, 0};
        soup.Add(p, p, p);
    }
    CollisionTree tree;
    ASSERT_TRUE(Build(tree, soup));
    ExpectWellFormed(tree, soup);
    // Halving alone would give about 9 levels, so this depth shows that middle splits came first.
    EXPECT_GE(tree.Depth(), 100u);
    // Peeling to the end would take about 149 levels. After 128 of them 21 triangles are left, and
    // halving finishes those in 5 more, inside the slack of 8.
    EXPECT_LE(tree.Depth(), 128u + 8);
}

TEST(CollisionTree, BuildRefusesWhatItCannotHold) {
    const Soup soup = RandomSoup(1, 4, 10, 1);
    CollisionTree tree;
    EXPECT_FALSE(tree.Build(nullptr, true));
    CollisionTriangleSource none(soup.positions.data(), 12, 12, soup.indices.data(), 0);
    EXPECT_FALSE(tree.Build(&none, true));
    // Four separate triangles use positions 0 to 11, so a source that declares only 11 leaves the
    // last index out of range.
    CollisionTriangleSource outside(soup.positions.data(), 11, 12, soup.indices.data(), 4);
    EXPECT_FALSE(tree.Build(&outside, true));
    CollisionTriangleSource narrow(soup.positions.data(), 12, 8, soup.indices.data(), 4);
    EXPECT_FALSE(tree.Build(&narrow, true));
    CollisionTriangleSource badMode(soup.positions.data(), 12, 12, soup.indices.data(), 4, 3);
    EXPECT_FALSE(tree.Build(&badMode, true));
    std::vector<uint8_t> wide(12 * 24);
    CollisionTriangleSource strided(wide.data(), 12, 24, soup.indices.data(), 4);
    EXPECT_FALSE(tree.Build(&strided, false)) << "only packed positions can be referred to";
    // The same source is accepted once copies are kept, since the positions can then be packed.
    // The refusals above must leave the tree still able to build.
    EXPECT_TRUE(tree.Build(&strided, true));
}

TEST(CollisionTree, MoreThan65535TrianglesOverSixteenBitIndicesAreEachFound) {
    // A ground of 190 x 190 shared vertices: 71442 triangles, the later ones numbered beyond 16 bits.
    constexpr uint16_t side = 190;
    Soup soup;
    for (uint16_t z = 0; z < side; ++z)
        for (uint16_t x = 0; x < side; ++x)
            soup.positions.push_back(Vec3{float(x), 0, float(z)});
    for (uint16_t z = 0; z + 1 < side; ++z)
        for (uint16_t x = 0; x + 1 < side; ++x) {
            // The highest number is 189 * 190 + 189 = 36099, so the vertices fit 16-bit indices
            // although the triangle numbers don't.
            const auto at = [&](int dx, int dz) { return static_cast<uint16_t>((z + dz) * side + x + dx); };
            soup.indices.insert(soup.indices.end(), {at(0, 0), at(0, 1), at(1, 0), at(1, 0), at(0, 1), at(1, 1)});
        }
    ASSERT_GT(soup.Count(), 65535u);
    CollisionTree tree;
    ASSERT_TRUE(Build(tree, soup));
    ExpectWellFormed(tree, soup);
    RayTreeQuery query;
    query.mode = RayTreeQuery::kNearest;
    // The point lies in the last cell, number 188 * 189 + 188 = 35720, whose triangles are 71440
    // and 71441. Its fractions 0.25 and 0.5 add up to less than 1, so it meets the first of them,
    // clear of the diagonal. Cut to 16 bits, 71440 would come out as 5904.
    query.Begin(Vec3{188.25f, 5, 188.5f}, Vec3{0, -10, 0}, math::Mat4{}, &tree);
    query.Descend();
    const BruteRay brute = BruteForceRay(soup, query.origin, query.direction, query.lengthSquared);
    ASSERT_TRUE(query.hit);
    EXPECT_EQ(query.hits[0].triangle, brute.nearest);
    EXPECT_GT(query.hits[0].triangle, 65535);
}

TEST(CollisionTree, CopiesOrReferencesTheSourceArrays) {
    Soup soup = RandomSoup(2, 10, 10, 1);
    CollisionTree referring;
    ASSERT_TRUE(Build(referring, soup, false));
    EXPECT_FALSE(referring.OwnsCopies());
    EXPECT_EQ(referring.Positions(), soup.positions.data());
    EXPECT_EQ(referring.Triangles(), soup.indices.data());

    // With copies, positions are packed from any stride and the source may go away.
    std::vector<float> strided;
    for (const Vec3& p : soup.positions) {
        // Six floats make a stride of 24 bytes; the last three stand for other vertex data and
        // must not end up in the tree.
        strided.insert(strided.end(), {p.x, p.y, p.z, 0, 0, 1});
    }
    CollisionTree owning;
    {
        std::vector<uint16_t> indices = soup.indices;
        CollisionTriangleSource source(strided.data(), 30, 24, indices.data(), 10);
        ASSERT_TRUE(owning.Build(&source, true));
        // Overwriting the arrays makes a tree that still read them give wrong corners, which a
        // freed array need not do.
        std::fill(indices.begin(), indices.end(), 0);
        std::fill(strided.begin(), strided.end(), 0.0f);
    }
    EXPECT_TRUE(owning.OwnsCopies());
    for (uint32_t i = 0; i < 10; ++i) {
        Vec3 a, b, c, x, y, z;
        owning.GetTriangle(i, a, b, c);
        soup.Triangle(i, x, y, z);
        EXPECT_EQ(a.x, x.x);
        EXPECT_EQ(b.y, y.y);
        EXPECT_EQ(c.z, z.z);
    }
}

// A stack of four parallel triangles crossed by one ray.
struct Stack {
    // The heights are out of order, so that the nearest triangle, number 1, is neither first nor
    // last. EXPECT is used because ASSERT can't return from a constructor.
    Stack() {
        for (const float z : {4.0f, 1.0f, 3.0f, 2.0f}) {
            soup.Add(Vec3{-1, -1, z}, Vec3{1, -1, z}, Vec3{-1, 1, z});
        }
        EXPECT_TRUE(Build(tree, soup));
    }
    Soup soup;
    CollisionTree tree;
};

TEST(CollisionTree, ModesCollectStopOrKeepTheNearest) {
    Stack s;
    RayTreeQuery query;
    query.Begin(Vec3{-0.5f, -0.5f, 0}, Vec3{0, 0, 10}, math::Mat4{}, &s.tree);
    query.mode = RayTreeQuery::kCollectAll;
    query.Descend();
    ASSERT_EQ(query.hits.size(), 4u);
    // The first-hit mode walks the tree in the same order, so it must stop at the triangle this
    // mode recorded first.
    const mesh::TriangleHit first = query.hits[0];

    query.Begin(Vec3{-0.5f, -0.5f, 0}, Vec3{0, 0, 10}, math::Mat4{}, &s.tree);
    query.mode = RayTreeQuery::kFirstHit;
    query.Descend();
    ASSERT_EQ(query.hits.size(), 1u);
    EXPECT_EQ(query.hits[0].triangle, first.triangle);

    query.Begin(Vec3{-0.5f, -0.5f, 0}, Vec3{0, 0, 10}, math::Mat4{}, &s.tree);
    query.mode = RayTreeQuery::kNearest;
    query.Descend();
    ASSERT_EQ(query.hits.size(), 1u);
    EXPECT_EQ(query.hits[0].triangle, 1);
    EXPECT_FLOAT_EQ(query.hits[0].t, 1);
    // From corner (-1, -1) the edges are 2 long and the ray passes 0.5 along each, so u and v are
    // 0.25.
    EXPECT_FLOAT_EQ(query.hits[0].u, 0.25f);
    EXPECT_FLOAT_EQ(query.hits[0].v, 0.25f);
}

TEST(CollisionTree, ASegmentReachesExactlyToItsEnd) {
    Stack s;
    RayTreeQuery query;
    query.mode = RayTreeQuery::kNearest;
    // The end lies exactly on the triangle at z = 1, so t * t equals lengthSquared and the
    // comparison must let equality through.
    query.Begin(Vec3{-0.5f, -0.5f, 0}, Vec3{0, 0, 1}, math::Mat4{}, &s.tree);
    query.Descend();
    EXPECT_TRUE(query.hit) << "a segment ending on the triangle meets it";
    query.Begin(Vec3{-0.5f, -0.5f, 0}, Vec3{0, 0, 0.999f}, math::Mat4{}, &s.tree);
    query.Descend();
    EXPECT_FALSE(query.hit);
    // Starting beyond the triangles, pointing away.
    query.Begin(Vec3{-0.5f, -0.5f, 5}, Vec3{0, 0, 10}, math::Mat4{}, &s.tree);
    query.Descend();
    EXPECT_FALSE(query.hit);
}

TEST(CollisionTree, HitNormalFacesAgainstTheRayFromEitherSide) {
    Stack s;
    RayTreeQuery query;
    query.mode = RayTreeQuery::kNearest;
    query.Begin(Vec3{-0.5f, -0.5f, 0}, Vec3{0, 0, 10}, math::Mat4{}, &s.tree);
    query.Descend();
    ASSERT_TRUE(query.hit);
    Vec3 n = query.HitNormal();
    // The order of the corners gives a normal along +z; it is turned round because the ray travels
    // along +z as well.
    EXPECT_FLOAT_EQ(n.z, -1);

    query.Begin(Vec3{-0.5f, -0.5f, 9}, Vec3{0, 0, -10}, math::Mat4{}, &s.tree);
    query.Descend();
    ASSERT_TRUE(query.hit);
    EXPECT_EQ(query.hits[0].triangle, 0);
    n = query.HitNormal();
    EXPECT_FLOAT_EQ(n.z, 1);
    EXPECT_EQ(n.x, 0);

    query.Begin(Vec3{5, 5, 0}, Vec3{0, 0, 10}, math::Mat4{}, &s.tree);
    query.Descend();
    EXPECT_FALSE(query.hit);
    // Without a hit there is no triangle to take a normal from, and the result is the zero vector.
    n = query.HitNormal();
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.z, 0);
}

TEST(CollisionTree, ASphereMustComeStrictlyCloserThanItsRadius) {
    Stack s;
    SphereTreeQuery query;
    query.Begin(math::BoundingSphere(Vec3{-0.5f, -0.5f, 6}, 2), math::Mat4{}, &s.tree);
    query.Descend();
    EXPECT_FALSE(query.hit) << "touching is not hitting";
    query.Begin(math::BoundingSphere(Vec3{-0.5f, -0.5f, 6}, 2.001f), math::Mat4{}, &s.tree);
    query.Descend();
    EXPECT_TRUE(query.hit);
    // Beside the corner: the distance is to the nearest edge, not to the plane.
    query.Begin(math::BoundingSphere(Vec3{-0.5f, 3, 4}, 1.9f), math::Mat4{}, &s.tree);
    query.Descend();
    EXPECT_FALSE(query.hit);
    // The centre lies in the plane z = 4, and the nearest point is the corner (-1, 1, 4). The
    // distance is the square root of 0.5 * 0.5 + 2 * 2, about 2.06, which falls between the two
    // radii.
    query.Begin(math::BoundingSphere(Vec3{-0.5f, 3, 4}, 2.1f), math::Mat4{}, &s.tree);
    query.Descend();
    EXPECT_TRUE(query.hit);
}

TEST(CollisionTree, QueriesWithoutATreeFindNothing) {
    RayTreeQuery ray;
    // Neither a null tree nor one that was never built has a root, so Descend must stop before it
    // reads a node.
    ray.Begin(Vec3{}, Vec3{1, 0, 0}, math::Mat4{}, nullptr);
    ray.Descend();
    EXPECT_FALSE(ray.hit);
    CollisionTree empty;
    ray.Begin(Vec3{}, Vec3{1, 0, 0}, math::Mat4{}, &empty);
    ray.Descend();
    EXPECT_FALSE(ray.hit);
    SphereTreeQuery sphere;
    sphere.Begin(math::BoundingSphere(Vec3{}, 1), math::Mat4{}, &empty);
    sphere.Descend();
    EXPECT_FALSE(sphere.hit);
}

} // namespace
