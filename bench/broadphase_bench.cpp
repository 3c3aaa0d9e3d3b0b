// The sweep-and-prune broad phase against Bullet's 32-bit axis sweep (bt32BitAxisSweep3) doing the same moves:
// N boxes on a plane, every one moving every frame (each with its own velocity, reversed every 32 frames so the
// crowd keeps its density), and the load case: 4k records sweeping in from the sentinels and leaving again.
// Bullet sorts three axes where the broad phase sorts two (x and z; height plays no part), so its boxes all share
// one y range, as the game's do in effect.
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

#include <memory>
#include <random>
#include <vector>

#include "sim/broadphase.h"
#include "sim/collisionrecord.h"
#include "world/obj.h"

namespace {

constexpr int Frames = 32;

// Boxes of half extent 1..3 on a square sized so that each overlaps a handful of others.
struct Scene {
    explicit Scene(int n) {
        std::mt19937 random(42);
        const float side = std::sqrt(static_cast<float>(n)) * 6.0f;
        std::uniform_real_distribution<float> place(0, side), half(1, 3), speed(-0.3f, 0.3f);
        for (int i = 0; i < n; ++i)
            boxes.push_back(
                Box{place(random), place(random), half(random), half(random), speed(random), speed(random)});
        extent = side;
    }
    struct Box {
        float x, z, hx, hz, vx, vz;
    };
    // Advances every box by one frame; velocities flip every Frames frames.
    void Step() {
        if (++frame % Frames == 0)
            for (Box& b : boxes) {
                b.vx = -b.vx;
                b.vz = -b.vz;
            }
        for (Box& b : boxes) {
            b.x += b.vx;
            b.z += b.vz;
        }
    }
    std::vector<Box> boxes;
    float extent = 0;
    int frame = 0;
};

struct OurWorld {
    explicit OurWorld(const Scene& scene) {
        for (size_t i = 0; i < scene.boxes.size(); ++i) {
            owners.push_back(std::make_unique<world::CObj>());
            owners.back()->collisionType = 4;
            owners.back()->collisionMask = 0x3E;
            records.push_back(std::make_unique<sim::CCollisionRecord>(&broadPhase, *owners.back()));
        }
    }
    void Update(const Scene& scene) {
        for (size_t i = 0; i < records.size(); ++i) {
            const Scene::Box& b = scene.boxes[i];
            records[i]->SetBounds(b.x, b.z, b.hx, b.hz);
        }
    }
    sim::CBroadPhase broadPhase;
    std::vector<std::unique_ptr<world::CObj>> owners;
    std::vector<std::unique_ptr<sim::CCollisionRecord>> records;
};

struct BulletWorld {
    explicit BulletWorld(const Scene& scene)
        : sweep(btVector3(-100, -10, -100), btVector3(scene.extent + 100, 10, scene.extent + 100),
                static_cast<unsigned int>(scene.boxes.size() + 2)) {
        for (const Scene::Box& b : scene.boxes)
            proxies.push_back(sweep.createProxy(Min(b), Max(b), 0, nullptr, 1, -1, nullptr));
    }
    ~BulletWorld() {
        for (btBroadphaseProxy* p : proxies)
            sweep.destroyProxy(p, nullptr);
    }
    static btVector3 Min(const Scene::Box& b) { return btVector3(b.x - b.hx, -1, b.z - b.hz); }
    static btVector3 Max(const Scene::Box& b) { return btVector3(b.x + b.hx, 1, b.z + b.hz); }
    void Update(const Scene& scene) {
        for (size_t i = 0; i < proxies.size(); ++i)
            sweep.setAabb(proxies[i], Min(scene.boxes[i]), Max(scene.boxes[i]), nullptr);
        sweep.calculateOverlappingPairs(nullptr);
    }
    bt32BitAxisSweep3 sweep;
    std::vector<btBroadphaseProxy*> proxies;
};

void Ours(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    OurWorld w(scene);
    w.Update(scene);
    for (auto _ : state) {
        scene.Step();
        w.Update(scene);
    }
    state.counters["pairs"] = static_cast<double>(w.broadPhase.PairCount());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Bullet(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    BulletWorld w(scene);
    w.Update(scene);
    for (auto _ : state) {
        scene.Step();
        w.Update(scene);
    }
    state.counters["pairs"] = static_cast<double>(w.sweep.getOverlappingPairCache()->getNumOverlappingPairs());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every record made, given its bounds (sweeping in from the sentinels) and destroyed again.
void OursLoad(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    std::vector<std::unique_ptr<world::CObj>> owners;
    for (size_t i = 0; i < scene.boxes.size(); ++i) {
        owners.push_back(std::make_unique<world::CObj>());
        owners.back()->collisionType = 4;
        owners.back()->collisionMask = 0x3E;
    }
    for (auto _ : state) {
        sim::CBroadPhase broadPhase;
        std::vector<std::unique_ptr<sim::CCollisionRecord>> records;
        records.reserve(owners.size());
        for (size_t i = 0; i < owners.size(); ++i) {
            records.push_back(std::make_unique<sim::CCollisionRecord>(&broadPhase, *owners[i]));
            const Scene::Box& b = scene.boxes[i];
            records.back()->SetBounds(b.x, b.z, b.hx, b.hz);
        }
        benchmark::DoNotOptimize(broadPhase.PairCount());
        records.clear();
    }
}

void BulletLoad(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        BulletWorld w(scene);
        benchmark::DoNotOptimize(w.sweep.getOverlappingPairCache()->getNumOverlappingPairs());
    }
}

BENCHMARK(Ours)->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(Bullet)->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(OursLoad)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BulletLoad)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
