// Ray segments against a mesh collision tree, and against Bullet's dynamic AABB tree (btDbvt) over the same
// triangles with the same exact triangle test at its leaves. Both keep the nearest hit of every ray. The mesh
// tree's query leaves out the boxes that begin beyond the nearest hit found so far, as it does in the game;
// Bullet's rayTest walks every box the whole segment crosses (its callback cannot shorten the ray), so the rays
// per second compare the engine's query with Bullet's as it comes.
//
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true on a shared machine.
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "math/intersect.h"
#include "mesh/collisiontree.h"

namespace {

constexpr int kRays = 4096;
constexpr float kWorld = 100;

struct Ray {
    math::Vec3 origin;
    math::Vec3 displacement;
};

// A soup of n small triangles through a cube, the rays that cross it, and both trees over the triangles.
struct Scene {
    explicit Scene(uint32_t n) {
        std::mt19937 rng(n);
        // A jittered grid of corners, as many as 16-bit indices reach, and triangles between three corners of
        // one random cell: small triangles in every orientation, about as large as the spacing between them.
        const int grid = std::min(40, static_cast<int>(std::ceil(std::cbrt(static_cast<float>(n)))) + 1);
        const float cell = kWorld / static_cast<float>(grid - 1);
        std::uniform_real_distribution<float> jitter(-0.25f * cell, 0.25f * cell);
        for (int z = 0; z < grid; ++z) {
            for (int y = 0; y < grid; ++y) {
                for (int x = 0; x < grid; ++x) {
                    positions.push_back(
                        math::Vec3{x * cell + jitter(rng), y * cell + jitter(rng), z * cell + jitter(rng)});
                }
            }
        }
        std::uniform_int_distribution<int> pickCell(0, grid - 2);
        std::uniform_int_distribution<int> pickCorner(0, 7);
        for (uint32_t i = 0; i < n; ++i) {
            const int cx = pickCell(rng), cy = pickCell(rng), cz = pickCell(rng);
            int corners[3];
            for (int k = 0; k < 3; ++k) {
                do {
                    corners[k] = pickCorner(rng);
                } while ((k > 0 && corners[k] == corners[0]) || (k > 1 && corners[k] == corners[1]));
                const int x = cx + (corners[k] & 1), y = cy + ((corners[k] >> 1) & 1), z = cz + (corners[k] >> 2);
                indices.push_back(static_cast<uint16_t>((z * grid + y) * grid + x));
            }
        }

        std::normal_distribution<float> g;
        std::uniform_real_distribution<float> start(-10, kWorld + 10);
        for (int i = 0; i < kRays; ++i) {
            math::Vec3 d{g(rng), g(rng), g(rng)};
            const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float length = 60;
            rays.push_back(Ray{math::Vec3{start(rng), start(rng), start(rng)},
                               math::Vec3{d.x / l * length, d.y / l * length, d.z / l * length}});
        }

        mesh::CollisionTriangleSource source(positions.data(), static_cast<uint32_t>(positions.size()), 12,
                                             indices.data(), n);
        tree.Build(&source, true);

        for (uint32_t i = 0; i < n; ++i) {
            math::Vec3 a, b, c;
            Triangle(i, a, b, c);
            const btVector3 lo(std::fmin(a.x, std::fmin(b.x, c.x)), std::fmin(a.y, std::fmin(b.y, c.y)),
                               std::fmin(a.z, std::fmin(b.z, c.z)));
            const btVector3 hi(std::fmax(a.x, std::fmax(b.x, c.x)), std::fmax(a.y, std::fmax(b.y, c.y)),
                               std::fmax(a.z, std::fmax(b.z, c.z)));
            dbvt.insert(btDbvtVolume::FromMM(lo, hi), reinterpret_cast<void*>(static_cast<intptr_t>(i)));
        }
        dbvt.optimizeTopDown();
    }

    void Triangle(uint32_t i, math::Vec3& a, math::Vec3& b, math::Vec3& c) const {
        a = positions[indices[3 * i]];
        b = positions[indices[3 * i + 1]];
        c = positions[indices[3 * i + 2]];
    }

    std::vector<math::Vec3> positions;
    std::vector<uint16_t> indices;
    std::vector<Ray> rays;
    mesh::CollisionTree tree;
    btDbvt dbvt;
};

Scene& SceneOf(uint32_t n) {
    static std::map<uint32_t, std::unique_ptr<Scene>> scenes;
    auto& scene = scenes[n];
    if (!scene) {
        scene = std::make_unique<Scene>(n);
    }
    return *scene;
}

// Bullet's leaf callback: the exact triangle test on the unit direction, keeping the nearest hit on the segment.
struct NearestTriangle : btDbvt::ICollide {
    const Scene* scene = nullptr;
    math::Vec3 origin;
    math::Vec3 direction;
    float lengthSquared = 0;
    float nearest = FLT_MAX;
    int triangle = -1;

    void Process(const btDbvtNode* leaf) override {
        const uint32_t i = static_cast<uint32_t>(reinterpret_cast<intptr_t>(leaf->data));
        math::Vec3 a, b, c;
        scene->Triangle(i, a, b, c);
        float t, u, v;
        if (math::RayTriangleIntersect(a, b, c, origin, direction, t, u, v) && t >= 0 && t * t <= lengthSquared &&
            t < nearest) {
            nearest = t;
            triangle = static_cast<int>(i);
        }
    }
};

void BM_MeshTree_Ray(benchmark::State& state) {
    const Scene& scene = SceneOf(static_cast<uint32_t>(state.range(0)));
    const math::Mat4 identity;
    mesh::RayTreeQuery query;
    query.mode = mesh::RayTreeQuery::kNearest;
    int64_t hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : scene.rays) {
            query.Begin(ray.origin, ray.displacement, identity, &scene.tree);
            query.Descend();
            hits += query.hit;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
    state.counters["hit_share"] = static_cast<double>(hits) / (static_cast<double>(state.iterations()) * kRays);
}

void BM_BulletDbvt_Ray(benchmark::State& state) {
    const Scene& scene = SceneOf(static_cast<uint32_t>(state.range(0)));
    NearestTriangle collider;
    collider.scene = &scene;
    int64_t hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : scene.rays) {
            const math::Vec3& o = ray.origin;
            const math::Vec3& d = ray.displacement;
            collider.lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
            const float l = std::sqrt(collider.lengthSquared);
            collider.origin = o;
            collider.direction = math::Vec3{d.x / l, d.y / l, d.z / l};
            collider.nearest = FLT_MAX;
            collider.triangle = -1;
            btDbvt::rayTest(scene.dbvt.m_root, btVector3(o.x, o.y, o.z), btVector3(o.x + d.x, o.y + d.y, o.z + d.z),
                            collider);
            hits += collider.triangle >= 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
    state.counters["hit_share"] = static_cast<double>(hits) / (static_cast<double>(state.iterations()) * kRays);
}

BENCHMARK(BM_MeshTree_Ray)->Arg(10000)->Arg(65535)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletDbvt_Ray)->Arg(10000)->Arg(65535)->Unit(benchmark::kMicrosecond);

} // namespace
