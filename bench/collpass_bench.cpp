// A whole collision pass (CCollMgr::Update) on a level of 1,000 objects over a 64 x 64-tile terrain: spheres and
// mesh boxes drifting about, 5% of the objects rays (projectiles) flying low over the ground, so that the pass
// runs the broad phase's pairs through every handler, the terrain ray and the delivery of contacts. The objects
// move between passes as the scene tick would move them; that tick is part of what is measured, as the level
// frame runs it right before the pass.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/kernel.h"
#include "core/objmanager.h"
#include "core/scriptsource.h"
#include "effects/classes.h"
#include "files/filemgr.h"
#include "mesh/collisiontree.h"
#include "sim/collmgr.h"
#include "sim/simclasses.h"
#include "support/qlmwriter.h"
#include "support/tempdir.h"
#include "terrain/classes.h"
#include "terrain/levelmap.h"
#include "water/classes.h"
#include "world/obj.h"
#include "world/objflags.h"
#include "world/worldclasses.h"

namespace {

class NoScripts final : public core::IScriptFileSource {
public:
    bool ReadScriptFile(std::string_view, std::string&) override { return false; }
    bool ReadScriptHead(std::string_view, size_t, std::string&) override { return false; }
};

struct Cube {
    Cube() {
        for (int i = 0; i < 8; ++i)
            positions.push_back(math::Vec3{(i & 1) ? 1.5f : -1.5f, (i & 2) ? 1.5f : -1.5f, (i & 4) ? 1.5f : -1.5f});
        const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                      {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& f : faces)
            for (uint16_t k : {f[0], f[1], f[2], f[0], f[2], f[3]})
                indices.push_back(k);
        mesh::CollisionTriangleSource source(positions.data(), 8, sizeof(math::Vec3), indices.data(), 12);
        tree.Build(&source, true);
    }
    std::vector<math::Vec3> positions;
    std::vector<uint16_t> indices;
    mesh::CollisionTree tree;
};

class BenchObject : public world::CObj {
public:
    const math::BoundingSphere& GetLocalBoundingSphere() const override { return sphere; }
    const mesh::CollisionTree* GetCollisionMesh() const override { return tree; }
    math::BoundingSphere sphere{math::Vec3{}, 2.6f};
    const mesh::CollisionTree* tree = nullptr;
    math::Vec3 velocity;

    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        d->SetParent(k->GetClass("cobj"));
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new BenchObject; }
};

struct Level {
    Level() {
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        files::InstallFilesClasses();
        sim::InstallSimClasses();
        kernel = std::make_unique<core::Kernel>();
        core::CObjManager& objects = kernel->Objects();
        objects.RegisterClass("cbenchobj", BenchObject::ClassInit, core::DoNothing, BenchObject::ClassFactory);
        kernel->Eval("create cfilemgr sys/filemgr");
        kernel->Eval("create ccollmgr /sys/collmgr");
        manager = sim::GetCollMgr();
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        // Rolling ground between heights 0 and 300 over 64 x 64 tiles of 16 cells of 64 units.
        dir.Write("map.qlm", testsupport::WriteQlm(testsupport::QlmFromWords(64, 64, 64, 1, [](int i, int k) {
                      return testsupport::QlmWord(
                          static_cast<uint32_t>(150 + 150 * std::sin(i * 0.05) * std::cos(k * 0.07)), 1, 1);
                  })));
        auto* map = dynamic_cast<world::CLevelMap*>(objects.CreateByClassName("clevelmap", "/gfx/map"));
        map->Load("map.qlm");
        map->TickSubtree(0, false);

        std::mt19937 random(5);
        const float side = 64 * 16 * 64;
        // The objects crowd into a square of about 400 units, as a battle does, so that they meet often.
        std::uniform_real_distribution<float> place(side * 0.497f, side * 0.503f), height(350, 900), drift(-6, 6);
        for (int i = 0; i < 1000; ++i) {
            auto* o = static_cast<BenchObject*>(objects.CreateByClassName("cbenchobj", "/gfx/o" + std::to_string(i)));
            const bool isRay = i % 20 == 0;
            o->collisionType = isRay ? sim::colltype::Ray : (i % 2 ? sim::colltype::Box : sim::colltype::Sphere);
            o->collisionMask = isRay ? 0x3C : 0x3E;
            o->tree = o->collisionType == sim::colltype::Box ? &cube.tree : nullptr;
            o->SetPosition(math::Vec3{place(random), isRay ? 320.0f : height(random), place(random)});
            o->velocity = isRay ? math::Vec3{drift(random) * 30, -8, drift(random) * 30}
                                : math::Vec3{drift(random), 0, drift(random)};
            o->objectFlags |= world::objflag::CollisionOn;
            o->SetCollision(true, true);
            o->MarkDirty();
            o->TickSubtree(0, false);
            bodies.push_back(o);
        }
    }
    ~Level() { kernel.reset(); }

    // The scene tick's part: every object moves and its bounds and record follow.
    void Move(int frame) {
        const float sign = (frame / 30) % 2 ? -1.0f : 1.0f;
        for (BenchObject* o : bodies) {
            o->prevPosition = o->position;
            o->SetPosition(math::Vec3{o->position.x + sign * o->velocity.x, o->position.y + sign * o->velocity.y,
                                      o->position.z + sign * o->velocity.z});
            o->TickSubtree(0, false);
        }
    }

    NoScripts scripts;
    core::ServiceAttachment<core::IScriptFileSource> scriptsAttached{core::scriptFileSourceSlot, &scripts};
    testsupport::TempDir dir;
    std::unique_ptr<core::Kernel> kernel;
    sim::CCollMgr* manager = nullptr;
    Cube cube;
    std::vector<BenchObject*> bodies;
};

void CollisionPass(benchmark::State& state) {
    Level level;
    int frame = 0;
    for (auto _ : state) {
        level.Move(frame++);
        level.manager->Update(0.016f);
    }
    state.counters["pairs"] = static_cast<double>(level.manager->PairCount());
}

// The pass alone: the moves between passes are left out of the timing.
void PassOnly(benchmark::State& state) {
    Level level;
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        level.Move(frame++);
        state.ResumeTiming();
        level.manager->Update(0.016f);
    }
    state.counters["pairs"] = static_cast<double>(level.manager->PairCount());
}

// The same frames without the pass: what the tick alone costs.
void MovesOnly(benchmark::State& state) {
    Level level;
    int frame = 0;
    for (auto _ : state)
        level.Move(frame++);
}

BENCHMARK(CollisionPass)->Unit(benchmark::kMillisecond);
BENCHMARK(PassOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(MovesOnly)->Unit(benchmark::kMillisecond);

} // namespace
